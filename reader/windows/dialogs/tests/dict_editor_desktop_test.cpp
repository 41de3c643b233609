// The dictionary editor's word list on a real desktop (a private Xvfb with
// openbox, Qt's xcb platform) in English, Polish and Romanian: the new-entry
// row shows its placeholder whole, in the row's own font as the screen's font
// measures it, inside the cell and inside the list, with no word yet and
// below the words. A picture of each language's sheet goes to
// build/shots/dict/words-desktop-<language>.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QWindow>

#include "platform/testing/x_desktop_app.h"
#include "reader/core/language_pack.h"
#include "reader/core/testing/language.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/windows/dialogs/dict_editor_dlg.h"
#include "reader/windows/dialogs/tests/dict_fixture.h"

namespace {

[[maybe_unused]] testing::Environment* const kDesktop =
    testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("reader_dialogs_desktop_tests"));
using plat::test::XDesktopApplication;

class DictDesktopTest : public DictSessionTest {
 protected:
  void SetUp() override {
    if (!XDesktopApplication::Desktop()) GTEST_SKIP() << XDesktopApplication::Why();
  }
};

// What keeps the placeholder of the list's new-entry row from being seen
// whole: its text wider than the room its cell gives text, its row taller
// than its cell or reaching out of the list. Empty when it shows whole.
std::vector<std::string> PlaceholderCut(CDictListCtrl* list) {
  std::vector<std::string> cut;
  const QModelIndex cell = list->model()->index(list->model()->rowCount() - 1, kDictColumnWord);
  const QString text = cell.data(Qt::DisplayRole).toString();
  const QFont font = cell.data(Qt::FontRole).value<QFont>().resolve(list->font());
  const QFontMetrics metrics(font);
  // An item view's text stands this far in from either side of its cell.
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  const QRect rect = list->visualRect(cell);
  if (metrics.horizontalAdvance(text) > rect.width() - 2 * margin)
    cut.push_back("\"" + text.toStdString() + "\" is " + std::to_string(metrics.horizontalAdvance(text)) +
                  " wide in a cell with room for " + std::to_string(rect.width() - 2 * margin));
  if (metrics.height() > rect.height())
    cut.push_back("its row is " + std::to_string(rect.height()) + " high for a line of " +
                  std::to_string(metrics.height()));
  if (!list->viewport()->rect().contains(rect)) cut.push_back("its row reaches out of the list");
  return cut;
}

}  // namespace

TEST_F(DictDesktopTest, TheNewEntryRowShowsItsPlaceholderWholeInEveryLanguage) {
  for (const char* language : {"english", "polish", "romanian"}) {
    SCOPED_TRACE(language);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    ASSERT_TRUE(pack.ok());
    for (const bool withWords : {false, true}) {
      SCOPED_TRACE(withWords ? "below words" : "no word yet");
      SaveWordList(withWords ? std::vector<DictRule>{{u"dr", u"doktor"}, {u"km", u"kilometrów"}}
                             : std::vector<DictRule>{},
                   Root().GetElement(u"words", true));
      RunDictionaryEditorDialog(context_, [&](CDictionarySheet& sheet) {
        sheet.show();
        // Laid out and painted once the window manager shows it and the
        // toolkit has had its expose (it paints the window as it handles it).
        const std::string title = sheet.windowTitle().toStdString();
        ASSERT_TRUE(plat::test::SettleUntil([&] {
          for (const std::string& shown : XDesktopApplication::Desktop()->ClientTitles())
            if (shown == title) return sheet.windowHandle() && sheet.windowHandle()->isExposed();
          return false;
        })) << title;
        QApplication::processEvents();
        CDictListCtrl* list = sheet.WordsPage()->List();
        ASSERT_EQ(list->model()->rowCount(), withWords ? 3 : 1);
        EXPECT_EQ(PlaceholderCut(list), std::vector<std::string>{});
        if (withWords) {
          const std::string code = plat::U16ToUtf8(GetUiLanguageCode());
          std::string why;
          EXPECT_TRUE(XDesktopApplication::Desktop()->Shot(
              std::string(LECTAVO_SHOTS) + "/dict/words-desktop-" + code + ".png", &why))
              << why;
        }
        sheet.PressCancel();
      });
    }
  }
}
