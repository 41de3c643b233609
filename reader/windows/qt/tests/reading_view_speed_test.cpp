// How fast the reading view takes a large document and follows the spoken
// word (offscreen): a document of two million characters is shown within a
// second, and showing the next highlighted word, scrolled into view where
// needed, takes a small part of a spoken word's length. The times measured
// are printed; the bounds hold a margin for slow and shared machines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "reader/controls/tests/test_app.h"
#include "reader/windows/qt/panel_view.h"
#include "reader/windows/qt/text_view.h"

namespace {

constexpr int kDocumentChars = 2'000'000;
// The promise is a second; machines under sanitizers or shared with other
// builds get a margin on top (LECTAVO_SPEED_MARGIN multiplies it further).
constexpr double kLoadBoundMs = 1000.0;
constexpr double kMargin = 3.0;
// A spoken word lasts about 300 ms at the normal speed; its highlight must
// come within a small part of that.
constexpr double kWordBoundMs = 30.0;

double Margin() {
  const char* extra = std::getenv("LECTAVO_SPEED_MARGIN");
  return kMargin * (extra && std::atof(extra) > 0 ? std::atof(extra) : 1.0);
}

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

// The view has painted what it shows now.
void Painted(CTextSelRichEdit* view) {
  view->viewport()->repaint();
  QApplication::processEvents();
}

}  // namespace

TEST(ReadingViewSpeed, ATwoMillionCharacterDocumentShowsWithinASecondAndHighlightsKeepUp) {
  ctl::test::StagedPack();
  const std::u16string text = LargeDocument(kDocumentChars);
  CReadingPanelModel panel;
  CSmoothRichEdit view(&panel, nullptr, nullptr);
  view.resize(900, 640);
  view.show();
  QApplication::processEvents();

  QElapsedTimer clock;
  clock.start();
  panel.InsertText(text, 0, true);
  Painted(view.Text());
  const double loadMs = double(clock.nsecsElapsed()) / 1e6;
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
      clock.restart();
      panel.HighlightRangeKeepScroll(at, end, false, true);
      Painted(view.Text());
      times.push_back(double(clock.nsecsElapsed()) / 1e6);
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
