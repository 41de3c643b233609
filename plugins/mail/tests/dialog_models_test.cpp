// The dialogs' behaviour without their windows: the account dialog's
// defaults, connection kinds and the check of its fields; the import list
// (each importer's accounts in reverse, unchecked ones left out); and the
// settings dialog's copy of the accounts with their status and colour,
// duplicates, add, edit (a new id starts the account over), delete, the
// period's check and OK.
#include "plugins/mail/dialog_models.h"

#include <gtest/gtest.h>

#include "platform/testing/utf8.h"
#include "platform/text.h"
#include "plugins/mail/check_engine.h"
#include "plugins/mail/mail_texts.h"

namespace postolan {
namespace {

using plat::test::U8;

// SelectKind rewrites the port only while Default is on, and turning Default on again restores the
// port of the current kind. Plain connections use 110, SSL and TLS both 995, so a typed 2110
// survives a change of kind but not the return of Default.
TEST(AccountDialog, KindsSetTheDefaultPortWhileDefaultIsOn) {
  AccountDialogModel m;
  EXPECT_EQ(m.Fields().connType, kConnSsl);
  EXPECT_TRUE(m.Fields().defaultPort);
  EXPECT_EQ(U8(m.Fields().port), "995");
  EXPECT_EQ(U8(m.Fields().count), "3");
  EXPECT_FALSE(m.PortEditable());
  m.SelectKind(kConnPlain);
  EXPECT_EQ(U8(m.Fields().port), "110");
  m.SetDefaultPort(false);
  EXPECT_TRUE(m.PortEditable());
  EXPECT_EQ(U8(m.Fields().port), "110") << "turning Default off keeps the port";
  m.Fields().port = u"2110";
  m.SelectKind(kConnTls);
  EXPECT_EQ(U8(m.Fields().port), "2110") << "without Default the port stays";
  m.SetDefaultPort(true);
  EXPECT_EQ(U8(m.Fields().port), "995");

  // FillFrom must carry the Default setting over as well as the port, so that a later change of
  // kind in an edited account follows the same rule.
  MailAccount edited;
  edited.connType = kConnTls;
  edited.port = 995;
  edited.useDefaultPort = true;
  AccountDialogModel e;
  e.FillFrom(edited, kLangPolish);
  EXPECT_EQ(U8(e.Caption()), "Edycja konta");
  e.SelectKind(kConnSsl);
  EXPECT_EQ(U8(e.Fields().port), "995");
}

// FirstEmptyField is more than a query: when the count is empty it reports that field and also
// writes 3 into it. The same call repeated therefore finds nothing empty, and the user can simply
// press OK again.
TEST(AccountDialog, OkNamesTheFirstEmptyFieldAndFillsAnEmptyCount) {
  AccountDialogModel m;
  AccountFields& f = m.Fields();
  f.name = u"Praca";
  f.user = u"jan";
  f.server = u"pop.example.pl";
  // The count is not reported here because a new dialog starts with 3 in it.
  EXPECT_EQ(m.FirstEmptyField(), kFieldPassword);
  f.password = u"x";
  f.count.clear();
  EXPECT_EQ(m.FirstEmptyField(), kFieldCount);
  EXPECT_EQ(U8(f.count), "3");
  EXPECT_EQ(m.FirstEmptyField(), std::nullopt);
  MailAccount r;
  // ReadBack turns the text fields into numbers, so port "995" and count "3" arrive as integers.
  // It is called after FirstEmptyField has found nothing missing.
  m.ReadBack(r);
  EXPECT_EQ(r.connType, kConnSsl);
  EXPECT_EQ(r.port, 995);
  EXPECT_EQ(r.nrOfCommonMessages, 3);
  EXPECT_TRUE(r.first);
}

TEST(ImportDialog, ListsEachImportersAccountsInReverseAndKeepsTheCheckedOnes) {
  ImportDialogModel m(kLangEnglish);
  std::vector<MailAccount> tb(3);
  const char16_t* names[] = {u"A", u"B", u"C"};
  for (int i = 0; i < 3; ++i) {
    tb[size_t(i)].accountName = names[i];
    tb[size_t(i)].mailAppID = kAppThunderbird;
  }
  // The second argument marks a mail program that cannot run on this system, which gets a note of
  // its own; the third is the number of accounts found.
  m.NoteSource(kAppOutlookExpress, true, 0);
  m.NoteSource(kAppThunderbird, false, 3);
  m.AddImportedAccounts(tb);
  // The order is that of the real dialog: notes and accounts go in first, then Open makes the rows
  // from them.
  m.Open();
  const std::vector<ImportDialogModel::Row> rows = m.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(U8(rows[0].name) + U8(rows[1].name) + U8(rows[2].name), "CBA");
  EXPECT_EQ(U8(rows[0].client), "Mozilla Thunderbird");
  // Imported accounts carry kMailImported, which the settings dialog later shows as a request for
  // the password.
  EXPECT_EQ(m.Candidates()[0].errorNr, kMailImported);
  EXPECT_NE(U8(m.Notes()).find("Mozilla Thunderbird: 3"), std::string::npos) << U8(m.Notes());
  EXPECT_NE(U8(m.Notes()).find("Outlook Express and Outlook do not run on this system"), std::string::npos);
  m.SetChecked(0, false);
  m.SetChecked(2, false);
  // Until Accept the check marks change nothing in the candidates; Accept then removes the
  // unchecked ones. With rows C, B, A and the outer two unchecked, B remains.
  m.Accept();
  ASSERT_EQ(m.Candidates().size(), 1u);
  EXPECT_EQ(U8(m.Candidates()[0].accountName), "B");

  // When no source has an account, the notes are one sentence saying so instead of a line for the
  // program.
  ImportDialogModel none(kLangPolish);
  none.NoteSource(kAppWindowsMail, false, 0);
  EXPECT_EQ(U8(none.Notes()), "Nie znaleziono żadnego konta w programach pocztowych tego komputera.");
}

// Four accounts around the rules for status and duplicates. The second and third are copies of the
// first, with the same server and user, and escape the duplicate check by their names. Failure
// counts 3 and 4 lie on either side of the point where an error starts to show.
class SettingsDialog : public testing::Test {
 protected:
  SettingsDialog() : model_(engine_, kLangEnglish) {
    MailSettings s;
    s.periodOfReadingMails = 15;
    s.informAboutErrorInPopup = false;
    s.lastAccountID = 10;
    MailAccount ok;
    ok.accountID = 1;
    ok.accountName = u"Praca";
    ok.serverName = u"pop.a.pl";
    ok.previousConnOK = true;
    ok.errorNr = kMailConnectFailed;
    ok.nrOfError = 3;
    ok.first = false;
    MailAccount off = ok;
    off.accountID = 2;
    off.accountName = u"Wyłączone";
    off.read = false;
    MailAccount failing = ok;
    failing.accountID = 3;
    failing.accountName = u"Zepsute";
    failing.nrOfError = 4;
    MailAccount twin = ok;  // the same name, server and user as the first
    twin.accountID = 4;
    s.accounts = {ok, off, failing, twin};
    engine_.SetSettings(s);
  }
  // Declared before model_, which is constructed from it and goes on using it, so the engine is
  // also destroyed last.
  CheckEngine engine_;
  SettingsDialogModel model_;
};

TEST_F(SettingsDialog, OpensOnACopyWithStatusColourAndNoDuplicates) {
  MailAccount imported;
  imported.accountID = 5;
  imported.accountName = u"Nowe";
  imported.errorNr = kMailImported;
  // Has to come before Open, which builds the working copy and appends the pending accounts to it.
  model_.SetPendingImported({imported});
  model_.Open();
  EXPECT_EQ(model_.Period(), 15);
  EXPECT_FALSE(model_.InformAboutErrors());
  const auto& rows = model_.Rows();
  ASSERT_EQ(rows.size(), 4u) << "the twin is dropped, the imported account appended";
  EXPECT_EQ(U8(rows[0].status), "OK") << "three failures after a good login still show OK";
  EXPECT_EQ(rows[0].colour, kColourBlack);
  EXPECT_FALSE(rows[1].checked);
  // The fixture set this flag to false, so it is Open that turns it on for an account that is not
  // being read.
  EXPECT_TRUE(model_.Working()[1].first) << "re-enabling it later announces nothing old";
  EXPECT_EQ(U8(rows[2].status), "Connection failed");
  EXPECT_EQ(rows[2].colour, kColourRed) << "from the fourth failure on";
  EXPECT_EQ(U8(rows[3].status), "Enter password");
  EXPECT_EQ(rows[3].colour, kColourRed);
  EXPECT_EQ(engine_.Accounts().size(), 4u) << "nothing reaches the engine before OK";
}

TEST_F(SettingsDialog, EditGivesANewIdAndStartsTheAccountOver) {
  model_.Open();
  std::optional<AccountDialogModel> dialog = model_.BeginEdit(0);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(model_.BeginEdit(9)) << "no row, no dialog";
  dialog->Fields().password = u"nowe";
  model_.ApplyEdit(0, *dialog);
  const MailAccount& a = model_.Working()[0];
  // The new id comes from the engine's counter, which the fixture set to 10; taking it moves the
  // counter to 11 at once, before OK.
  EXPECT_EQ(a.accountID, 10);
  EXPECT_EQ(engine_.LastAccountId(), 11);
  EXPECT_TRUE(a.first) << "the mail waiting under the new id is recorded, not announced";
  EXPECT_EQ(U8(a.password), "nowe");
  EXPECT_EQ(a.errorNr, kMailConnectFailed) << "check results stay";

  AccountDialogModel added;
  added.Fields().name = u"Dodane";
  model_.Add(added);
  EXPECT_EQ(model_.Working().back().errorNr, kMailNotChecked);
  // An account not yet checked shows a single blank as its status, not an empty string.
  EXPECT_EQ(U8(model_.Rows().back().status), " ");
  EXPECT_EQ(model_.Rows().back().colour, kColourBlack);
  // Open dropped the twin and left three rows, Add made four, and this brings them back to three.
  model_.Delete(1);
  EXPECT_EQ(model_.Working().size(), 3u);
}

TEST_F(SettingsDialog, OkChecksThePeriodAndHandsEverythingToTheEngine) {
  model_.Open();
  struct Case {
    const char16_t* typed;
    bool accepted;
    int32_t period;
  };
  // The cases run in turn on one model. Refused input does not keep the earlier period but sets
  // 10, and characters other than digits are skipped, so 12x5 becomes 125. The 70000 case must
  // stay last, since the check after Apply expects it.
  const Case cases[] = {{u"", false, 10},
                        {u"0", false, 10},
                        {u"1", true, 1},
                        {u"12x5", true, 125},
                        {u"999999", true, kMaxPeriodMinutes},
                        {u"70000", true, 70000}};
  for (const Case& c : cases) {
    EXPECT_EQ(model_.AcceptPeriod(c.typed), c.accepted) << U8(c.typed);
    EXPECT_EQ(model_.Period(), c.period) << U8(c.typed);
  }
  // Row 1 is the account the fixture switched off.
  model_.OnCheckChanged(1, true);
  model_.SetInformAboutErrors(true);
  model_.Apply();
  // Cut to 16 bits, 70000 would become 4464.
  EXPECT_EQ(engine_.Period(), 70000) << "not cut to 16 bits";
  EXPECT_TRUE(engine_.InformAboutErrors());
  // Apply replaces the engine's list, so the twin that Open dropped is now gone there too.
  ASSERT_EQ(engine_.Accounts().size(), 3u);
  EXPECT_TRUE(engine_.Accounts()[1].read);
}

// The engine's list changes behind the open dialog. OnTimer copies the error and the failure count
// into the working accounts, yet leaves the name alone, so results arriving from a check cannot
// undo what the user is editing.
TEST_F(SettingsDialog, TheTimerBringsCheckResultsIn) {
  model_.Open();
  // This list still has four accounts while the dialog has three. Index 2 means the same account
  // in both because the dropped twin was the last.
  std::vector<MailAccount> fresh = engine_.Accounts();
  fresh[2].errorNr = kMailOk;
  fresh[2].nrOfError = 0;
  fresh[2].accountName = u"changed elsewhere";
  engine_.ReplaceAccounts(fresh);
  model_.OnTimer();
  EXPECT_EQ(U8(model_.Rows()[2].status), "OK");
  EXPECT_EQ(model_.Rows()[2].colour, kColourBlack);
  EXPECT_EQ(U8(model_.Rows()[2].name), "Zepsute") << "only the check results are taken";
}

}  // namespace
}  // namespace postolan
