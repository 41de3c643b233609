// The popups of the mail monitor: which popups each notification asks for,
// their markup (well-formed whatever a subject or an account name holds),
// the texts by count and language, the click ids and the mail client a
// click starts (a real program named in the registry store).
#include "plugins/mail/notifications.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <chrono>
#include <thread>

#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "plugins/mail/mail_texts.h"

namespace postolan {
namespace {

using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

// One popup's lines as the host's popup reads them: element name and its
// attributes, in order.
struct Element {
  std::string name;
  // Keyed by name because the tests ask for attributes by name; the order of the elements is kept
  // by the vector that holds them.
  std::map<std::string, std::string> attributes;
};

// Turns the notifier's markup into a flat list. Malformed markup both fails the test and gives an
// empty list, so a caller that goes on to index the result must first assert its size.
std::vector<Element> Parse(const std::u16string& markup) {
  TiXmlDocument doc;
  // The markup is a row of sibling elements, and XML needs a single root, hence the wrapper.
  const std::string text = "<popupData>" + plat::U16ToUtf8(markup) + "</popupData>";
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  EXPECT_FALSE(doc.Error()) << text << "\n" << doc.ErrorDesc();
  std::vector<Element> out;
  // Leaves early because a failed parse may have no root element to walk.
  if (doc.Error()) return out;
  // Takes only the direct children of the wrapper.
  for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
    Element el{e->Value(), {}};
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
      el.attributes[a->Name()] = a->Value();
    out.push_back(el);
  }
  return out;
}

std::string Attr(const std::vector<Element>& popup, const std::string& element, const std::string& name) {
  for (const Element& e : popup)
    if (e.name == element && e.attributes.count(name)) return e.attributes.at(name);
  return "<none>";
}

// Gives each test a notifier with its own registry store in a scratch folder. Popups reach the
// tests in two ways: the Build methods return their markup, while Handle and ShowChecking pass it
// to the callback, which appends it to popups_. A test that goes through several notifications
// therefore clears popups_ between them.
class Notifier : public testing::Test {
 protected:
  // The callback keeps this and the notifier is given a pointer to registry_, so both have to live
  // as long as notifier_ does.
  Notifier()
      : registry_(dir_ / "registry"),
        notifier_([this](const std::u16string& markup) { popups_.push_back(markup); }, &registry_) {}

  // The name is set in the report and in its account, as both carry one. The count does not follow
  // from the blocks: Report(3) claims three messages and supplies no headers, which suits the
  // tests of the summary.
  NewMailReport Report(int32_t count, std::vector<std::string> blocks = {}) {
    NewMailReport r;
    r.accountName = u"Praca";
    r.account.accountName = u"Praca";
    r.count = count;
    r.headerBlocks = std::move(blocks);
    return r;
  }
  // A mail client: a script that writes its arguments to a file.
  std::string InstallClient(int32_t app) {
    // The script ends each argument with a bar, so the file shows where one argument stops and the
    // next begins, even when an argument contains blanks.
    const std::string script = dir_ / "client.sh";
    // Written aside and renamed, so the file appears whole.
    WriteFileBytes(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + (dir_ / "started.tmp") + "\" && mv \"" +
                               (dir_ / "started.tmp") + "\" \"" + (dir_ / "started") + "\"\n");
    // The file is started as a program and so needs the execute permission.
    chmod(script.c_str(), 0755);
    // Indexed by the application number, with an unused slot 0. Only the four clients named here
    // may be passed in.
    const char16_t* names[] = {nullptr, u"Outlook Express", u"Mozilla Thunderbird", u"Microsoft Outlook",
                               u"Windows Mail"};
    // The quotes keep the script's path, and later the expanded profile, in one piece. The
    // variable is stored unexpanded, so its value can be set after the client is installed.
    registry_.SetString(plat::RegRoot::LocalMachine,
                        std::u16string(u"SOFTWARE\\Clients\\Mail\\") + names[app] + u"\\shell\\open\\command",
                        u"", u"\"" + plat::Utf8ToU16(script) + u"\" -mail \"%POSTOLAN_TEST_PROFILE%\"");
    return script;
  }

  // Declared first so that the folder exists before registry_ uses its path, and is destroyed
  // after it.
  ScratchFolder dir_;
  plat::Registry registry_;
  // Stands before notifier_ so that the list the callback writes to outlives the notifier.
  std::vector<std::u16string> popups_;
  MailNotifier notifier_;
};

// The subject puts quotes, "&" and angle brackets inside an encoded word, so they appear only
// after decoding, just before the markup is built. The blank before "w" comes from the "_" of the
// second word.
const std::string kPolishBlock =
    "Return-Path: <x@y>\r\n"
    "From: =?ISO-8859-2?Q?=A3ukasz_=AF=F3=B3w?= <lukasz@example.pl>\r\n"
    "Subject: =?UTF-8?Q?Spotkanie_\"pilne\"_&_<wa=C5=BCne>?=\r\n"
    "\t=?UTF-8?Q?_w_=C5=81odzi?=\r\n"
    "\r\n.\r\n";

TEST_F(Notifier, ANewMessageIsAnnouncedWithItsDecodedSenderAndSubject) {
  NewMailReport report = Report(1, {kPolishBlock});
  // Index 0 picks the first header block; -1, used further down, asks for the summary instead.
  const std::vector<Element> p = Parse(notifier_.BuildNewMailPopup(0, report));
  ASSERT_EQ(p.size(), 3u) << "no client: no click line";
  EXPECT_EQ(p[0].name, "CAPTION");
  EXPECT_EQ(Attr(p, "CAPTION", "text"), "Account: Praca");
  const std::string text = "You have a new email from Łukasz Żółw: Spotkanie \"pilne\" & <ważne> w Łodzi";
  EXPECT_EQ(Attr(p, "TITLE", "text"), text);
  EXPECT_EQ(Attr(p, "READ_TEXT", "text"), text);
  EXPECT_EQ(Attr(p, "READ_TEXT", "replayButton"), "1");

  // Only the fixed wording changes with the language. The same report is built again, so building
  // a popup does not use the report up.
  notifier_.SetLanguage(kLangPolish);
  EXPECT_EQ(Attr(Parse(notifier_.BuildNewMailPopup(0, report)), "TITLE", "text"),
            "Masz nową wiadomość od Łukasz Żółw: Spotkanie \"pilne\" & <ważne> w Łodzi");
}

// The sender's name tries to close its attribute and open an EVENT element. Three elements in the
// result show that it stayed plain text.
TEST_F(Notifier, NamesAndSubjectsCannotBreakTheMarkup) {
  NewMailReport report = Report(1, {"From: \"Evil\\\" /><EVENT OnCloseId=\\\"7\" <e@x>\r\n"
                                    "Subject: a\"b'c<d>e&f\tg\r\n\r\n.\r\n"});
  report.accountName = u"Line\r\nbreak \"&\"";
  const std::vector<Element> p = Parse(notifier_.BuildNewMailPopup(0, report));
  ASSERT_EQ(p.size(), 3u) << "the sender's text made no element of its own";
  // CR and LF are replaced one for one, hence two blanks between "Line" and "break".
  EXPECT_EQ(Attr(p, "CAPTION", "text"), "Account: Line  break \"&\"") << "CR and LF become blanks";
  // Searched for within the title, as the sender's text comes before it. The tab between "f" and
  // "g" has become a blank.
  EXPECT_NE(Attr(p, "TITLE", "text").find("a\"b'c<d>e&f g"), std::string::npos);

  // With no From line and an empty Subject both inserted parts are empty, which leaves "from : ".
  const std::vector<Element> broken = Parse(notifier_.BuildNewMailPopup(0, Report(1, {"Subject:\r\n\r\n"})));
  EXPECT_EQ(Attr(broken, "TITLE", "text"), "You have a new email from : ")
      << "a short block still gives a popup";
  // The report has no blocks at all, so index 5 must be caught and not read.
  EXPECT_EQ(Parse(notifier_.BuildNewMailPopup(5, Report(1))).size(), 3u) << "a missing block too";
}

TEST_F(Notifier, TheSummaryPicksItsTextsByCount) {
  struct Case {
    int32_t count;
    const char* title;
    const char* spoken;
  };
  // The English wording is the same for 3 and 5, so these rows cannot tell the "few" texts from
  // the "many" ones. The Polish checks below do: 3 takes "nowe wiadomości" and 7 takes "nowych
  // wiadomości".
  const Case cases[] = {
      {0, "There aren't any new emails in your account", "There aren't any new emails in the Praca "},
      {1, "You have 1 new email", "There is 1 new email in the Praca mail box"},
      {3, "You have 3 new emails", "There are 3 new emails in the Praca mail box"},
      {5, "You have 5 new emails", "There are 5 new emails in the Praca mail box"},
  };
  for (const Case& c : cases) {
    const std::vector<Element> p = Parse(notifier_.BuildNewMailPopup(-1, Report(c.count)));
    EXPECT_EQ(Attr(p, "TITLE", "text"), c.title);
    EXPECT_EQ(Attr(p, "READ_TEXT", "text"), c.spoken);
  }
  notifier_.SetLanguage(kLangPolish);
  EXPECT_EQ(Attr(Parse(notifier_.BuildNewMailPopup(-1, Report(3))), "TITLE", "text"),
            "Masz 3 nowe wiadomości");
  EXPECT_EQ(Attr(Parse(notifier_.BuildNewMailPopup(-1, Report(7))), "TITLE", "text"),
            "Masz 7 nowych wiadomości");
}

TEST_F(Notifier, EachNotificationAsksForItsPopups) {
  // Scheduled, two blocks below the threshold of 3: one popup per message.
  NewMailReport r = Report(2, {kPolishBlock, kPolishBlock});
  // Handle empties the report it is given, so the test builds a new one before each case that
  // needs a count.
  notifier_.Handle(kNotifyScheduledDone, r, true);
  EXPECT_EQ(popups_.size(), 2u);
  EXPECT_TRUE(r.headerBlocks.empty());
  EXPECT_EQ(r.count, 0) << "the report is cleared";
  // Three messages at the threshold: their number only.
  popups_.clear();
  r = Report(3);
  notifier_.Handle(kNotifyScheduledDone, r, true);
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(Attr(Parse(popups_[0]), "TITLE", "text"), "You have 3 new emails");
  // Nothing new: silent when scheduled, said when the user asked.
  popups_.clear();
  r = Report(0);
  notifier_.Handle(kNotifyScheduledDone, r, true);
  EXPECT_TRUE(popups_.empty());
  // The scheduled check just handled this same report in silence, so the kind of notification
  // alone makes the difference.
  notifier_.Handle(kNotifyUserCheckDone, r, true);
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(Attr(Parse(popups_[0]), "TITLE", "text"), "There aren't any new emails in your account");
  // Errors only when the popups for them are wanted.
  popups_.clear();
  // The report handled above is used again: clearing drops the count and the blocks but keeps the
  // account's name, which the title below needs.
  r.account.errorNr = kMailLoginRefused;
  notifier_.Handle(kNotifyCheckError, r, false);
  EXPECT_TRUE(popups_.empty());
  // The call before it was told not to show errors and left the error number in place, so the same
  // report can now be shown.
  notifier_.Handle(kNotifyCheckError, r, true);
  ASSERT_EQ(popups_.size(), 1u);
  const std::vector<Element> e = Parse(popups_[0]);
  EXPECT_EQ(Attr(e, "CAPTION", "text"), "Error");
  EXPECT_EQ(Attr(e, "TITLE", "text"), "An error has occurred in the following account: Praca. ");
  EXPECT_EQ(Attr(e, "CONTENT", "text"), "Invalid user name or password ");
  EXPECT_EQ(Attr(e, "READ_TEXT", "text"),
            "An error has occurred in the following account: Praca.. Invalid user name or password ");
  // The checking popup, with accounts only.
  popups_.clear();
  notifier_.ShowChecking(false);
  EXPECT_TRUE(popups_.empty());
  notifier_.ShowChecking(true);
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(Attr(Parse(popups_[0]), "TITLE", "text"), "Checking ...");
  // Unlike the popup for new mail, this one offers no replay.
  EXPECT_EQ(Attr(Parse(popups_[0]), "READ_TEXT", "replayButton"), "<none>");
  // It is named, and the end of the user's check takes it away by that name.
  EXPECT_EQ(Attr(Parse(popups_[0]), "TAG", "name"), "check");
  std::vector<std::u16string> closed;
  // Set only now, so the notifications before this ran without a closer. The lambda refers to a
  // local of this test while notifier_ lives on, so nothing may close popups after the test body
  // ends.
  notifier_.SetCloser([&closed](const std::u16string& name) { closed.push_back(name); });
  notifier_.Handle(kNotifyUserCheckOver, r, true);
  EXPECT_EQ(closed, std::vector<std::u16string>{u"check"});
  EXPECT_EQ(popups_.size(), 1u) << "and shows nothing";
  // The import offer's click is event 99.
  EXPECT_EQ(Attr(Parse(notifier_.BuildImportPromptPopup()), "CONTENT", "OnClickId"), "99");
}

TEST_F(Notifier, AClickStartsTheAccountsMailClientUntilThePopupCloses) {
  // The client has to be in the store before a popup is built, since the click line is added only
  // when a command is found.
  InstallClient(kAppThunderbird);
  plat::test::ScopedEnv profile("POSTOLAN_TEST_PROFILE", "my profile");
  NewMailReport r = Report(1, {kPolishBlock});
  r.account.mailAppID = kAppThunderbird;
  const std::vector<Element> first = Parse(notifier_.BuildNewMailPopup(0, r));
  // Each popup takes two numbers, an even one for the click and the next odd one for the close.
  // The first popup here has 202 and 203, the second 204 and 205.
  EXPECT_EQ(Attr(first, "CONTENT", "OnClickId"), "202");
  EXPECT_EQ(Attr(first, "CONTENT", "text"), "Click here to start mail client");
  EXPECT_EQ(Attr(first, "EVENT", "OnCloseId"), "203");
  EXPECT_EQ(Attr(Parse(notifier_.BuildNewMailPopup(-1, r)), "CONTENT", "OnClickId"), "204");

  notifier_.OnPopupClick(202);
  // The client runs as a separate process, so its file appears some time after the click returns.
  plat::test::Until([&] { return std::filesystem::exists(dir_ / "started"); });
  EXPECT_EQ(ReadFileBytes(dir_ / "started"), "-mail|my profile|") << "variables expanded, quotes group";

  // Both popups are closed by their close ids, the later one first. The map then holds neither 202
  // nor 204, only an entry for 200.
  notifier_.OnPopupClosed(205);
  notifier_.OnPopupClosed(203);
  EXPECT_EQ(notifier_.PopupIds(), (std::map<int, int32_t>{{200, 0}}));
  // Removed so that finding the file again could only mean a second start.
  std::filesystem::remove(dir_ / "started");
  notifier_.OnPopupClick(202);
  // The time is the point here: a program started would have written its
  // file by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "started")) << "a closed popup's click starts nothing";

  r.account.mailAppID = kAppTheBat;
  EXPECT_EQ(Parse(notifier_.BuildNewMailPopup(-1, r)).size(), 3u) << "The Bat! has no command: no click line";
  // Outlook does have a row in InstallClient, but only Thunderbird was installed in this test.
  r.account.mailAppID = kAppOutlook;
  EXPECT_EQ(Parse(notifier_.BuildNewMailPopup(-1, r)).size(), 3u)
      << "a client not in the store: no click line";
}

// A quoted program runs to the closing quote and may contain blanks; an unquoted one ends at the
// first blank. The quotes and the separating blank are dropped, and the rest stays one string:
// "-compose x" is not split further.
TEST(MailClient, CommandsSplitIntoProgramAndParameters) {
  struct Case {
    const char16_t* command;
    const char16_t* program;
    const char16_t* parameters;
  };
  const Case cases[] = {{u"\"/opt/a b/mail\" -compose x", u"/opt/a b/mail", u"-compose x"},
                        {u"\"/opt/mail\"", u"/opt/mail", u""},
                        {u"/usr/bin/mail -x -y", u"/usr/bin/mail", u"-x -y"},
                        {u"/usr/bin/mail", u"/usr/bin/mail", u""}};
  for (const Case& c : cases) {
    std::u16string program, parameters;
    SplitCommandLine(c.command, &program, &parameters);
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(parameters, c.parameters);
  }
}

}  // namespace
}  // namespace postolan
