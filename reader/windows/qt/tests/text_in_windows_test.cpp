// The windows that bring text in and the update dialog, offscreen over the
// staged language packs: the clipboard monitor's window takes what is copied
// to the real (in-process) clipboard, shows it newest first and runs its
// row buttons, action buttons, switch and fold button; the selection
// reader's popup waits for a copy, grows and shrinks; the update dialog
// downloads a setup from a real local HTTPS server, with its progress, and
// ends as the download ends. Pictures of every state go to shots/popups.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <filesystem>

#include "platform/testing/local_https.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/scratch.h"
#include "reader/controls/tests/test_app.h"
#include "reader/controls/tool_button.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/xml_config.h"
#include "reader/windows/qt/autoupdate_dialog.h"
#include "reader/windows/qt/clipboard_dialog.h"
#include "reader/windows/qt/selection_popup.h"

namespace {

// A picture of a window in the folder of the popups' shots.
void PopupShot(QWidget* w, const char* name) {
  // The path is a compile-time literal, so pictures land in the same folder whatever directory the
  // test is started from. A failed save ends this helper alone: ASSERT returns from the function
  // it stands in, and the calling test runs on with the failure recorded.
  const QString dir = QStringLiteral(LECTAVO_SHOT_DIR "/popups");
  // QImage and QPixmap saving creates no folders, so the folder must exist first; mkpath also
  // succeeds when it is already there.
  QDir().mkpath(dir);
  // Pending layout and paint events are handled first, so that the grab shows the state the test
  // has just brought about.
  QApplication::processEvents();
  ASSERT_TRUE(w->grab().save(dir + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png")));
}

// Wraps `body` in the root element, so that a `<clipboardMonitor .../>` passed in is a direct
// child of GetRoot(), where the tests look it up. The models get a raw pointer to the result: the
// caller must keep it alive longer than they live.
std::unique_ptr<XmlConfig> Config(const std::string& body) {
  auto c = std::make_unique<XmlConfig>();
  EXPECT_TRUE(c->Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><config>" + body + "</config>"));
  return c;
}

// Puts text on the clipboard and runs the event loop once, so that handlers queued by the change
// have run before the caller checks the model.
void Copy(const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  QApplication::processEvents();
}

// One call of the host's addTextToPanel, as the fixtures record it. The defaulted comparison lets
// whole vectors of calls be compared, which checks their number and order together with their
// contents.
struct PanelCall {
  std::u16string text;
  int flags;
  bool operator==(const PanelCall&) const = default;
};

// Clicks the item at `column` of history row `row`.
void ClickRowItem(CClipboardListBox* list, int row, int column) {
  // Item rectangles are measured from the top of their row, so RowTop(row) is added to get a place
  // in the viewport; the click goes to the item's centre. The mouse events go to the viewport,
  // since that is the widget of a scroll area that receives them.
  CILB_Control* item = list->GetItem(row, column);
  ASSERT_NE(item, nullptr);
  const QPoint at(item->m_rc.left + item->m_rc.Width() / 2,
                  list->RowTop(row) + item->m_rc.top + item->m_rc.Height() / 2);
  // The pointer is moved there before the click, as a real mouse would be, so that hover handling
  // sees it over the item first.
  QTest::mouseMove(list->viewport(), at);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

// A caption button is drawn by its window and is no widget of its own, so there is nothing to call
// click() on. The press and release are sent to the window at the centre of the button's
// rectangle.
void ClickCaptionButton(QWidget* w, const ctl::CCaptionButton& b) {
  const QPoint at(b.GetRect().left + b.GetRect().Width() / 2, b.GetRect().top + b.GetRect().Height() / 2);
  QTest::mouseMove(w, at);
  QTest::mousePress(w, Qt::LeftButton, {}, at);
  QTest::mouseRelease(w, Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

// The Polish pack, loaded while it lives (the English one again after).
class PolishPack {
 public:
  // The current pack is set as a plain pointer into `pack_`. Tests declare this object first, so
  // that it is destroyed last, after the windows that take their texts from the pack.
  PolishPack() {
    std::string error;
    pack_ = LanguagePack::Open(LECTAVO_STAGE_LANG, "polish", &error);
    EXPECT_TRUE(pack_) << error;
    SetCurrentLanguagePack(pack_.get());
  }
  // The body of a destructor runs before the members are destroyed, so the staged pack is current
  // again before the Polish one is freed.
  ~PolishPack() { ctl::test::StagedPack(); }

 private:
  std::unique_ptr<LanguagePack> pack_;
};

}  // namespace

// ---- The clipboard monitor ---------------------------------------------------------

class ClipboardWindow : public ::testing::Test {
 protected:
  // Builds the chain the tests drive: clipboard, listener, monitor model, then window or host
  // callbacks. The configuration and the callbacks are in place before the listener is connected,
  // so that no copy can reach a half-made model.
  ClipboardWindow() {
    ctl::test::StagedPack();
    // The start state the tests count from: monitoring on, default action 1 (read), at most three
    // texts kept, and the window unfolded.
    config_ = Config("<clipboardMonitor on=\"1\" defaultAction=\"1\" maxQueueLength=\"3\" size=\"1\"/>");
    monitor_.SetConfig(config_.get());
    // The callbacks stand in for the main window: they note what they are given and report
    // success, so a test can check what would have been read or inserted without any speech.
    monitor_.Host().addTextToPanel = [this](const std::u16string& t, int flags) {
      calls_.push_back({t, flags});
      return 0;
    };
    monitor_.Host().insertIntoCurrentTab = [this](const std::u16string& t) {
      inserted_.push_back(t);
      return true;
    };
    listener_ = std::make_unique<QObject>();
    // No selection reader is passed here, so each copy is the monitor's. The listener object is
    // kept as a member, which lets the connection last as long as the fixture.
    ListenToClipboard(&monitor_, nullptr, listener_.get());
    window_ = std::make_unique<CClipboardDialog>(&monitor_);
    // With this attribute Qt treats the window as shown, with its show events, layout and
    // isVisible(), but puts nothing on the screen.
    window_->setAttribute(Qt::WA_DontShowOnScreen);
    window_->show();
    QApplication::processEvents();
  }
  // Reads an attribute from the configuration in memory, so a test sees what the model has stored
  // without any file being saved. The start value -1 differs from all the values the tests expect.
  int Attr(const char16_t* name) {
    int v = -1;
    config_->GetRoot().GetElement(u"clipboardMonitor", false).GetInt(name, &v);
    return v;
  }

  // The order of the members matters: they are destroyed from the last to the first, so the window
  // and the listener go before the monitor they point to, and the monitor before its
  // configuration.
  std::unique_ptr<XmlConfig> config_;
  CClipboardMonitorModel monitor_;
  std::vector<PanelCall> calls_;
  std::vector<std::u16string> inserted_;
  std::unique_ptr<QObject> listener_;
  std::unique_ptr<CClipboardDialog> window_;
};

// Four copies go into a history of three. The history runs from oldest to newest and the list the
// other way round, so row 0 is texts[3], row 1 is texts[2] and row 2 is texts[1], while texts[0]
// has been dropped. The checks below rely on this mapping.
TEST_F(ClipboardWindow, CopiedTextIsCaughtShownNewestFirstAndRead) {
  EXPECT_EQ(Attr(u"visible"), 1) << "showing the window is remembered";
  const QString texts[] = {
      QStringLiteral("Ala ma kota, a kot ma Alę i jeszcze kilka innych słów w tym zdaniu."),
      QStringLiteral("Second copied text"),
      QStringLiteral("Third:\ttabs\tand   runs of blanks"),
      QStringLiteral("The fourth text pushes the oldest out of the history."),
  };
  for (const QString& t : texts) Copy(t);
  ASSERT_TRUE(plat::test::SettleUntil([&] { return window_->List()->GetCount() == 3; }));
  // Newest first, each row holding its history index; the oldest went.
  CClipboardListBox* list = window_->List();
  // A long text is cut for the row and ends in dots, while the short one in row 2 stays whole.
  EXPECT_EQ(list->GetItem(0, 0)->m_text, QStringLiteral("The fourth text pushes the oldest..."));
  EXPECT_EQ(list->GetItem(2, 0)->m_text, QStringLiteral("Second copied text"));
  // The newest of three texts has history index 2, though it stands in row 0.
  EXPECT_EQ(list->GetRowData(0), 2);
  EXPECT_EQ(list->Row(1)->tooltip, u"Third:tabsand   runs of blanks")
      << "the row's tip: the text without tabs";
  // The default action (read) ran for each copy.
  ASSERT_EQ(calls_.size(), 4u);
  // The panel gets the full text, not the shortened one the row shows.
  EXPECT_EQ(calls_.back(), (PanelCall{texts[3].toStdU16String(), kPanelStopAndRead}));
  PopupShot(window_.get(), "clipboard_monitor");

  // The row buttons: insert into the tab, add and read, read.
  calls_.clear();
  // Inserting goes through insertIntoCurrentTab and the two other buttons through addTextToPanel,
  // so one click is expected in `inserted_` and two in `calls_`, the latter told apart by their
  // flags.
  ClickRowItem(list, 1, kClipColumnInsert);
  ClickRowItem(list, 1, kClipColumnAddAndRead);
  ClickRowItem(list, 2, kClipColumnRead);
  EXPECT_EQ(inserted_, std::vector<std::u16string>{texts[2].toStdU16String()});
  EXPECT_EQ(calls_, (std::vector<PanelCall>{{texts[2].toStdU16String(), kPanelReadFromStart},
                                            {texts[1].toStdU16String(), kPanelStopAndRead}}));
  // The row's context menu runs the same actions.
  calls_.clear();
  const QPoint inRow(20, list->RowTop(2) + 5);
  // The click that opens the menu is passed as a function, so that the helper can be ready to
  // press R before the menu appears. The event carries the same point twice, in the viewport's
  // coordinates and in the screen's, where a menu is placed.
  ASSERT_TRUE(ctl::test::ChooseInNextPopup(Qt::Key_R, [&] {
    QContextMenuEvent menu(QContextMenuEvent::Mouse, inRow, list->viewport()->mapToGlobal(inRow));
    QApplication::sendEvent(list->viewport(), &menu);
  }));
  QApplication::processEvents();
  EXPECT_EQ(calls_, (std::vector<PanelCall>{{texts[1].toStdU16String(), kPanelStopAndRead}}));
  // Selecting a row (a click on its text) runs nothing.
  calls_.clear();
  // Column 0 is the row's text; the columns clicked before hold its buttons.
  ClickRowItem(list, 0, 0);
  EXPECT_EQ(list->GetCurSel(), 0);
  EXPECT_TRUE(calls_.empty());
}

// The stored action is a sum: 1 for read, 2 for add, 0 for nothing. From the fixture's 1, Add
// gives 3, Nothing clears to 0, Add gives 2 and Read gives 3. The last step shows that the buttons
// are no plain toggles: Read clicked at 3 leaves 1, so it drops Add and stays on itself. Each step
// starts from the state the one before it left, so their order matters.
TEST_F(ClipboardWindow, ActionButtonsSwitchAndFoldButton) {
  struct Step {
    int button;
    int action;  // the stored default action after the click
    bool nothing, read, add;
  } steps[] = {
      {kClipActionAdd, 3, false, true, true},   {kClipActionNothing, 0, true, false, false},
      {kClipActionAdd, 2, false, false, true},  {kClipActionRead, 3, false, true, true},
      {kClipActionRead, 1, false, true, false},
  };
  // The looks of a button: normal, pressed, hot, then checked ones.
  const QImage states = window_->ActionButton(kClipActionRead)->StateImages();
  // Without this check an empty picture would show up later as a failed save, which looks like a
  // problem with the folder.
  ASSERT_FALSE(states.isNull());
  // Each test runs in a process of its own, in any order: the folder may not be there yet.
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(LECTAVO_SHOT_DIR "/popups")));
  ASSERT_TRUE(states.save(QStringLiteral(LECTAVO_SHOT_DIR "/popups/clipboard_monitor_button_looks.png")));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    window_->ActionButton(s.button)->click();
    QApplication::processEvents();
    // The stored number and the three check marks are compared after each click, so the
    // configuration and the window cannot drift apart unnoticed.
    EXPECT_EQ(Attr(u"defaultAction"), s.action);
    EXPECT_EQ(window_->ActionButton(kClipActionNothing)->GetCheck(), s.nothing ? 1 : 0);
    EXPECT_EQ(window_->ActionButton(kClipActionRead)->GetCheck(), s.read ? 1 : 0);
    EXPECT_EQ(window_->ActionButton(kClipActionAdd)->GetCheck(), s.add ? 1 : 0);
  }

  // Off: the buttons grey out and copies are not taken.
  window_->MonitorCheck()->click();
  // Switching off must reach the model, the configuration and the buttons, which is why each of
  // them is checked.
  QApplication::processEvents();
  EXPECT_FALSE(monitor_.IsMonitoring());
  EXPECT_EQ(Attr(u"on"), 0);
  for (int id : {kClipActionNothing, kClipActionRead, kClipActionAdd})
    EXPECT_FALSE(window_->ActionButton(id)->isEnabled());
  // Nothing was copied earlier in this test, so an empty history shows that this text was ignored.
  Copy(QStringLiteral("not taken"));
  EXPECT_TRUE(monitor_.History().empty());
  PopupShot(window_.get(), "clipboard_monitor_off");
  // Switching on again does not fetch what is already on the clipboard: the history then holds
  // "taken again" alone, without the text copied while the monitor was off.
  window_->MonitorCheck()->click();
  Copy(QStringLiteral("taken again"));
  EXPECT_EQ(monitor_.History(), std::vector<std::u16string>{u"taken again"});

  // The fold button leaves the controls above the history, and back.
  const int full = window_->height();
  // Folded, the window ends exactly where the list begins, so its height equals the list's top.
  // The button also changes to its unfold picture, and the state is stored as size 0.
  ClickCaptionButton(window_.get(), window_->FoldButton());
  EXPECT_FALSE(monitor_.Expanded());
  EXPECT_EQ(Attr(u"size"), 0);
  EXPECT_EQ(window_->height(), window_->List()->geometry().top());
  EXPECT_LT(window_->height(), full / 2);
  EXPECT_EQ(window_->FoldButton().StripX(), kClipUnfoldStripX);
  PopupShot(window_.get(), "clipboard_monitor_folded");
  // The button is asked for again for the second click, since its rectangle is read at the time of
  // the click. The height must come back to exactly what it was.
  ClickCaptionButton(window_.get(), window_->FoldButton());
  EXPECT_TRUE(monitor_.Expanded());
  EXPECT_EQ(window_->height(), full);
  EXPECT_TRUE(window_->List()->isVisible());

  // Closing hides the window and is remembered; the place is kept when it goes.
  window_->move(40, 50);
  // Two things are stored at two moments: closing writes visible=0, while the position is read
  // after the window has been destroyed. The configuration belongs to the fixture and outlives the
  // window, so it can still be read after the reset.
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(Attr(u"visible"), 0);
  window_.reset();
  EXPECT_EQ(Attr(u"posX"), 40);
  EXPECT_EQ(Attr(u"posY"), 50);
}

TEST(ClipboardWindowPlace, ASavedPlaceOffTheScreenIsCentredAndStored) {
  ctl::test::StagedPack();
  // Expected places are worked out from the real screen size, so that the test holds at other
  // sizes and scales.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // An unfolded window keeps its saved top where the whole window fits
  // below it; else it moves up until its bottom meets the screen's, but a
  // window taller than the screen (the test screen at 200 % is) keeps its
  // top on the screen, so that its caption can still be taken.
  auto expectTop = [&](const QWidget& window, int saved) {
    // Example with a screen 800 high and a window 500 high: a saved top of 40 ends at 540 and
    // stays; a saved top of 700 would end at 1200, so the window moves to 300, where 300 + 500 =
    // 800. A window 900 high is put at 0.
    if (saved + window.height() <= screen.height())
      EXPECT_EQ(window.y(), saved) << "it fits where it was";
    else if (window.height() <= screen.height())
      EXPECT_EQ(window.y() + window.height(), screen.height()) << "moved up to the screen's bottom";
    else
      EXPECT_EQ(window.y(), 0) << "taller than the screen, its top is at the screen's";
  };
  // A saved place is given up for the centre when x is negative, when one coordinate is missing,
  // when the top lies below the screen, or when x equals the screen's width. The last is the first
  // column outside, since columns run from 0 to width - 1.
  struct Case {
    std::string attributes;
    bool centred;
  } cases[] = {
      {"posX=\"30\" posY=\"40\"", false},
      {"posX=\"-5\" posY=\"40\"", true},
      {"posX=\"30\"", true},
      {"posX=\"30\" posY=\"" + std::to_string(screen.height() + 10) + "\"", true},
      {"posX=\"" + std::to_string(screen.width()) + "\" posY=\"0\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    auto config = Config("<clipboardMonitor size=\"1\" " + c.attributes + "/>");
    CClipboardMonitorModel monitor;
    monitor.SetConfig(config.get());
    CClipboardDialog window(&monitor);
    // Places and sizes the window without showing it, so the position can be checked with no
    // window manager taking part.
    window.EnsureInitialized();
    if (c.centred) {
      EXPECT_EQ(window.x(), (screen.width() - window.width()) / 2);
      int stored = -1;
      // The new place must also replace the unusable one in the configuration; for the case of -5
      // the stored value would otherwise still be -5.
      config->GetRoot().GetElement(u"clipboardMonitor", false).GetInt(u"posX", &stored);
      EXPECT_EQ(stored, window.x());
    } else {
      EXPECT_EQ(window.x(), 30);
      expectTop(window, 40);
    }
  }
  // Unfolding near the bottom of the screen moves the window up.
  auto config = Config("<clipboardMonitor size=\"0\" posX=\"10\" posY=\"" +
                       std::to_string(screen.height() - 100) + "\"/>");
  // This window starts folded, 100 pixels above the screen's bottom. It is short enough to stay
  // there until it is unfolded.
  CClipboardMonitorModel monitor;
  monitor.SetConfig(config.get());
  CClipboardDialog window(&monitor);
  window.EnsureInitialized();
  EXPECT_EQ(window.y(), screen.height() - 100) << "folded, it fits";
  // Changing the model alone does not resize the window here; ApplySize() makes it take the new
  // state, and that is when it has to move up.
  monitor.SetExpanded(true);
  window.ApplySize();
  // Guards the check that follows: were the unfolded window no more than 100 pixels high, it would
  // fit where it is and moving up would not be tested at all.
  EXPECT_GT(screen.height() - 100 + window.height(), screen.height()) << "unfolded, it does not fit";
  expectTop(window, screen.height() - 100);
}

TEST(ClipboardWindowPolish, ShowsThePolishTexts) {
  PolishPack polish;
  auto config = Config("<clipboardMonitor size=\"1\" defaultAction=\"3\"/>");
  CClipboardMonitorModel monitor;
  monitor.SetConfig(config.get());
  // The text is added before the window exists, so this also checks that a new window fills its
  // list from the history already there.
  monitor.AddToHistory(u"Zażółć gęślą jaźń, czyli tekst skopiowany z innego programu.");
  CClipboardDialog window(&monitor);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.MonitorCheck()->text(), QStringLiteral("Przechwytuj kopiowany tekst"));
  EXPECT_EQ(window.List()->GetItem(0, 1)->m_tooltip, QStringLiteral("Wstaw do bieżącej zakładki"));
  PopupShot(&window, "clipboard_monitor_pl");
}

// Polish texts are longer than the English ones in places, so the controls are checked for room as
// well as for their wording. Both windows share the pack declared first.
TEST(PolishWindows, TheSelectionReaderAndTheUpdateDialogFitTheirPolishTexts) {
  PolishPack polish;
  CSelectionReaderModel reader;
  CSelReaderDlg popup(&reader);
  popup.setAttribute(Qt::WA_DontShowOnScreen);
  popup.show();
  QApplication::processEvents();
  EXPECT_EQ(popup.CancelButton()->text(), QStringLiteral("Anuluj"));
  reader.OnButton(kSelReadButton);  // no selection and no host: the wait
  // The wait text, the bar and the cancel button belong to the grown window, so the measurements
  // below make sense only while the reader waits.
  ASSERT_TRUE(reader.IsWaiting());
  // Every text fits its control.
  EXPECT_GE(popup.WaitText()->height(), popup.WaitText()->heightForWidth(popup.WaitText()->width()));
  // The text must not run into the bar below it when it wraps onto more lines.
  EXPECT_LE(popup.WaitText()->geometry().bottom(), popup.CountdownBar()->geometry().top());
  for (int id : {kSelReadButton, kSelAddButton, kSelReadPanelButton})
    EXPECT_LE(popup.Button(id)->geometry().right(), popup.width());
  PopupShot(&popup, "selection_reader_waiting_pl");

  // The offer carries no address and the folder does not exist. Neither matters, because this test
  // never presses the download button.
  UpdateJob job;
  ASSERT_TRUE(
      job.ParseReply("<u><KALEMO_HOME><v ver=\"1.6.0\" size=\"2048\"><CHANGELOG>Szybszy start.\nPoprawione "
                     "czytanie tabel.</CHANGELOG></v></KALEMO_HOME></u>"));
  CAutoupdateDialog dialog(&job, "/nonexistent", nullptr);
  dialog.setAttribute(Qt::WA_DontShowOnScreen);
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(dialog.DownloadButton()->text(), QStringLiteral("Pobierz i zainstaluj"));
  EXPECT_TRUE(dialog.ChangeList()->toPlainText().startsWith(QStringLiteral("Lectavo wersja 1.6.0")))
      << dialog.ChangeList()->toPlainText().toStdString();
  PopupShot(&dialog, "update_dialog_pl");
}

// ---- The selection reader ------------------------------------------------------------

class SelectionWindow : public ::testing::Test {
 protected:
  // Joins the selection reader and the clipboard monitor through one listener, so that the tests
  // can see which of the two gets a copy.
  SelectionWindow() {
    ctl::test::StagedPack();
    config_ = Config("<clipboardMonitor on=\"1\"/>");
    monitor_.SetConfig(config_.get());
    SelectionReaderHost host;
    // The selection is read from the member at the time of the call, so a test may set it after
    // the popup has been built. An empty optional means that the desktop has no selection, and the
    // popup then has to wait for a copy.
    host.primarySelection = [this]() -> std::optional<std::u16string> { return primary_; };
    host.stopIfSpeaking = [this] { return speaking_; };
    host.addTextToPanel = [this](const std::u16string& t, int flags) {
      calls_.push_back({t, flags});
      return 0;
    };
    // Collects the ids of the messages the user would be shown, so that no message box opens and
    // stops the test.
    host.inform = [this](int id) { told_.push_back(id); };
    reader_.SetHost(std::move(host));
    // The reader needs the monitor to pause it during a wait and to resume it afterwards.
    reader_.SetMonitor(&monitor_);
    listener_ = std::make_unique<QObject>();
    ListenToClipboard(&monitor_, &reader_, listener_.get());
    popup_ = std::make_unique<CSelReaderDlg>(&reader_);
    popup_->setAttribute(Qt::WA_DontShowOnScreen);
    popup_->show();
    QApplication::processEvents();
  }

 public:
  // The members are public because the cases of one test are plain functions that take a
  // SelectionWindow&; protected members could not be reached through a reference to the base
  // class. As in the other fixture, the popup and the listener are declared last so that they are
  // destroyed first.
  std::unique_ptr<XmlConfig> config_;
  CClipboardMonitorModel monitor_;
  CSelectionReaderModel reader_;
  std::optional<std::u16string> primary_;
  bool speaking_ = false;
  std::vector<PanelCall> calls_;
  std::vector<int> told_;
  std::unique_ptr<QObject> listener_;
  std::unique_ptr<CSelReaderDlg> popup_;
};

// Follows one wait from start to end: the click finds no selection, the monitor pauses and the
// popup grows; the copy ends the wait, goes to the panel, folds the popup and lets the monitor
// resume.
TEST_F(SelectionWindow, WithoutASelectionItWaitsForACopyThenReadsIt) {
  PopupShot(popup_.get(), "selection_reader");
  const int folded = popup_->height();
  EXPECT_EQ(folded, popup_->FoldedHeight());
  EXPECT_FALSE(popup_->CountdownBar()->isVisible());

  // `primary_` is still empty here, which is what sends the click into the wait.
  popup_->Button(kSelReadButton)->click();
  QApplication::processEvents();
  EXPECT_TRUE(reader_.IsWaiting());
  EXPECT_FALSE(monitor_.IsMonitoring()) << "the monitor pauses while the popup waits";
  EXPECT_EQ(popup_->height(), popup_->GrownHeight());
  EXPECT_GT(popup_->GrownHeight(), folded);
  EXPECT_TRUE(popup_->CancelButton()->isVisible());
  EXPECT_EQ(popup_->CountdownBar()->value(), kSelCountdownSeconds);
  // The bar and the cancel button lie inside the grown window, side by side.
  EXPECT_LE(popup_->CancelButton()->geometry().bottom(), popup_->height());
  EXPECT_LT(popup_->CountdownBar()->geometry().right(), popup_->CancelButton()->geometry().left());
  // The tick is called directly, so the test need not let a second pass.
  reader_.OnCountdownTick();
  EXPECT_EQ(popup_->CountdownBar()->value(), kSelCountdownSeconds - 1);
  PopupShot(popup_.get(), "selection_reader_waiting");

  // The text arrives with the flag of the button that started the wait: Read gives
  // kPanelStopAndRead.
  Copy(QStringLiteral("Tekst zaznaczony w innym programie."));
  EXPECT_EQ(calls_, (std::vector<PanelCall>{{u"Tekst zaznaczony w innym programie.", kPanelStopAndRead}}));
  EXPECT_FALSE(reader_.IsWaiting());
  EXPECT_EQ(popup_->height(), folded);
  EXPECT_TRUE(monitor_.IsMonitoring()) << "the monitor resumes";
  EXPECT_TRUE(monitor_.History().empty()) << "the copy meant for the popup is not the monitor's";
  // The button keeps its reading picture after the wait is over, until the speech has started and
  // finished.
  EXPECT_EQ(reader_.ReadButtonImage(), kSelPngReading);
  PopupShot(popup_.get(), "selection_reader_reading");
  // Reading began and ended: the read button is itself again.
  reader_.OnReadingStarted();
  reader_.OnSpeechFinished();
  EXPECT_EQ(reader_.ReadButtonImage(), kSelPngRead);
}

// Three ways out of a wait with nothing to read. In each the popup folds, the monitor resumes and
// the panel gets nothing; the user is told something only when the time runs out.
TEST_F(SelectionWindow, TheWaitEndsByTimeOrCancelAndTheMonitorResumes) {
  struct Case {
    const char* name;
    std::function<void(SelectionWindow&)> end;
    std::vector<int> told;
  } cases[] = {
      {"five seconds without a copy",
       [](SelectionWindow& t) {
         // As many ticks as the countdown has seconds: the last one brings it to zero and ends the
         // wait.
         for (int i = 0; i < kSelCountdownSeconds; ++i) t.reader_.OnCountdownTick();
       },
       {kStrSelNothingCopied}},
      {"the cancel button", [](SelectionWindow& t) { t.popup_->CancelButton()->click(); }, {}},
      {"a copy without text", [](SelectionWindow&) { Copy(QString()); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the records of the case before are emptied first.
    told_.clear();
    calls_.clear();
    popup_->Button(kSelAddButton)->click();
    ASSERT_TRUE(reader_.IsWaiting());
    c.end(*this);
    QApplication::processEvents();
    EXPECT_FALSE(reader_.IsWaiting());
    EXPECT_EQ(popup_->height(), popup_->FoldedHeight());
    EXPECT_TRUE(monitor_.IsMonitoring());
    EXPECT_EQ(told_, c.told);
    EXPECT_TRUE(calls_.empty());
  }
}

// With a selection present there is no wait at all: the click alone produces the call, with the
// flag that belongs to this button, and the popup never grows.
TEST_F(SelectionWindow, TheDesktopsSelectionIsHandedOverAtOnce) {
  primary_ = u"Selected with the mouse.";
  popup_->Button(kSelReadPanelButton)->click();
  EXPECT_EQ(calls_, (std::vector<PanelCall>{{u"Selected with the mouse.", kPanelReadFromStart}}));
  EXPECT_FALSE(reader_.IsWaiting());
  EXPECT_EQ(popup_->height(), popup_->FoldedHeight());
}

// ---- The update dialog --------------------------------------------------------------

class UpdateWindow : public ::testing::Test {
 protected:
  // Runs once for all tests of the suite, so they share one server and its certificate. The client
  // is told to accept the server's CA file; without it the HTTPS connection to a local certificate
  // would be refused.
  static void SetUpTestSuite() {
    folder_ = new plat::test::ScratchFolder();
    server_ = new plat::test::LocalHttpsServer(folder_->path() + "/server");
    SetHttpCaFile(server_->CaFile());
    // The literal is split because a hex escape takes in every hex digit after it, and E is one.
    // The setup is 4 + 300000 = 300004 bytes long.
    setup_ = std::string(
                 "\x7f"
                 "ELF") +
             std::string(300000, 'u');
    server_->Put("/files/setup.bin", setup_);
  }
  // Taken down in reverse: the client forgets the CA file first, then the server goes, and the
  // folder that holds its files goes last.
  static void TearDownTestSuite() {
    SetHttpCaFile("");
    delete server_;
    delete folder_;
  }
  UpdateWindow() { ctl::test::StagedPack(); }

  // A reply offering 1.6.0 from `path` with `size` announced.
  void Offer(UpdateJob& job, const std::string& path, long long size, const std::string& go = "") {
    // The older version comes first in the reply and has no address; the newer one carries the
    // address and size under test. `go` is added after the versions, for a reply that also urges
    // the update.
    const std::string reply =
        "<?xml version=\"1.0\"?><u><KALEMO_HOME>"
        "<v ver=\"1.5.2\" size=\"10\" url=\"\"><CHANGELOG>Faster start-up.\nFixed reading of long "
        "tables.</CHANGELOG></v>"
        "<v ver=\"1.6.0\" size=\"" +
        std::to_string(size) + "\" url=\"" + server_->Url(path) +
        "\">"
        "<CHANGELOG>Word highlighting follows the voice more closely.\nA clipboard monitor with a history.\n"
        "Setups are checked before they are started.</CHANGELOG></v>" +
        go + "</KALEMO_HOME></u>";
    ASSERT_TRUE(job.ParseReply(reply));
  }
  // Lists what lies directly in this test's download folder; an empty result means that a failed
  // download has cleaned up after itself.
  std::vector<std::string> SetupFolders() {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(downloads_.path()))
      found.push_back(e.path().string());
    return found;
  }
  // Shows the dialog, presses download and waits for its end.
  int Download(CAutoupdateDialog& dialog, const std::function<void()>& meanwhile = {}) {
    // open() returns at once, unlike exec(), so the test can press buttons and run the events
    // itself. `meanwhile` runs after the click, while the download is under way. If the dialog
    // does not close in time the failure is recorded and the result is returned all the same.
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    dialog.open();
    QApplication::processEvents();
    dialog.DownloadButton()->click();
    if (meanwhile) meanwhile();
    EXPECT_TRUE(plat::test::SettleUntil([&] { return !dialog.isVisible(); }));
    return dialog.result();
  }

  // The server and the setup are shared by the suite, while `downloads_` is a member of each
  // fixture object, so every test starts with an empty folder.
  static plat::test::ScratchFolder* folder_;
  static plat::test::LocalHttpsServer* server_;
  static std::string setup_;
  plat::test::ScratchFolder downloads_;
};
plat::test::ScratchFolder* UpdateWindow::folder_ = nullptr;
plat::test::LocalHttpsServer* UpdateWindow::server_ = nullptr;
std::string UpdateWindow::setup_;

TEST_F(UpdateWindow, ShowsTheOfferAndDownloadsWithProgress) {
  UpdateJob job;
  // The address makes the server send the file slowly, which leaves time to look at the dialog
  // halfway through.
  Offer(job, "/trickle/60/files/setup.bin", (long long)setup_.size(),
        "<goUpdate on=\"1\" reason=\"security fix\"/>");
  CAutoupdateDialog dialog(&job, downloads_.path(), nullptr);
  dialog.setAttribute(Qt::WA_DontShowOnScreen);
  dialog.open();
  QApplication::processEvents();
  EXPECT_TRUE(dialog.ChangeList()->toPlainText().startsWith(QStringLiteral("Lectavo version 1.6.0\n")));
  EXPECT_TRUE(dialog.ChangeList()->toPlainText().contains(QStringLiteral("Lectavo version 1.5.2")));
  // The reason given in the reply is put in brackets after the version.
  EXPECT_EQ(dialog.Model().OfferedText(), u"1.6.0 (security fix)");
  EXPECT_FALSE(dialog.ProgressBar()->isVisible());
  EXPECT_FALSE(dialog.CancelButton()->isVisible());
  PopupShot(&dialog, "update_dialog");

  // No events are run between the click and the checks, so the buttons must be switched within the
  // click itself.
  dialog.DownloadButton()->click();
  EXPECT_FALSE(dialog.DownloadButton()->isVisible());
  EXPECT_FALSE(dialog.LaterButton()->isVisible());
  EXPECT_TRUE(dialog.CancelButton()->isVisible());
  // Waits for a download that has got some way, so that the label and the picture show real
  // progress.
  ASSERT_TRUE(plat::test::SettleUntil([&] { return dialog.ProgressBar()->value() >= 300; }));
  EXPECT_TRUE(dialog.ProgressLabel()->text().startsWith(QStringLiteral("Downloading: ")));
  // 300004 bytes divided by 1024 is 292.97, and the label shows it rounded down.
  EXPECT_TRUE(dialog.ProgressLabel()->text().contains(QStringLiteral("of 292 KB")));
  PopupShot(&dialog, "update_dialog_downloading");
  ASSERT_TRUE(plat::test::SettleUntil([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), kUpdateDialogDownloaded);
  // The file must be the served one byte for byte, not merely of the same length.
  EXPECT_EQ(plat::test::ReadFileBytes(job.SetupPath()), setup_);
}

// Each case must end the dialog with its own result and leave the folder empty. The second one
// announces 300003 bytes while the server sends 300004, so even a complete transfer fails.
// Cancelling counts as "later", not as a failure.
TEST_F(UpdateWindow, FailedAndCancelledDownloadsEndTheDialogAndLeaveNothing) {
  struct Case {
    const char* name;
    std::string path;
    long long size;
    bool cancel;
    int end;
  } cases[] = {
      {"the connection ends halfway", "/truncated/files/setup.bin", (long long)setup_.size(), false,
       kUpdateDialogFailed},
      {"a size other than announced", "/files/setup.bin", (long long)setup_.size() - 1, false,
       kUpdateDialogFailed},
      {"no address for the version", "", 0, false, kUpdateDialogFailed},
      {"cancelled while bytes arrive slowly", "/trickle/200/files/setup.bin", 0, true, kUpdateDialogLater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateJob job;
    Offer(job, c.path, c.size);
    // Parsing a second reply replaces the offer made above, whose entry still had an address made
    // from the empty path.
    if (c.path.empty()) {
      // The offered entry has no address at all.
      ASSERT_TRUE(job.ParseReply("<u><KALEMO_HOME><v ver=\"1.6.0\" size=\"5\"/></KALEMO_HOME></u>"));
    }
    CAutoupdateDialog dialog(&job, downloads_.path(), nullptr);
    const int end = Download(dialog, [&] {
      if (!c.cancel) return;
      // Waits for the first bytes, so that a running download is cancelled and not one that has
      // yet to start. The counter is atomic because it may be read while the download is writing
      // it.
      ASSERT_TRUE(plat::test::SettleUntil([&] { return job.downloaded.load() > 0; }));
      if (std::string(c.name).find("cancelled") != std::string::npos)
        PopupShot(&dialog, "update_dialog_unknown_size");
      dialog.CancelButton()->click();
    });
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(SetupFolders(), std::vector<std::string>{}) << "nothing is left to be started";
  }
}

namespace {

// The covered pixels of a picture's glyph, on a common grid: a picture
// drawn with the same strokes covers nearly the same cells at any size.
std::vector<bool> Coverage(const QImage& picture, const QRect& glyph) {
  // Shrinks the glyph to 12 x 12 cells and returns 144 flags, row by row. The proportions are not
  // kept, so glyphs of different sizes can be compared cell by cell. A cell counts as covered when
  // its alpha is above 64 of 255, about a quarter, which leaves out faint edges.
  constexpr int kGrid = 12;
  const QImage small = picture.copy(glyph)
                           .scaled(kGrid, kGrid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32);
  std::vector<bool> cells;
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) cells.push_back(qAlpha(small.pixel(x, y)) > 64);
  return cells;
}

// The share of the covered cells both pictures cover (1 = the same glyph).
double Overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  // Example: if one glyph covers 40 cells, the other 50, and 30 are common, then 60 are covered by
  // either and the result is 30 / 60 = 0.5. Two empty glyphs give 1, which avoids dividing by
  // zero. Both vectors must have the same length, as those from Coverage() do.
  int both = 0, either = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either ? double(both) / either : 1.0;
}

}  // namespace

// Each of the popup's buttons shows a picture of its own, and "Read panel"
// does not wear the main window's "To file" picture (it reads, it writes no
// file).
TEST_F(SelectionWindow, EachButtonShowsItsOwnPictureAndNoneIsTheToFilePicture) {
  // 516 is 12 x 43, so the cell compared with is the thirteenth of the strip.
  constexpr int kButtonsStrip = 246, kToFileX = 516, kCell = 43;
  CPngResource strip;
  ASSERT_TRUE(strip.Load(kButtonsStrip));
  // The bar's glyphs are drawn in the upper 22 x 22 pixels of their cell.
  const std::vector<bool> toFile = Coverage(strip.image(), QRect(kToFileX + 10, 5, 23, 23));
  // The cell must end inside the strip: 516 + 43 = 559 may equal the width but not pass it. A copy
  // from beyond the edge would be transparent, and the comparisons below would then pass without
  // comparing anything.
  ASSERT_LT(kToFileX + kCell, strip.image().width() + 1);
  std::vector<std::vector<bool>> shown;
  for (int id : {kSelReadButton, kSelAddButton, kSelReadPanelButton}) {
    const CToolButton* button = popup_->Button(id);
    ASSERT_TRUE(button && button->m_pImage) << id;
    const QImage& picture = *button->m_pImage;
    // Takes the leftmost square of the button's picture, as wide as the picture is high.
    shown.push_back(Coverage(picture, QRect(0, 0, picture.height(), picture.height())));
    EXPECT_LT(Overlap(shown.back(), toFile), 0.6) << "button " << id << " shows the \"To file\" picture";
  }
  // Compares each pair once: 0 with 1, 0 with 2, and 1 with 2. The limit is looser than the one
  // for the "To file" picture, so related drawings pass and near copies do not.
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_LT(Overlap(shown[i], shown[j]), 0.9) << "buttons " << i << " and " << j << " look alike";
}
