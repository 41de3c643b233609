// How fast the reading view takes a large document and follows the spoken
// word (offscreen): a document of two million characters is shown within a
// second, and showing the next highlighted word, scrolled into view where
// needed, takes a small part of a spoken word's length; a line of hundreds
// of thousands of characters without a blank is shown in good time, loaded
// or pasted, and its words are highlighted where the speech says they are.
// The times measured (the interface thread's processor time, which a busy
// machine stretches far less than the clock) are printed; the bounds hold a
// margin for slow machines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/testing/shots.h"
#include "platform/testing/timing.h"
#include "reader/controls/tests/test_app.h"
#include "reader/windows/qt/panel_view.h"
#include "reader/windows/qt/text_view.h"

namespace {

constexpr int kDocumentChars = 2'000'000;
// The promise is a second; slow machines get a margin on top. The times are
// Qt's text layout and painting for the most part, held in the plain build
// only (the windows' programs are not built with the sanitizers).
constexpr double kLoadBoundMs = 1000.0;
constexpr double kMargin = 3.0;
// A spoken word lasts about 300 ms at the normal speed; its highlight must
// come within a small part of that.
constexpr double kWordBoundMs = 30.0;

double Margin() { return plat::test::kTimesHeld ? kMargin : std::numeric_limits<double>::infinity(); }

// Paragraphs of Polish and English words with paragraph breaks ("\r"), as
// a converted document has them, `chars` characters long.
std::u16string LargeDocument(int chars) {
  const std::u16string words[] = {u"Ala",  u"ma",    u"kota,", u"a",     u"kot",  u"ma",
                                  u"Alę.", u"The",   u"quick", u"brown", u"fox",  u"żółw",
                                  u"łąka", u"jumps", u"over",  u"the",   u"lazy", u"dog."};
  std::u16string text;
  text.reserve(size_t(chars));
  int n = 0;
  while (int(text.size()) < chars) {
    text += words[n % std::size(words)];
    text += (++n % 97 == 0) ? u'\r' : u' ';
  }
  text.resize(size_t(chars));
  return text;
}

// A run of `chars` letters without a blank, as a damaged or encoded file
// has one (a cycle of letters, so that each place shows something else).
std::u16string UnbrokenRun(int chars) {
  std::u16string run(size_t(chars), u'a');
  for (int i = 0; i < chars; ++i) run[size_t(i)] = char16_t(u'a' + (i * 7 + i / 26) % 26);
  return run;
}

// The view has painted what it shows now.
void Painted(CTextSelRichEdit* view) {
  view->viewport()->repaint();
  QApplication::processEvents();
}

// A reading panel's model and its view, shown at a usual size.
struct ShownView {
  CReadingPanelModel panel;
  CSmoothRichEdit view{&panel, nullptr, nullptr};
  ShownView() {
    view.resize(900, 640);
    view.show();
    QApplication::processEvents();
  }
  // The milliseconds of this thread's processor time `change` takes until
  // the view has painted its outcome.
  double MsUntilShown(const std::function<void()>& change) {
    return 1000.0 * plat::test::ThreadCpuSeconds([&] {
             change();
             Painted(view.Text());
           });
  }
};

}  // namespace

TEST(ReadingViewSpeed, ATwoMillionCharacterDocumentShowsWithinASecondAndHighlightsKeepUp) {
  ctl::test::StagedPack();
  const std::u16string text = LargeDocument(kDocumentChars);
  ShownView shown;
  CReadingPanelModel& panel = shown.panel;
  CSmoothRichEdit& view = shown.view;
  const double loadMs = shown.MsUntilShown([&] { panel.InsertText(text, 0, true); });
  ASSERT_EQ(view.Text()->document()->characterCount() - 1, kDocumentChars);
  std::printf("[ measure  ] %d characters loaded and shown in %.1f ms\n", kDocumentChars, loadMs);
  EXPECT_LT(loadMs, kLoadBoundMs * Margin());

  // Words read one after the other, as the speech announces them, in four
  // places of the document (each jump scrolls the view to the word).
  std::vector<double> times;
  for (int place : {0, kDocumentChars / 3, 2 * kDocumentChars / 3, kDocumentChars - 4000}) {
    int at = int(text.find(u' ', size_t(place))) + 1;
    for (int w = 0; w < 150; ++w) {
      const int end = int(std::min(text.find(u' ', size_t(at)), text.find(u'\r', size_t(at))));
      times.push_back(shown.MsUntilShown([&] { panel.HighlightRangeKeepScroll(at, end, false, true); }));
      ASSERT_EQ(panel.HighlightStart(), at);
      at = end + 1;
    }
    // The word is in view.
    QTextCursor c(view.Text()->document());
    c.setPosition(panel.HighlightEnd());
    const QRect r = view.Text()->cursorRect(c);
    EXPECT_TRUE(view.Text()->viewport()->rect().intersects(r)) << "the word at " << at << " is out of view";
  }
  std::sort(times.begin(), times.end());
  double sum = 0;
  for (double t : times) sum += t;
  const double median = times[times.size() / 2], worst = times.back();
  std::printf("[ measure  ] %zu highlighted words: mean %.2f ms, median %.2f ms, worst %.2f ms\n",
              times.size(), sum / double(times.size()), median, worst);
  EXPECT_LT(median, kWordBoundMs * Margin());
  EXPECT_LT(worst, 10 * kWordBoundMs * Margin()) << "no word waits for long";
}

// While the view follows the reading, the word read stays well inside the
// view: once the reading has left the first screen, every word's line lies
// between a tenth and about two thirds of the view's height, never on its
// bottom edge. A view wider than a readable measure (a maximised window)
// keeps the text to about 80 characters a line, centred.
TEST(ReadingView, TheLineReadStaysInTheUpperPartAndAWideViewKeepsAReadableMeasure) {
  ctl::test::StagedPack();
  const std::u16string text = LargeDocument(40'000);
  ShownView shown;
  CReadingPanelModel& panel = shown.panel;
  CTextSelRichEdit* edit = shown.view.Text();
  panel.InsertText(text, 0, true);
  Painted(edit);
  const int h = edit->viewport()->height();
  const int line = edit->fontMetrics().lineSpacing();
  int at = 0, checked = 0;
  bool scrolled = false;
  for (int w = 0; w < 1500; ++w) {
    const int end = int(std::min(text.find(u' ', size_t(at)), text.find(u'\r', size_t(at))));
    panel.HighlightRangeKeepScroll(at, end, false, true);
    Painted(edit);
    scrolled = scrolled || edit->verticalScrollBar()->value() > 0;
    if (scrolled) {
      QTextCursor c(edit->document());
      c.setPosition(end);
      const QRect r = edit->cursorRect(c);
      ASSERT_GE(r.top(), int(h * 0.1) - line) << "word " << w << " is above the band";
      ASSERT_LE(r.bottom(), int(h * 0.66) + line) << "word " << w << " is near the bottom edge (" << h << ")";
      ++checked;
    }
    at = end + 1;
  }
  EXPECT_GT(checked, 500) << "the reading did not go past the first screen";

  // Maximised on a wide screen: a column of about 80 characters in the middle.
  shown.view.resize(1400, 640);
  QApplication::processEvents();
  const int measure = edit->fontMetrics().averageCharWidth() * 80;
  EXPECT_LE(edit->viewport()->width(), measure + 2);
  EXPECT_GT(edit->viewport()->x(), (1400 - measure) / 2 - 40) << "the column is not centred";
  plat::test::Shot(shown.view, LECTAVO_SHOT_DIR "/reading/reading_view_wide.png");
  // In a narrow window the text takes the whole width.
  shown.view.resize(500, 640);
  QApplication::processEvents();
  EXPECT_GT(edit->viewport()->width(), 500 - edit->verticalScrollBar()->sizeHint().width() - 30);
}

// One line of 600,000 characters without a blank between paragraphs of
// words: the view shows it in good time whether the document brings it or
// the user pastes it (word wrapping alone takes minutes over such a line),
// the view's text is the model's character for character, and a highlighted
// word lands on the characters the speech names, inside the line and in the
// words around it, in the text and on the screen.
TEST(ReadingViewSpeed, ALineWithoutBlanksShowsInGoodTimeAndWordsAreHighlightedWhereTheyAre) {
  ctl::test::StagedPack();
  constexpr int kRunChars = 600'000;
  constexpr double kRunBoundMs = 2000.0;
  // The line comes right after a short paragraph, so that it is in view.
  const std::u16string head = u"Ala ma kota, a kot ma Al\u0119.\r";
  const std::u16string run = UnbrokenRun(kRunChars);
  const std::u16string tail = u"\r" + LargeDocument(20'000);
  const std::u16string text = head + run + tail;
  const int runAt = int(head.size()), tailAt = runAt + kRunChars + 1;

  const struct Way {
    const char* what;
    std::function<void(CReadingPanelModel&, CSmoothRichEdit&)> load;
  } ways[] = {
      {"loaded", [&](CReadingPanelModel& panel, CSmoothRichEdit&) { panel.InsertText(text, 0, true); }},
      {"pasted",
       [&](CReadingPanelModel& panel, CSmoothRichEdit& view) {
         panel.InsertText(head + tail, 0, true);
         Painted(view.Text());
         QTextCursor at(view.Text()->document());
         at.setPosition(runAt);
         view.Text()->setTextCursor(at);
         QApplication::clipboard()->setText(QString::fromStdU16String(run));
         view.Text()->paste();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    ShownView shown;
    CReadingPanelModel& panel = shown.panel;
    CSmoothRichEdit& view = shown.view;
    const double loadMs = shown.MsUntilShown([&] { way.load(panel, view); });
    std::printf("[ measure  ] a line of %d characters without a blank %s and shown in %.1f ms\n", kRunChars,
                way.what, loadMs);
    EXPECT_LT(loadMs, kRunBoundMs * Margin());
    ASSERT_EQ(panel.Text(), text);
    ASSERT_EQ(view.Text()->toPlainText(), ToViewText(text)) << "the view shows the model's text as it is";

    // Words as the speech names them: in the paragraph before the line, at
    // its start, deep inside it, at its end, and in the paragraph after it.
    const struct Word {
      const char* where;
      int start, end;
    } words[] = {
        {"before the line", 7, 12},
        {"at the line's start", runAt, runAt + 6},
        {"inside the line", runAt + 300'001, runAt + 300'009},
        {"at the line's end", tailAt - 1 - 5, tailAt - 1},
        {"after the line", tailAt + 4, 0},
    };
    for (Word w : words) {
      SCOPED_TRACE(w.where);
      if (w.end == 0) w.end = int(text.find_first_of(u" \r", size_t(w.start)));
      const double wordMs =
          shown.MsUntilShown([&] { panel.HighlightRangeKeepScroll(w.start, w.end, false, true); });
      std::printf("[ measure  ] the word %s shown in %.1f ms\n", w.where, wordMs);
      EXPECT_LT(wordMs, kRunBoundMs * Margin());
      CTextSelRichEdit* edit = view.Text();
      const QList<QTextEdit::ExtraSelection> shown = edit->extraSelections();
      ASSERT_EQ(shown.size(), 1);
      EXPECT_EQ(shown[0].cursor.selectionStart(), w.start);
      EXPECT_EQ(shown[0].cursor.selectionEnd(), w.end);
      EXPECT_EQ(shown[0].cursor.selectedText().toStdU16String(),
                text.substr(size_t(w.start), size_t(w.end - w.start)));
      // On the screen: the word's first and last characters are on the
      // highlight's colour, the character after the word is not (the word
      // may be wrapped, each character is on one line).
      const QImage picture = edit->viewport()->grab().toImage();
      const QFontMetrics metrics(edit->font());
      auto cell = [&](int position) {
        QTextCursor c(edit->document());
        c.setPosition(position);
        const QRect r = edit->cursorRect(c);
        return QRect(r.left() + 1, r.top(), metrics.horizontalAdvance(QChar(text[size_t(position)])) - 1,
                     r.height());
      };
      // The share of a character's cell (in the view's units) on the
      // highlight's colour; the picture has the screen's pixels, more than
      // one to a unit on a scaled screen.
      const qreal ratio = picture.devicePixelRatio();
      auto highlighted = [&](const QRect& r) {
        const QRect pixels = QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect();
        int n = 0;
        for (int x = pixels.left(); x <= pixels.right(); ++x)
          for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            if (picture.rect().contains(x, y) && QColor(picture.pixel(x, y)) == kHighlightColour) ++n;
        return double(n) / (pixels.width() * pixels.height());
      };
      for (int position : {w.start, w.end - 1}) {
        const QRect r = cell(position);
        ASSERT_TRUE(edit->viewport()->rect().contains(r)) << position << " is in view";
        EXPECT_GT(highlighted(r), 0.25) << position << " is on the highlight";
      }
      if (text[size_t(w.end)] != u'\r') {
        EXPECT_EQ(highlighted(cell(w.end)), 0.0) << "the next character is not";
      }
      if (w.start == runAt + 300'001) {
        EXPECT_TRUE(plat::test::SavePicture(view.grab().toImage(), LECTAVO_SHOT_DIR "/reading/long_line_" +
                                                                       std::string(way.what) +
                                                                       plat::test::ScaleSuffix() + ".png"));
      }
    }
  }
}
