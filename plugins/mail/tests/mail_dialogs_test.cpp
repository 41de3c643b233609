// The plug-in's windows, offscreen: the settings, account, import and About
// dialogs in English, Polish and Romanian, what their controls do, and a
// picture of each window and state in build/shots/mail/.
#include "plugins/mail/mail_dialogs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <filesystem>

#include "platform/testing/offscreen_qt.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "plugins/mail/check_engine.h"
#include "plugins/mail/notifications.h"
#include "reader/controls/ctl_message.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/prompter.h"
#include "reader/core/testing/language.h"
#include "reader/core/testing/recording_prompter.h"

namespace postolan {
namespace {

namespace fs = std::filesystem;
using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;
using plat::test::Settle;
using plat::test::WriteFileBytes;
using reader::test::RecordingPrompter;

// Drives the plug-in's windows through their real widgets, without showing them on a screen. This
// global environment prepares Qt and the languages before the first test runs; GoogleTest owns and
// deletes it. A test fills a model, builds a dialog on it, passes the dialog to Open, works its
// controls by id and then checks both widgets and model. The model is declared before its dialog
// and so outlives it. The runAccount hook takes the place of the nested account dialog and a
// RecordingPrompter answers message boxes, so no test waits for a user.
[[maybe_unused]] testing::Environment* const kQt = testing::AddGlobalTestEnvironment(
    new reader::test::LanguageQtEnvironment("postolan_window_tests", LECTAVO_STAGE_LANG));

// The pictures are for looking at: the only check is that saving worked. ASSERT_TRUE returns from
// Shot alone, so after a failed picture the calling test goes on.
void Shot(QWidget* w, const std::string& name) {
  ASSERT_TRUE(plat::test::SaveShot(w, LECTAVO_SHOTS_DIR, name)) << name;
}

// The attribute has to be set before show(), or the window would appear on a real display. The
// window is shown and not executed, so the call returns and the test can click controls and read
// result() itself. Settle comes last, so that sizes and positions are read after show() has taken
// effect.
void Open(QWidget* w) {
  w->setAttribute(Qt::WA_DontShowOnScreen);
  if (auto* d = dynamic_cast<CDialogBase*>(w)) d->EnsureInitialized();
  w->show();
  Settle();
}

// Finds a control by id and checks its class. A missing id and a control of another class both
// give null, and the failure names the id. It uses EXPECT because the ASSERT macros cannot be used
// in a function that returns a value.
template <class T>
T* Ctl(QWidget* parent, int id) {
  T* w = dynamic_cast<T*>(ctl::FindCtl(parent, id));
  EXPECT_TRUE(w) << "control " << id;
  return w;
}

// For a missing button it returns a text with the id in it, so the caller's comparison fails and
// shows which button was not there.
std::string Text(QWidget* parent, int id) {
  if (auto* b = dynamic_cast<QAbstractButton*>(ctl::FindCtl(parent, id))) return b->text().toStdString();
  return "<no button " + std::to_string(id) + ">";
}

// A settings dialog, opened, over an engine of its own that holds `settings`.
class SettingsWindow {
 public:
  // The order matters: the engine must hold the settings before the model is built on it, and the
  // model must exist before the dialog.
  SettingsWindow(const MailSettings& settings, uint16_t language) {
    engine_.SetSettings(settings);
    model_ = std::make_unique<SettingsDialogModel>(engine_, language);
    dialog_ = std::make_unique<CConfigDialog>(*model_, language);
    Open(dialog_.get());
  }
  SettingsDialogModel& Model() { return *model_; }
  CConfigDialog& Dialog() { return *dialog_; }

 private:
  // Members are destroyed in reverse order, dialog first and engine last, so none outlives what it
  // was built on. The two pointers let the constructor fill the engine before the model and the
  // dialog are made.
  CheckEngine engine_;
  std::unique_ptr<SettingsDialogModel> model_;
  std::unique_ptr<CConfigDialog> dialog_;
};

// One account for each look a row can have: in order, failing, and imported but not completed.
// Many tests below count on these positions: row 0 is black, row 1 red with a status, row 2 red
// and unticked.
MailSettings ThreeAccounts() {
  MailSettings s;
  s.periodOfReadingMails = 10;
  MailAccount ok;
  ok.accountID = 1;
  ok.accountName = u"Praca";
  ok.serverName = u"pop.praca.pl";
  ok.previousConnOK = true;
  ok.first = false;
  // A copy of the good account, so previousConnOK stays true: the row's red colour has to come
  // from the error fields.
  MailAccount failing = ok;
  failing.accountID = 2;
  failing.accountName = u"Stare konto";
  failing.serverName = u"pop.stare.pl";
  failing.errorNr = kMailLoginRefused;
  failing.nrOfError = 5;
  // Starts from a fresh MailAccount, so it has no login and no password; the editing test types
  // them in. With read false its box is unticked.
  MailAccount imported;
  imported.accountID = 3;
  imported.accountName = u"Łódź domowe";
  imported.serverName = u"pop.lodz.pl";
  imported.errorNr = kMailImported;
  imported.read = false;
  s.accounts = {ok, failing, imported};
  // One past the highest id in use. The next account that is added or edited is expected to get
  // exactly this id.
  s.lastAccountID = 4;
  return s;
}

// The same three accounts are shown in each language, so a difference between the rounds can only
// come from the language.
TEST(MailWindows, TheSettingsDialogInEachLanguage) {
  struct Case {
    uint16_t language;
    const char* shot;
    const char* caption;
    const char* add;
    const char* about;
    const char* unit;
    const char* status;
  };
  const Case cases[] = {{kLangEnglish, "settings_en", "Postolan - Settings", "&Add...", "About", "minutes",
                         "Invalid user name or password"},
                        {kLangPolish, "settings_pl", "Postolan - Konfiguracja", "&Dodaj...", "O &wtyczce",
                         "min", "Nieprawidłowa nazwa użytkownika lub hasło"},
                        {kLangRomanian, "settings_ro", "Postolan - Configurare", "&Adaugă...",
                         "D&espre plug-in", "minute", "Nume de utilizator sau parolă incorecte"}};
  for (const Case& c : cases) {
    SettingsWindow window(ThreeAccounts(), c.language);
    CConfigDialog& dlg = window.Dialog();
    EXPECT_EQ(dlg.windowTitle().toStdString(), c.caption);
    EXPECT_EQ(Text(&dlg, ids::kAdd), c.add);
    EXPECT_EQ(Text(&dlg, ids::kAbout), c.about);
    // The period's unit is shown right of its field.
    const QRect period(dlg.PeriodEdit()->mapTo(&dlg, QPoint(0, 0)), dlg.PeriodEdit()->size());
    bool unitShown = false;
    // The unit's label is looked up by its text among all labels of the dialog, and hidden ones do
    // not count.
    for (QLabel* label : dlg.findChildren<QLabel*>())
      if (label->text().toStdString() == c.unit && label->isVisible()) {
        // Label and field may have different parents, so both are mapped to the dialog's
        // coordinates. The label passes if it starts at or beyond the field's right edge and
        // shares some height with it; the two need not be aligned exactly.
        const QPoint at = label->mapTo(&dlg, QPoint(0, 0));
        unitShown =
            at.x() >= period.right() && at.y() < period.bottom() && at.y() + label->height() > period.top();
      }
    EXPECT_TRUE(unitShown) << "no \"" << c.unit << "\" beside the period";
    QTreeWidget* list = dlg.List();
    // ASSERT and not EXPECT, because topLevelItem gives null for a row that does not exist and the
    // lines below use the items at once.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Column 0 holds the tick, 1 the account name, 2 the server and 3 the status.
    EXPECT_EQ(list->topLevelItem(1)->text(3).toStdString(), c.status);
    EXPECT_EQ(list->topLevelItem(1)->foreground(1).color(), QColor(255, 0, 0));
    EXPECT_EQ(list->topLevelItem(0)->foreground(1).color(), QColor(0, 0, 0));
    EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(dlg.PeriodEdit()->value(), 10);
    Shot(&dlg, c.shot);
  }
}

// One account for each check result the status column can show.
MailSettings EveryStatus() {
  MailSettings s;
  s.periodOfReadingMails = 10;
  // Counts on the codes running without gaps from kMailOk, which must be 0: the test takes the row
  // number as the code. Code 0 becomes row 0 with id 1, code 1 becomes row 1 with id 2, and so on.
  for (int code = kMailOk; code <= kMailImported; ++code) {
    MailAccount a;
    a.accountID = code + 1;
    a.accountName = u"Konto " + plat::U16(std::to_string(code));
    a.serverName = u"pop.example.pl";
    a.login = a.accountName;
    a.errorNr = code;
    a.nrOfError = code == kMailOk ? 0 : 5;
    a.previousConnOK = code == kMailOk;
    s.accounts.push_back(a);
  }
  // The highest id given above is kMailImported + 1, so the next free one is one more.
  s.lastAccountID = kMailImported + 2;
  return s;
}

// The status texts differ in length between languages, so the column has to fit the longest of
// each. It must do so without growing past the visible part of the list.
TEST(MailWindows, TheStatusColumnFitsEveryStatusOfEachLanguage) {
  const struct {
    uint16_t language;
    const char* shot;
  } languages[] = {{kLangEnglish, "settings_statuses_en"},
                   {kLangPolish, "settings_statuses_pl"},
                   {kLangRomanian, "settings_statuses_ro"}};
  for (const auto& l : languages) {
    SettingsWindow window(EveryStatus(), l.language);
    CConfigDialog& dlg = window.Dialog();
    QTreeWidget* list = dlg.List();
    ASSERT_EQ(list->topLevelItemCount(), kMailImported + 1);
    const QFontMetrics metrics(list->font());
    // What the list's own delegate asks for the column's widest cell.
    const int wanted = static_cast<QAbstractItemView*>(list)->sizeHintForColumn(3);
    // The base class cast is needed because QTreeView declares sizeHintForColumn protected; the
    // call is virtual, so the tree's own version still runs.
    EXPECT_GE(list->columnWidth(3), wanted) << l.shot;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      const QString status = list->topLevelItem(row)->text(3);
      EXPECT_EQ(status.toStdU16String(), LoadErrorText(row, l.language)) << l.shot << " row " << row;
      const QRect cell = list->visualRect(list->model()->index(row, 3));
      // Strictly wider than the text, because the delegate also needs room for its margins.
      EXPECT_GT(cell.width(), metrics.horizontalAdvance(status)) << l.shot << " " << status.toStdString();
      // visualRect is in viewport coordinates, so the cell's right edge can be compared with the
      // viewport's width. This keeps the column from passing the checks above simply by being very
      // wide.
      EXPECT_LE(cell.right(), list->viewport()->width()) << l.shot << ": the column runs out of sight";
    }
    Shot(&dlg, l.shot);
  }
}

// Follows one edit from the selected row through the account dialog into the working copy and back
// to the list.
TEST(MailWindows, EditingAnImportedAccountClearsItsStatusAndKeepsItsRowSelected) {
  SettingsWindow window(ThreeAccounts(), kLangEnglish);
  CConfigDialog& dlg = window.Dialog();
  SettingsDialogModel& model = window.Model();
  QTreeWidget* list = dlg.List();
  ASSERT_EQ(list->topLevelItem(2)->text(3).toStdString(), "Enter password");
  EXPECT_EQ(list->topLevelItem(2)->foreground(1).color(), QColor(255, 0, 0));
  // OnEdit works on the selected row, so the selection has to be made first.
  list->topLevelItem(2)->setSelected(true);
  std::string caption;
  // Takes the place of running the account dialog: OnEdit hands over the dialog it has prepared,
  // and the hook types into it as a user would. Returning true stands for OK, after which the new
  // texts are taken over. The caption is kept in a local, as the dialog belongs to OnEdit.
  dlg.runAccount = [&caption](CAddAccountDlg& account) {
    Open(&account);
    caption = account.windowTitle().toStdString();
    // The imported account lacks its user name and password.
    Ctl<QLineEdit>(&account, ids::kUser)->setText(QStringLiteral("ola"));
    Ctl<QLineEdit>(&account, ids::kPassword)->setText(QStringLiteral("tajne"));
    Ctl<QLineEdit>(&account, ids::kServer)->setText(QStringLiteral("pop3.lodz.pl"));
    Shot(&account, "account_editing_en");
    return true;
  };
  dlg.OnEdit();
  EXPECT_EQ(caption, "Edit account");
  ASSERT_EQ(list->topLevelItemCount(), 3);
  QTreeWidgetItem* edited = list->topLevelItem(2);
  EXPECT_EQ(edited->text(1).toStdString(), "Łódź domowe");
  EXPECT_EQ(edited->text(2).toStdString(), "pop3.lodz.pl");
  // A blank status is one space and not an empty string, so the comparison has to include it.
  EXPECT_EQ(edited->text(3).toStdString(), " ") << "not checked yet";
  EXPECT_EQ(edited->foreground(1).color(), QColor(0, 0, 0));
  EXPECT_TRUE(edited->isSelected());
  // The selection shows: the row's blank status cell is drawn in the
  // highlight colour, not the list's white.
  Settle();
  // Grabs the viewport and not the whole list, because visualRect below counts from the viewport's
  // corner.
  const QImage drawn = list->viewport()->grab().toImage();
  // (The picture has the screen's pixels: twice as many at 200 %.)
  const QPoint blank = list->visualRect(list->model()->index(2, 3)).center() * drawn.devicePixelRatio();
  EXPECT_NE(drawn.pixelColor(blank), list->palette().color(QPalette::Base));
  // The window is not the active one, so the selection is drawn with the palette's Inactive
  // highlight and not the Active one.
  EXPECT_EQ(drawn.pixelColor(blank), list->palette().color(QPalette::Inactive, QPalette::Highlight));
  EXPECT_EQ(model.Working()[2].password, u"tajne");
  // Editing does not keep the id: the account had 3 and now gets 4, the lastAccountID of
  // ThreeAccounts.
  EXPECT_EQ(model.Working()[2].accountID, 4) << "a new id";
  Shot(&dlg, "settings_edited_en");

  // Edit without a selected row opens nothing.
  list->clearSelection();
  // The hook only records that it was called, so the flag shows whether OnEdit got as far as
  // opening the dialog.
  bool opened = false;
  dlg.runAccount = [&opened](CAddAccountDlg&) { return opened = true; };
  dlg.OnEdit();
  EXPECT_FALSE(opened);
}

// One dialog goes through all the steps, so each step builds on the rows the one before it left: 3
// at first, 4 after adding, 3 after deleting.
TEST(MailWindows, TheSettingsDialogAddsDeletesAndChecksThePeriod) {
  SettingsWindow window(ThreeAccounts(), kLangEnglish);
  CConfigDialog& dlg = window.Dialog();
  SettingsDialogModel& model = window.Model();
  dlg.runAccount = [](CAddAccountDlg& account) {
    Open(&account);
    // The first element spells out std::pair, from which the element type of the list is deduced;
    // the others then need only braces.
    for (auto [id, text] : {std::pair{ids::kName, "Nowe"},
                            {ids::kUser, "ola"},
                            {ids::kPassword, "p"},
                            {ids::kServer, "pop.nowe.pl"}})
      Ctl<QLineEdit>(&account, id)->setText(QString::fromUtf8(text));
    Shot(&account, "account_filled_en");
    return true;
  };
  dlg.OnAdd();
  ASSERT_EQ(dlg.List()->topLevelItemCount(), 4);
  EXPECT_EQ(dlg.List()->topLevelItem(3)->text(2).toStdString(), "pop.nowe.pl");
  // The new account takes lastAccountID, 4, and goes to the end of the working copy.
  EXPECT_EQ(model.Working()[3].accountID, 4);
  Shot(&dlg, "settings_added_en");

  // Row 1 is "Stare konto". The refused delete must leave it selected, since the second OnDelete
  // runs without selecting anything again.
  dlg.List()->topLevelItem(1)->setSelected(true);
  {
    // Each prompter lives in a block of its own, so the answer No is over before the one that says
    // Yes is made.
    RecordingPrompter no(plat::IDNO);
    dlg.OnDelete();
    EXPECT_EQ(no.Texts(), (std::vector<std::string>{"Are you sure you want to delete this account ?"}));
    EXPECT_EQ(no.Captions(), (std::vector<std::string>{"Delete account"}));
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 4);
  }
  {
    RecordingPrompter yes(plat::IDYES);
    dlg.OnDelete();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 3);
  }

  // Zero is the refused case: the dialog warns, puts the field back to 10, the period it was
  // opened with, and does not close.
  dlg.PeriodEdit()->setValue(0);
  {
    RecordingPrompter prompts;
    Ctl<QPushButton>(&dlg, ids::kOk)->click();
    EXPECT_EQ(prompts.Texts(),
              (std::vector<std::string>{"Mail checking time interval must be longer than 5 !"}));
    EXPECT_EQ(dlg.PeriodEdit()->value(), 10);
    EXPECT_EQ(dlg.result(), 0) << "the dialog stays open";
  }
  // After the deletion row 1 is the imported account, the one that began with read false. The true
  // checked at the end can therefore only come from this tick.
  dlg.List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
  dlg.PeriodEdit()->setValue(3);
  // A second click on the same dialog: the refused attempt must not have left it unable to close.
  Ctl<QPushButton>(&dlg, ids::kOk)->click();
  EXPECT_EQ(dlg.result(), plat::IDOK);
  EXPECT_EQ(model.Period(), 3) << "any period from 1 on is taken";
  EXPECT_TRUE(model.Working()[1].read);
}

// Edit and Delete act on the selected account: they are off while none is
// selected (an empty list included) and after the selected one is deleted.
TEST(MailWindows, EditAndDeleteAreOnlyOnWhileAnAccountIsSelected) {
  // Returns the state of Edit first and Delete second, so that one comparison covers both buttons.
  auto enabled = [](CConfigDialog& dlg) {
    return std::pair{ctl::FindCtl(&dlg, ids::kEdit)->isEnabled(),
                     ctl::FindCtl(&dlg, ids::kDelete)->isEnabled()};
  };
  SettingsWindow empty(MailSettings{}, kLangEnglish);
  EXPECT_EQ(enabled(empty.Dialog()), std::pair(false, false));
  Shot(&empty.Dialog(), "settings_empty_en");

  SettingsWindow window(ThreeAccounts(), kLangEnglish);
  CConfigDialog& dlg = window.Dialog();
  // Cleared first, so the check does not depend on whether the dialog opens with a row selected.
  dlg.List()->clearSelection();
  EXPECT_EQ(enabled(dlg), std::pair(false, false));
  dlg.List()->topLevelItem(2)->setSelected(true);
  EXPECT_EQ(enabled(dlg), std::pair(true, true));
  // OnDelete asks before it deletes, so the answer has to be in place before the call.
  RecordingPrompter yes(plat::IDYES);
  dlg.OnDelete();
  ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
  EXPECT_EQ(enabled(dlg), std::pair(false, false)) << "the deleted account was the selected one";
}

// The port field follows the connection kind only while the default port is ticked: 995 for SSL,
// 110 for no encryption. Unticking the box opens the field but leaves the number as it was.
TEST(MailWindows, TheAccountDialogFollowsTheConnectionKindAndWantsEveryField) {
  AccountDialogModel model;
  CAddAccountDlg dlg(model, kLangEnglish);
  Open(&dlg);
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Add new account");
  EXPECT_TRUE(Ctl<QRadioButton>(&dlg, ids::kSsl)->isChecked());
  EXPECT_TRUE(Ctl<QCheckBox>(&dlg, ids::kDefaultPort)->isChecked());
  auto* port = Ctl<QLineEdit>(&dlg, ids::kPort);
  EXPECT_EQ(port->text().toStdString(), "995");
  EXPECT_FALSE(port->isEnabled());
  EXPECT_EQ(Ctl<QSpinBox>(&dlg, ids::kCount)->value(), 3);
  // click() sends the same clicked signal as a user's press; setChecked() would change the button
  // without it.
  Ctl<QRadioButton>(&dlg, ids::kNone)->click();
  EXPECT_EQ(port->text().toStdString(), "110");
  Ctl<QCheckBox>(&dlg, ids::kDefaultPort)->click();
  EXPECT_TRUE(port->isEnabled());
  EXPECT_EQ(port->text().toStdString(), "110");

  // Name, user and server are filled in and the password is left empty, so it is the only reason
  // OK can be refused.
  Ctl<QLineEdit>(&dlg, ids::kName)->setText(QStringLiteral("Praca"));
  Ctl<QLineEdit>(&dlg, ids::kUser)->setText(QStringLiteral("jan"));
  Ctl<QLineEdit>(&dlg, ids::kServer)->setText(QStringLiteral("pop.praca.pl"));
  RecordingPrompter prompts;
  Ctl<QPushButton>(&dlg, ids::kOk)->click();
  EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"Please fill out all fields !"}));
  EXPECT_EQ(prompts.Captions(), (std::vector<std::string>{"Postolan"}));
  // focusWidget() tells which child would have the focus even though the window is not active;
  // hasFocus() would need an active window.
  EXPECT_EQ(dlg.focusWidget(), ctl::FindCtl(&dlg, ids::kPassword));
  EXPECT_EQ(dlg.result(), 0);
  Shot(&dlg, "account_missing_password_en");
}

// The texts of a window's labels, in layout order.
std::vector<std::string> LabelTexts(QWidget* w) {
  std::vector<std::string> texts;
  // Labels without text are left out, which lets the import test compare the complete list of
  // texts.
  for (QLabel* l : w->findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts.push_back(l->text().toStdString());
  return texts;
}

// A new account opens on SSL, so the account to edit uses TLS: a checked TLS button can only come
// from FillFrom.
TEST(MailWindows, TheAccountDialogNamesItsPurposeAndKindInEachLanguage) {
  MailAccount tls;
  tls.accountName = u"Szyfrowane";
  tls.serverName = u"pop.example.pl";
  tls.login = u"ola";
  tls.password = u"x";
  tls.connType = kConnTls;
  tls.port = 995;
  const struct {
    uint16_t language;
    bool editing;  // of the account above, or a new one
    const char* shot;
    const char* caption;
    int checkedKind;
    const char *cancel, *server, *count;  // the Cancel button, two of the labels
  } cases[] = {
      {kLangEnglish, false, "account_new_en", "Add new account", ids::kSsl, "&Cancel",
       "POP Server address:", "Inform about new e-mails only when their number is larger than:"},
      {kLangEnglish, true, "account_edit_en", "Edit account", ids::kTls, "&Cancel",
       "POP Server address:", "Inform about new e-mails only when their number is larger than:"},
      {kLangPolish, false, "account_new_pl", "Dodaj konto", ids::kSsl, "&Anuluj",
       "Adres serwera POP:", "Informuj tylko o liczbie nowych wiadomości, jeżeli jest ich więcej niż:"},
      {kLangPolish, true, "account_edit_pl", "Edycja konta", ids::kTls, "&Anuluj",
       "Adres serwera POP:", "Informuj tylko o liczbie nowych wiadomości, jeżeli jest ich więcej niż:"},
      {kLangRomanian, false, "account_new_ro", "Adaugă cont nou", ids::kSsl, "&Anulare",
       "Adresa serverului POP:",
       "Informează despre numărul mesajelor noi primite doar dacă sunt mai multe de:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shot);
    AccountDialogModel model;
    // FillFrom is what makes this an edit: with it the caption changes and the fields hold the
    // account. Without it the model stays that of a new account, and the name must be empty.
    if (c.editing) model.FillFrom(tls, c.language);
    CAddAccountDlg dlg(model, c.language);
    Open(&dlg);
    EXPECT_EQ(dlg.windowTitle().toStdString(), c.caption);
    // Every text in the dialog's language: its Cancel button too.
    EXPECT_EQ(Text(&dlg, ids::kCancel), c.cancel);
    const std::vector<std::string> labels = LabelTexts(&dlg);
    // The dialog has more labels than the two in the table, so each is searched for and not
    // compared by position.
    EXPECT_NE(std::find(labels.begin(), labels.end(), c.server), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), c.count), labels.end());
    EXPECT_TRUE(Ctl<QRadioButton>(&dlg, c.checkedKind)->isChecked());
    EXPECT_EQ(Ctl<QLineEdit>(&dlg, ids::kName)->text().toStdString(), c.editing ? "Szyfrowane" : "");
    Shot(&dlg, c.shot);
  }
}

// An import that looked everywhere: nothing in the two registry stores, two
// Thunderbird accounts (the second one as given) and one of Windows Mail.
void FillImport(ImportDialogModel& model, const std::u16string& secondName,
                const std::u16string& secondEmail) {
  // Two accounts for Thunderbird and one for Windows Mail, to match the counts noted below.
  std::vector<MailAccount> tb(2), wm(1);
  tb[0].accountName = u"Jan Kowalski";
  tb[0].email = u"jan@example.pl";
  tb[1].accountName = secondName;
  tb[1].email = secondEmail;
  for (MailAccount& a : tb) a.mailAppID = kAppThunderbird;
  wm[0].accountName = u"Poczta Łódź";
  wm[0].email = u"ola@lodz.pl";
  wm[0].mailAppID = kAppWindowsMail;
  // The flag is true for the two clients that are looked for in the registry store. The counts are
  // typed in by hand and must agree with the lists added after them, 2 and 1, because the test
  // expects them in the dialog's summary.
  model.NoteSource(kAppOutlookExpress, true, 0);
  model.NoteSource(kAppOutlook, true, 0);
  model.NoteSource(kAppThunderbird, false, 2);
  model.NoteSource(kAppWindowsMail, false, 1);
  model.AddImportedAccounts(tb);
  model.AddImportedAccounts(wm);
  // Called once all sources and accounts are in the model, before a dialog is built on it.
  model.Open();
}

// Sources are noted with a count of zero and no account is added, so the dialog has to open with
// an empty list.
TEST(MailWindows, TheImportDialogWithNothingFound) {
  ImportDialogModel empty(kLangPolish);
  empty.NoteSource(kAppOutlookExpress, true, 0);
  empty.NoteSource(kAppThunderbird, false, 0);
  CImportAccDlg pl(empty, kLangPolish);
  Open(&pl);
  EXPECT_EQ(pl.windowTitle().toStdString(), "Importuj ustawienia");
  EXPECT_EQ(pl.List()->topLevelItemCount(), 0);
  Shot(&pl, "import_nothing_pl");
}

TEST(MailWindows, TheImportDialogListsTheCandidatesAndWhatWasLookedForInEachLanguage) {
  struct Case {
    uint16_t language;
    const char *shot, *caption, *import, *cancel, *client, *name, *windowsMail, *found, *registryOnly, *note;
    const char16_t *secondName, *secondEmail;
  };
  // The second account's name changes with the language, so that letters such as "Ș" and "Ț" also
  // go through the list and its width check.
  const Case cases[] = {
      {kLangEnglish, "import_en", "Import settings", "&Import", "&Cancel", "Mail client", "Name",
       "windows Mail", "Mozilla Thunderbird: 2, windows Mail: 1",
       "Outlook Express and Outlook do not run on this system: their accounts are looked for in the settings "
       "store only.",
       "NOTE! Enter passwords for your e-mail accounts in the settings window to enable all features of this "
       "plug-in",
       u"Praca", u"jan@praca.pl"},
      {kLangPolish, "import_pl", "Importuj ustawienia", "&Importuj", "&Anuluj", "Program pocztowy", "Nazwa",
       "Poczta systemu Windows", "Mozilla Thunderbird: 2, Poczta systemu Windows: 1",
       "Outlook Express i Outlook nie działają w tym systemie: ich konta są szukane tylko w magazynie "
       "ustawień.",
       "UWAGA! Aby móc w pełni korzystać z możliwości Postolan należy podać hasła do kont w oknie "
       "konfiguracji",
       u"Ștefan Țurcanu", u"stefan@exemplu.ro"},
      {kLangRomanian, "import_ro", "Importare setări", "&Importare", "&Anulare",
       "Program de poștă electronică", "Denumire", "Poșta sistemului Windows",
       "Mozilla Thunderbird: 2, Poșta sistemului Windows: 1",
       "Outlook Express și Outlook nu rulează pe acest sistem: conturile lor sunt căutate doar în depozitul "
       "de "
       "setări.",
       "ATENȚIE! Pentru a putea folosi din plin funcționalitățile pluginului trebuie introduse parolele "
       "conturilor de email în fereastra configurării",
       u"Ștefan Țurcanu", u"stefan@exemplu.ro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    ImportDialogModel model(c.language);
    FillImport(model, c.secondName, c.secondEmail);
    CImportAccDlg dlg(model, c.language);
    Open(&dlg);
    EXPECT_EQ(dlg.windowTitle().toStdString(), c.caption);
    EXPECT_EQ(Text(&dlg, ids::kOk), c.import);
    EXPECT_EQ(Text(&dlg, ids::kCancel), c.cancel);
    QTreeWidget* list = dlg.List();
    EXPECT_EQ(list->headerItem()->text(1).toStdString(), c.client);
    EXPECT_EQ(list->headerItem()->text(2).toStdString(), c.name);
    EXPECT_EQ(list->headerItem()->text(3).toStdString(), "E-mail");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    int windowsMailRows = 0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Checked);
      // Adds one for each matching row, so the test asks for exactly one Windows Mail row without
      // fixing its position.
      windowsMailRows += list->topLevelItem(i)->text(1).toStdString() == c.windowsMail;
    }
    EXPECT_EQ(windowsMailRows, 1);
    // Every heading and cell fits its column: nothing is cut to an ellipsis.
    const QFontMetrics items(list->font()), headings(list->header()->font());
    for (int column = 1; column <= 3; ++column) {
      // Eight pixels are held back as room around the text, so one that only just fits the section
      // counts as too wide.
      const int room = list->header()->sectionSize(column) - 8;
      EXPECT_LE(headings.horizontalAdvance(list->headerItem()->text(column)), room) << "heading " << column;
      for (int i = 0; i < 3; ++i)
        EXPECT_LE(items.horizontalAdvance(list->topLevelItem(i)->text(column)), room)
            << list->topLevelItem(i)->text(column).toStdString();
    }
    // The whole list is compared, so an extra label fails as well. Summary and registry remark
    // share one label, split by a line break, and clients with a count of zero are missing from
    // the summary.
    EXPECT_EQ(LabelTexts(&dlg),
              (std::vector<std::string>{std::string(c.found) + "\n" + c.registryOnly, c.note}));
    // The account added second is listed first, so rows do not follow the order of adding. Row 1,
    // unticked below, is "Jan Kowalski".
    EXPECT_EQ(list->topLevelItem(0)->text(2).toStdU16String(), c.secondName);
    // The unticked candidate is not imported.
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    Shot(&dlg, c.shot);
    Ctl<QPushButton>(&dlg, ids::kOk)->click();
    EXPECT_EQ(dlg.result(), plat::IDOK);
    // Accept is the step after the dialog has closed with IDOK. The candidates are read after it:
    // three less the unticked one leaves two, with the Windows Mail account last.
    model.Accept();
    ASSERT_EQ(model.Candidates().size(), 2u);
    EXPECT_EQ(model.Candidates()[1].accountName, u"Poczta Łódź");
  }
}

// Besides the texts this checks the layout, as a translation may need more room than the English
// text.
TEST(MailWindows, TheAboutBoxInEachLanguage) {
  const struct {
    uint16_t language;
    const char* shot;
    const char* title;
    const char* description;
  } cases[] = {
      {kLangEnglish, "about_en", "Postolan - About", "This plugin informs about new emails"},
      {kLangPolish, "about_pl", "Postolan - O wtyczce", "Wtyczka informuje o nowych wiadomościach e-mail"},
      {kLangRomanian, "about_ro", "Postolan - Despre", "Acest plugin anunță mesajele email noi"}};
  for (const auto& c : cases) {
    CMNAbout about(c.language);
    Open(&about);
    EXPECT_EQ(about.windowTitle().toStdString(), c.title) << "in the box's own language";
    // The description is looked for among all labels, because its place among them is not fixed.
    bool described = false;
    for (QLabel* label : about.findChildren<QLabel*>()) {
      described |= label->text().toStdString() == c.description;
      // Every text is shown whole within the box.
      const QRect area(label->mapTo(&about, QPoint(0, 0)), label->size());
      EXPECT_TRUE(about.rect().contains(area)) << label->text().toStdString();
      // Only unwrapped text labels are measured: a wrapped one may be narrower than its whole
      // text, and one with a picture is not sized by text.
      if (!label->wordWrap() && label->pixmap().isNull()) {
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString();
      }
    }
    EXPECT_TRUE(described) << c.description;
    Shot(&about, c.shot);
  }
}

// The link is opened by a separate program, which LECTAVO_URL_OPENER replaces with a script that
// records its argument.
TEST(MailWindows, TheAboutBoxOpensItsLinks) {
  ScratchFolder dir;
  const std::string opener = dir / "opener.sh";
  // The script writes to opened.tmp and then renames it, so "opened" appears only once it is
  // complete. Otherwise the wait below could end on a file that is still empty.
  WriteFileBytes(opener, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (dir / "opened.tmp") + "\" && mv \"" +
                             (dir / "opened.tmp") + "\" \"" + (dir / "opened") + "\"\n");
  // The script is started as a program, so it needs execute permission.
  chmod(opener.c_str(), 0755);
  plat::test::ScopedEnv env("LECTAVO_URL_OPENER", opener);
  CMNAbout about(kLangPolish);
  Open(&about);
  QWidget* link = ctl::FindCtl(&about, ids::kLinkOpenSsl);
  ASSERT_TRUE(link);
  // A point just inside the link's top left corner, given in the link's own coordinates.
  const QPointF at(3, 3);
  // The release alone is sent, with no press before it, and must be enough to open the link.
  QMouseEvent release(QEvent::MouseButtonRelease, at, link->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(link, &release);
  // The script runs in its own process, so its file may appear some time after the event returns.
  // If it never does, the comparison below fails.
  plat::test::Until([&] { return fs::exists(dir / "opened"); });
  EXPECT_EQ(ReadFileBytes(dir / "opened"), "https://www.openssl.org/");
}

TEST(MailWindows, ThePluginIconIsOurOwnPicture) {
  const QImage icon = QImage::fromData(QByteArray::fromStdString(MailIconPng()), "PNG");
  // Stops here if the picture did not decode, since the pixels below can only be read from a valid
  // image.
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "a transparent corner";
  EXPECT_GT(qAlpha(icon.pixel(12, 20)), 200) << "the envelope";
  // A larger icon is saved for looking at; nothing is checked on it.
  MailIcon(128).save(QString::fromStdString(std::string(LECTAVO_SHOTS_DIR) + "/icon.png"));
}

}  // namespace
}  // namespace postolan
