// The reading view and the main window taking real input (offscreen): keys
// typed into the reading text control become the panel model's edits (the
// reading mark moves with them and the text is marked modified) and Ctrl+Z
// takes them back one by one; a file dropped onto the main window, on its
// reading text as well, goes to the main dialog to be opened; the tab
// strip's close button asks the main dialog to close the selected tab; the
// Find dialog tells in each language that a text was not found.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/testing/scratch.h"
#include "platform/testing/shots.h"
#include "platform/testing/shown_boxes.h"
#include "platform/testing/timing.h"
#include "platform/testing/utf8.h"
#include "platform/text.h"
#include "reader/controls/tests/test_app.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/core/testing/language.h"
#include "reader/windows/qt/main_window.h"
#include "reader/windows/qt/tabs_view.h"
#include "reader/windows/qt/text_view.h"
#include "reader/windows/reader_faces.h"

namespace {

using plat::WM_COMMAND;
// The main dialog's command that closes the selected tab.
constexpr unsigned kCloseSelectedTab = 32801;

void Keys(QWidget* w, Qt::Key key, int times = 1, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  for (int i = 0; i < times; ++i) QTest::keyClick(w, key, mods);
}

// Puts the caret at `position` (and selects `length` characters from it)
// with the keyboard, as a user would.
void SelectByKeys(QWidget* w, int position, int length = 0) {
  Keys(w, Qt::Key_Home, 1, Qt::ControlModifier);
  Keys(w, Qt::Key_Right, position);
  Keys(w, Qt::Key_Right, length, Qt::ShiftModifier);
}

using plat::test::U8;

// Drags `data` over a top-level window to `at` (window coordinates) and drops
// it there, as the platform's drag and drop hands it to the window.
bool DropOn(QWidget* window, QPoint at, const QMimeData* data) {
  QWindow* handle = window->windowHandle();
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &enter);
  // The first move starts with the answer to the enter, as the platform's does.
  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  move.setAccepted(enter.isAccepted());
  move.setDropAction(enter.dropAction());
  QCoreApplication::sendEvent(handle, &move);
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(handle, &leave);
    return false;
  }
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &drop);
  return drop.isAccepted();
}

}  // namespace

TEST(ReadingInput, TypedKeysMoveTheReadingMarkAndCtrlZTakesThemBackStepByStep) {
  ctl::test::StagedPack();
  CReadingPanelModel panel;
  panel.InsertText(u"one two three four", 0, true);
  ASSERT_EQ(panel.SetReadPosition(8), 8);  // "three"
  CTextSelRichEdit view(&panel, nullptr);
  view.resize(400, 200);
  view.show();
  view.setFocus();
  ASSERT_FALSE(panel.IsModified());
  struct Row {
    const char* what;
    std::function<void()> keys;
    std::u16string text;
    int mark;
  };
  const std::vector<Row> rows = {
      {"two letters typed before the mark",
       [&] {
         SelectByKeys(&view, 0);
         QTest::keyClicks(&view, QStringLiteral("xy"));
       },
       u"xyone two three four", 10},
      {"Backspace before the mark",
       [&] {
         SelectByKeys(&view, 2);
         Keys(&view, Qt::Key_Backspace);
       },
       u"xone two three four", 9},
      {"Delete of a selection that holds the mark: it stops one before",
       [&] {
         SelectByKeys(&view, 2, 12);
         Keys(&view, Qt::Key_Delete);
       },
       u"xo four", 1},
      {"typed after the mark",
       [&] {
         Keys(&view, Qt::Key_End, 1, Qt::ControlModifier);
         QTest::keyClicks(&view, QStringLiteral("!"));
       },
       u"xo four!", 1},
      {"typed in overwrite mode before the mark",
       [&] {
         SelectByKeys(&view, 0);
         Keys(&view, Qt::Key_Insert);
         QTest::keyClicks(&view, QStringLiteral("Q"));
         Keys(&view, Qt::Key_Insert);
       },
       u"Qo four!", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.keys();
    EXPECT_EQ(U8(panel.Text()), U8(row.text));
    EXPECT_EQ(view.toPlainText().toStdU16String(), row.text) << "the view shows the model's text";
    EXPECT_EQ(panel.GetReadPosition(), row.mark);
    EXPECT_TRUE(panel.IsModified());
  }
  // Ctrl+Z takes the edits back one by one (each key is a step of its own),
  // the mark with them.
  const std::pair<std::u16string, int> undone[] = {
      {u"xo four!", 1},
      {u"xo four", 1},
      {u"xone two three four", 9},
      {u"xyone two three four", 10},
      {u"xone two three four", 9},
      {u"one two three four", 8},
      {u"one two three four", 8},
  };
  for (const auto& [undoneText, mark] : undone) {
    SCOPED_TRACE(U8(undoneText));
    Keys(&view, Qt::Key_Z, 1, Qt::ControlModifier);
    EXPECT_EQ(U8(panel.Text()), U8(undoneText));
    EXPECT_EQ(view.toPlainText().toStdU16String(), undoneText);
    EXPECT_EQ(panel.GetReadPosition(), mark);
  }
  Keys(&view, Qt::Key_Y, 1, Qt::ControlModifier);
  EXPECT_EQ(U8(panel.Text()), "xone two three four") << "Ctrl+Y does it again";
  EXPECT_EQ(panel.GetReadPosition(), 9);

  // While the panel is read, keys change nothing.
  panel.SetReadOnly(true);
  view.setReadOnly(true);
  QTest::keyClicks(&view, QStringLiteral("zz"));
  Keys(&view, Qt::Key_Delete);
  EXPECT_EQ(U8(panel.Text()), "xone two three four");
  EXPECT_EQ(panel.GetReadPosition(), 9);
}

TEST(MainWindowInput, AFileDroppedOnTheWindowOrOnItsTextGoesToTheDialogToBeOpened) {
  ctl::test::StagedPack();
  plat::test::ScratchFolder folder;
  const std::string file = folder / "dropped.txt";
  plat::test::WriteFileBytes(file, "Ala ma kota.");
  CMainWindowModel model;
  std::vector<std::vector<std::u16string>> drops;
  ReaderWindowsContext context;
  context.main = &model;
  context.dropFiles = [&](const std::vector<std::u16string>& files) { drops.push_back(files); };
  CMainWndDlg window(&model, context);
  const int tab = model.Tabs().AddTab(u"Notes", u"", true);
  model.Tabs().ActivateTab(tab);
  model.Tabs().GetTabPanel(tab)->InsertText(u"Some text.", 0, true);
  model.Show(FaceShow::Normal);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  CSmoothRichEdit* panelView = window.TabCtrl()->ActivePanelView();
  ASSERT_NE(panelView, nullptr);
  CTextSelRichEdit* text = panelView->Text();
  ASSERT_TRUE(text->isVisible());

  // A file manager offers the file as an address and its path as text.
  QMimeData data;
  data.setUrls(
      {QUrl::fromLocalFile(QString::fromStdString(file)), QUrl(QStringLiteral("https://example.org/a"))});
  data.setText(QString::fromStdString(file));
  struct Row {
    const char* what;
    QPoint at;
  };
  const Row rows[] = {
      {"on the caption", QPoint(window.width() / 2, 8)},
      {"on the reading text", text->viewport()->mapTo(&window, text->viewport()->rect().center())},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    drops.clear();
    EXPECT_TRUE(DropOn(&window, row.at, &data));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], std::vector<std::u16string>{plat::Utf8ToU16(file)}) << "local files only";
    EXPECT_EQ(U8(model.Tabs().GetTabPanel(tab)->Text()), "Some text.")
        << "the path is not typed into the text";
  }
  // Plain text dropped on the text goes into it.
  QMimeData words;
  words.setText(QStringLiteral("More "));
  drops.clear();
  EXPECT_TRUE(DropOn(&window, rows[1].at, &words));
  EXPECT_TRUE(drops.empty());
  EXPECT_NE(model.Tabs().GetTabPanel(tab)->Text().find(u"More "), std::u16string::npos);
}

TEST(MainWindowInput, TheTabsCloseButtonAsksTheDialogToCloseTheSelectedTab) {
  ctl::test::StagedPack();
  std::vector<unsigned> commands;
  plat::MsgWindow dialog([&](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    if (m == WM_COMMAND) commands.push_back(unsigned(w & 0xFFFF));
    return plat::DefWindowProc(h, m, w, l);
  });
  CMainWindowModel model;
  ReaderWindowsContext context;
  context.dialog = dialog.hwnd();
  context.main = &model;
  CMainWndDlg window(&model, context);
  model.Show(FaceShow::Normal);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  CPngButton* close = window.TabCtrl()->CloseButton();
  EXPECT_FALSE(close->isVisible()) << "no tab, no button";
  for (const char16_t* title : {u"One", u"Two"}) model.Tabs().AddTab(title, u"", true);
  model.Tabs().ActivateTab(1);
  ASSERT_TRUE(close->isVisible());
  QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
  // Posted: the dialog runs it once the click's handling has returned.
  EXPECT_TRUE(commands.empty());
  plat::PumpWaitingMessages();
  EXPECT_EQ(commands, std::vector<unsigned>{kCloseSelectedTab});
  EXPECT_EQ(model.Tabs().GetItemCount(), 2) << "the dialog decides (it may ask to save first)";
  // The dialog closed both: the button goes.
  model.Tabs().RemoveTab(1);
  model.Tabs().RemoveTab(0);
  EXPECT_FALSE(close->isVisible());
}

// The keyboard stays with the reading text: a new tab, a document that has
// loaded, a tab chosen and a dialog closed each leave the focus in the
// selected tab's text, never on a bar's slider (which would take the arrow
// keys as volume or speed and drop typed letters).
TEST(MainWindowInput, TheSelectedTabsTextKeepsTheKeyboardThroughNewTabsLoadsAndDialogs) {
  ctl::test::StagedPack();
  CMainWindowModel model;
  ReaderWindowsContext context;
  context.main = &model;
  CMainWndDlg window(&model, context);
  model.Show(FaceShow::Normal);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  CReadingTabsModel& tabs = model.Tabs();
  auto textOf = [&](int tab) -> QWidget* {
    CSmoothRichEdit* view = window.TabCtrl()->PanelView(tab);
    return view ? view->Text() : nullptr;
  };
  auto focusName = [] {
    QWidget* f = QApplication::focusWidget();
    return f ? std::string(typeid(*f).name()) : std::string("nothing");
  };
  // Typed letters land in the tab's text.
  auto typedInto = [&](int tab, const QString& letters) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    QTest::keyClicks(focus, letters);
    return tabs.GetTabPanel(tab)->Text().find(letters.toStdU16String()) != std::u16string::npos;
  };

  // A new tab (File > New, Ctrl+N) over the first one.
  const int first = tabs.AddTab(u"One", u"", true);
  tabs.ActivateTab(first);
  EXPECT_EQ(QApplication::focusWidget(), textOf(first)) << focusName();
  // The user had moved to the volume bar meanwhile.
  window.VolumeBar()->setFocus();
  const int second = tabs.AddTab(u"Two", u"", true);
  tabs.ActivateTab(second);
  EXPECT_EQ(QApplication::focusWidget(), textOf(second)) << focusName();
  EXPECT_TRUE(typedInto(second, QStringLiteral("ab")));

  // A document opened (File > Open): its tab waits while it loads, then
  // the loader asks for the focus and shows it.
  const int loaded = tabs.AddTab(u"story.doc", u"/docs/story.doc", false);
  tabs.ActivateTab(loaded);
  EXPECT_FALSE(window.VolumeBar()->isAncestorOf(QApplication::focusWidget())) << focusName();
  EXPECT_FALSE(window.SpeedBar()->isAncestorOf(QApplication::focusWidget())) << focusName();
  tabs.GetTabPanel(loaded)->InsertText(u"Loaded text.", 0, true);
  tabs.FocusTabPanel(loaded);
  tabs.SetTabShown(loaded, true);
  EXPECT_EQ(QApplication::focusWidget(), textOf(loaded)) << focusName();
  EXPECT_TRUE(typedInto(loaded, QStringLiteral("cd")));

  // A tab clicked on the strip (which takes the click's focus itself).
  QTest::mouseClick(window.TabCtrl(), Qt::LeftButton, Qt::NoModifier,
                    window.TabCtrl()->GetItemRect(second).ToQRect().center());
  ASSERT_EQ(tabs.GetCurSel(), second);
  EXPECT_EQ(QApplication::focusWidget(), textOf(second)) << focusName();
  EXPECT_TRUE(typedInto(second, QStringLiteral("gh")));

  // Another tab chosen by the reader (Ctrl+Tab, a closed tab's neighbour).
  tabs.ActivateTab(first);
  EXPECT_EQ(QApplication::focusWidget(), textOf(first)) << focusName();

  // A dialog of the reader closes: the keys go back to the text.
  QDialog dialog(&window);
  QTimer::singleShot(100, &dialog, &QDialog::reject);
  dialog.exec();
  // What the window gives the keys to when it is active again (the
  // offscreen platform leaves that to the test).
  EXPECT_EQ(window.focusWidget(), textOf(first));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // (the closed dialog's own activation changes may still be queued on a
  // busy machine: the keys are waited for, not the first look taken)
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == textOf(first); },
                              plat::test::kEventDeadlineMs))
      << focusName();
  EXPECT_TRUE(typedInto(first, QStringLiteral("ef")));
}

TEST(FindDialog, AWordAboveTheCaretIsNotFoundDownwardsAndTheBoxSaysSoInEachLanguage) {
  ctl::test::StagedPack();
  for (const char* language : {"english", "polish", "romanian"}) {
    SCOPED_TRACE(language);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    ASSERT_TRUE(pack.ok());
    CMainWindowModel model;
    ReaderWindowsContext context;
    context.main = &model;
    CMainWndDlg window(&model, context);
    model.Show(FaceShow::Normal);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int tab = model.Tabs().AddTab(u"Text", u"", true);
    model.Tabs().ActivateTab(tab);
    CReadingPanelModel* panel = model.Tabs().GetTabPanel(tab);
    panel->InsertText(u"Alpha beta gamma", 0, true);
    panel->SetSelection(16, 16);  // the caret after the last word
    window.TabCtrl()->ShowFindDialog();
    CFindDialog* find = window.TabCtrl()->FindDialog();
    ASSERT_NE(find, nullptr);
    find->findChild<QLineEdit*>()->setText(QStringLiteral("beta"));
    // The dialog's own texts are the pack's: its title, its label and its
    // buttons (a pack without them would show the English fallbacks).
    for (int id : {927, 928, 929, 930, 931, 932, 933}) EXPECT_FALSE(LoadLanguageString(id).empty()) << id;
    EXPECT_EQ(find->windowTitle().toStdU16String(), LoadLanguageString(933));
    std::vector<std::u16string> shownTexts;
    for (QLabel* l : find->findChildren<QLabel*>()) shownTexts.push_back(l->text().toStdU16String());
    for (QAbstractButton* b : find->findChildren<QAbstractButton*>())
      shownTexts.push_back(b->text().toStdU16String());
    for (int id : {927, 928, 929, 930, 931, 932})
      EXPECT_NE(std::find(shownTexts.begin(), shownTexts.end(), LoadLanguageString(id)), shownTexts.end())
          << id;
    plat::test::Shot(
        *find, std::string(LECTAVO_SHOT_DIR "/find/find_") + language + plat::test::ScaleSuffix() + ".png");
    // The box the user sees, with its picture.
    plat::test::ShownBoxes shown(std::string(LECTAVO_SHOT_DIR "/find/not_found_") + language + ".png");
    find->FindNext();
    const std::vector<plat::MessageBoxRequest>& boxes = shown.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::u16string notFound = LoadLanguageString(466);
    EXPECT_FALSE(notFound.empty());
    EXPECT_EQ(boxes[0].text, notFound);
    // A box of the program's own, not the question about saving a change.
    EXPECT_EQ(boxes[0].caption, LoadLanguageString(kStrProgramCaption));
    EXPECT_EQ(boxes[0].type, plat::MB_OK | plat::MB_ICONWARNING);
    int start = 0, end = 0;
    panel->GetSelection(&start, &end);
    EXPECT_EQ(start, 16) << "nothing is selected";
    find->close();
  }
}
