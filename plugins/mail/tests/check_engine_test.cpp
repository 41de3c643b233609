// The check scheduler and new-mail detection against Dovecot, with the
// schedule's clock in the test's hands: the first check records what waits,
// new mail is announced once, deleted and arriving messages, the count
// threshold, accounts that are not checked, the error popup on every 4th
// failure or at once when the user asked, the slot rotation, a stalling
// server, the remembered ids kept when a listing fails, and a quit that
// ends a check in progress at once.
#include "plugins/mail/check_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "mail_fixture.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "plugins/mail/notifications.h"
#include "scripted_peer.h"

namespace postolan {
namespace {

using test::ScriptedPeer;

constexpr uint32_t kMinute = 60000;

// The schedule's clock, driven by the test: a wait with a time-out returns at
// once with the time moved on by the time-out, unless the event is set or a
// scripted action falls due first (the time then moves to the action, which
// runs, and the wait reports whether it set the event).
class ScriptedClock : public ScheduleClock {
 public:
  uint32_t NowMs() override { return now_; }
  bool Wait(CheckEvent& event, uint32_t ms) override {
    waits.push_back(ms);
    if (event.Wait(0)) return true;
    if (!actions_.empty() && (ms == kInfinite || actions_.front().first <= now_ + ms)) {
      now_ = std::max(now_, actions_.front().first);
      auto action = std::move(actions_.front().second);
      actions_.pop_front();
      action();
      return event.Wait(0);
    }
    if (ms == kInfinite) {
      ADD_FAILURE() << "an endless wait with nothing left to happen";
      return true;
    }
    now_ += ms;
    return false;
  }
  // Runs `action` at `at` (actions in time order).
  void At(uint32_t at, std::function<void()> action) { actions_.emplace_back(at, std::move(action)); }
  std::vector<uint32_t> waits;

 private:
  uint32_t now_ = 1000;
  std::deque<std::pair<uint32_t, std::function<void()>>> actions_;
};

struct Shown {
  uint32_t at;
  std::string title;
};

class Engine : public test::MailServerTest {
 protected:
  void SetUp() override {
    MailServerTest::SetUp();
    Server().AddUser("ala", "tajne");
    engine_.SetClock(&clock_);
    // Servers that answer are waited for until only a hang keeps them away;
    // a test of a server that does not sets short time-outs itself.
    engine_.SetTimeouts({plat::test::kEventDeadlineMs, plat::test::kEventDeadlineMs});
    engine_.SetNotify([this](int code) {
      // The end of a check-all the user asked for is no check of its own.
      if (code == kNotifyUserCheckOver)
        overAt_.push_back(clock_.NowMs());
      else
        checks_.push_back({clock_.NowMs(), plat::U16ToUtf8(engine_.Report().account.accountName)});
      notifier_.Handle(code, engine_.Report(), engine_.InformAboutErrors());
      if (onNotify_) onNotify_();
    });
  }
  MailAccount Account(const char16_t* name, int port, const char16_t* password = u"tajne") {
    MailAccount a;
    a.accountID = engine_.TakeAccountId();
    a.accountName = name;
    a.serverName = u"127.0.0.1";
    a.login = u"ala";
    a.password = password;
    a.port = port;
    return a;
  }
  void Run(std::vector<MailAccount> accounts, int32_t period = 1) {
    MailSettings s;
    s.periodOfReadingMails = period;
    s.accounts = std::move(accounts);
    s.lastAccountID = engine_.LastAccountId();
    engine_.SetSettings(std::move(s));
    engine_.RunCheckSchedule();
  }
  void QuitAt(uint32_t at) {
    clock_.At(at, [this] { engine_.Request(kCheckFlagQuit); });
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (const Shown& s : shown_) out.push_back(s.title);
    return out;
  }

  ScriptedClock clock_;
  CheckEngine engine_;
  std::function<void()> onNotify_;
  std::vector<Shown> shown_;
  std::vector<Shown> checks_;  // successful and failed checks that reached the notification, with the account
  std::vector<uint32_t> overAt_;  // when check-alls the user asked for ended
  MailNotifier notifier_{[this](const std::u16string& markup) {
    const std::string text = plat::U16ToUtf8(markup);
    const size_t title = text.find("<TITLE text=\"") + 13;
    shown_.push_back({clock_.NowMs(), text.substr(title, text.find('"', title) - title)});
  }};
  std::vector<std::string> closed_;  // the names of the popups the notifier took away
  const bool closerSet_ = [this] {
    notifier_.SetCloser([this](const std::u16string& name) { closed_.push_back(plat::U16ToUtf8(name)); });
    return true;
  }();
};

TEST_F(Engine, NewMailIsAnnouncedOnceWithItsPolishSenderAndSubject) {
  Server().Deliver("ala", "old1", test::PolishMessage("old", "old1"));
  Server().Deliver("ala", "old2", test::PolishMessage("old", "old2"));
  clock_.At(30000,
            [this] { Server().Deliver("ala", "new1", test::PolishMessage(test::kPolishSubjectB, "new1")); });
  clock_.At(90000, [this] {
    Server().Remove("ala", "old1");
    Server().Deliver("ala", "new2", test::PolishMessage("=?iso-8859-2?q?drugi_=B3=F3d=BC?=", "new2"));
  });
  QuitAt(200000);
  Run({Account(u"Praca", Server().PlainPort())});
  EXPECT_EQ(Titles(), (std::vector<std::string>{
                          std::string("You have a new email from ") + test::kPolishSender + ": " +
                              test::kPolishSubjectText,
                          std::string("You have a new email from ") + test::kPolishSender + ": drugi łódź"}))
      << "nothing at the first check, each new message once, the deleted one never";
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].at, 1000 + kMinute) << "found at the next slot";
  EXPECT_EQ(shown_[1].at, 1000 + 2 * kMinute);
  const std::vector<MailAccount> accounts = engine_.Accounts();
  EXPECT_FALSE(accounts[0].first);
  EXPECT_TRUE(accounts[0].previousConnOK);
  EXPECT_EQ(accounts[0].errorNr, kMailOk);
  EXPECT_EQ(engine_.Settings().seenUidls.size(), 3u) << "the ids the server lists now";
}

TEST_F(Engine, FromTheThresholdOnOnlyTheCountIsAnnounced) {
  clock_.At(30000, [this] {
    for (const char* id : {"a", "b", "c"}) Server().Deliver("ala", id, test::PolishMessage("x", id));
  });
  clock_.At(90000, [this] {
    for (const char* id : {"d", "e"}) Server().Deliver("ala", id, test::PolishMessage("y", id));
  });
  QuitAt(150000);
  Run({Account(u"Dom", Server().PlainPort())});
  ASSERT_EQ(Titles().size(), 3u);
  EXPECT_EQ(Titles()[0], "You have 3 new emails");
  EXPECT_EQ(Titles()[1].rfind("You have a new email from", 0), 0u) << "two below the threshold: one each";
  EXPECT_EQ(Titles()[2].rfind("You have a new email from", 0), 0u);
  // Dovecot counts the TOP commands of each session: none for the three.
  // Its log line of a session comes when that session's process has ended,
  // which may be after the check has gone on.
  std::string log;
  EXPECT_TRUE(plat::test::Until([&] {
    log = Server().Log();
    return log.find("top=0/0, retr=0/0, del=0/3") != std::string::npos &&
           log.find("top=2/") != std::string::npos;
  })) << log;
}

TEST_F(Engine, AnAccountThatIsNotCheckedStillTakesItsTurn) {
  Server().AddUser("ola", "tajne");
  MailAccount off = Account(u"Wyłączone", Server().PlainPort());
  off.read = false;
  MailAccount on = Account(u"Włączone", Server().PlainPort());
  on.login = u"ola";
  QuitAt(1000 + 2 * kMinute + 10);
  Run({off, on});
  std::vector<std::string> names;
  for (const Shown& c : checks_) names.push_back(c.title);
  EXPECT_EQ(names, (std::vector<std::string>{"Włączone", "Włączone", "Włączone"}))
      << "the first pass, then one turn each per slot of 30 s, the unchecked one silent";
  EXPECT_EQ(clock_.waits[0], kMinute / 2) << "the period spread over two accounts";
  EXPECT_EQ(engine_.Accounts()[0].nrOfError, 0);
}

TEST_F(Engine, FailuresAreReportedEveryFourthTimeOrAtOnceWhenTheUserAsked) {
  clock_.At(1000 + 4 * kMinute + 10, [this] { engine_.Request(kCheckFlagCheckAll); });
  QuitAt(1000 + 4 * kMinute + 20);
  Run({Account(u"Zła", Server().PlainPort(), u"wrong")});
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].at, 1000 + 3 * kMinute)
      << "the first pass and two slots fail quietly, the 4th is shown";
  EXPECT_EQ(shown_[0].title, "An error has occurred in the following account: Zła. ");
  EXPECT_EQ(shown_[1].at, 1000 + 4 * kMinute + 10) << "the 6th failure, asked for by the user";
  const MailAccount a = engine_.Accounts()[0];
  EXPECT_EQ(a.errorNr, kMailLoginRefused);
  EXPECT_EQ(a.nrOfError, 6);
  EXPECT_FALSE(a.previousConnOK);
}

TEST_F(Engine, AStallingServerIsAConnectionFailureNotAHang) {
  ScriptedPeer silent({}, {});
  engine_.SetTimeouts({2000, 1000});
  clock_.At(2000, [this] { engine_.Request(kCheckFlagCheckAll); });
  QuitAt(3000);
  // Two checks of a 1 s read time-out, each ended by it: the run ends, and the
  // failure is the connection's.
  Run({Account(u"Cisza", silent.Port())});
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "An error has occurred in the following account: Cisza. ");
  EXPECT_EQ(engine_.Accounts()[0].errorNr, kMailConnectFailed);
}

TEST_F(Engine, AServerThatTricklesItsGreetingCannotStarveTheOtherAccounts) {
  // A greeting of one byte every 30 ms: each read sees data long before the
  // read time-out, yet the whole greeting would take 45 s. The check of that
  // account ends at its deadline of 10 s, and the healthy account on Dovecot
  // is checked as always (within the same deadline, however busy the
  // machine).
  std::vector<std::string> bytes;
  for (char c : std::string(1500, 'x')) bytes.emplace_back(1, c);
  ScriptedPeer trickling(ScriptedPeer::Step{bytes}, {}, 2);
  Server().Deliver("ala", "w1", test::PolishMessage("x", "w1"));
  engine_.SetTimeouts({plat::test::kEventDeadlineMs, plat::test::kEventDeadlineMs, 10000});
  clock_.At(2000, [this] { engine_.Request(kCheckFlagCheckAll); });
  QuitAt(3000);
  // Two checks of the slow account, each ended by its deadline (a connection
  // failure), where a whole greeting would have been read as one.
  Run({Account(u"Kropla", trickling.Port()), Account(u"Zdrowe", Server().PlainPort())});
  const std::vector<MailAccount> after = engine_.Accounts();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].errorNr, kMailConnectFailed);
  EXPECT_EQ(after[1].errorNr, kMailOk);
  std::vector<std::string> healthyChecks;
  for (const Shown& c : checks_)
    if (c.title == "Zdrowe") healthyChecks.push_back(c.title);
  EXPECT_EQ(healthyChecks.size(), 2u) << "the first check and the one the user asked for";
  EXPECT_EQ(engine_.Settings().seenUidls.count(after[1].accountID), 1u);
}

TEST_F(Engine, AFailedListingKeepsTheIdsAlreadySeen) {
  const ScriptedPeer::Step ok{{"+OK\r\n"}};
  const std::vector<ScriptedPeer::Step> listing = {ok,
                                                   ok,
                                                   {{"+OK\r\n1 10\r\n2 20\r\n.\r\n"}},
                                                   {{"+OK 1 id-1\r\n"}},
                                                   {{"+OK 2 id-2\r\n"}},
                                                   {{"+OK bye\r\n"}}};
  ScriptedPeer peer(std::vector<ScriptedPeer::Session>{
      {ok, listing}, {ok, {ok, ok, {{"-ERR not now\r\n"}}}}, {ok, listing}});
  MailAccount a = Account(u"Lista", peer.Port());
  QuitAt(1000 + 2 * kMinute + 10);
  Run({a});
  EXPECT_TRUE(shown_.empty()) << "after the failed listing the same two messages are not new";
  EXPECT_EQ(engine_.Accounts()[0].errorNr, kMailOk);
  EXPECT_EQ(engine_.Settings().seenUidls, (SeenUidlMap{{a.accountID, u"id-1"}, {a.accountID, u"id-2"}}));
}

// Two new messages, below the threshold of three, so each one's header block
// is fetched; the server cuts one of them off. What was not read whole is no
// message's sender and subject: the new mail is announced by its count.
struct CutHeaders {
  const char* what;
  std::vector<ScriptedPeer::Step> tops;  // the replies from the first TOP on
};
void PrintTo(const CutHeaders& c, std::ostream* out) { *out << c.what; }

class HostileHeadersCutOff : public Engine, public ::testing::WithParamInterface<CutHeaders> {};

TEST_P(HostileHeadersCutOff, TheNewMailIsAnnouncedByItsCountAndTheCheckFails) {
  const ScriptedPeer::Step ok{{"+OK\r\n"}};
  const std::vector<ScriptedPeer::Step> first = {
      ok, ok, {{"+OK\r\n1 10\r\n.\r\n"}}, {{"+OK 1 id-1\r\n"}}, {{"+OK bye\r\n"}}};
  std::vector<ScriptedPeer::Step> later = {ok,
                                           ok,
                                           {{"+OK\r\n1 10\r\n2 20\r\n3 30\r\n.\r\n"}},
                                           {{"+OK 1 id-1\r\n"}},
                                           {{"+OK 2 id-2\r\n"}},
                                           {{"+OK 3 id-3\r\n"}}};
  later.insert(later.end(), GetParam().tops.begin(), GetParam().tops.end());
  ScriptedPeer peer(std::vector<ScriptedPeer::Session>{{ok, first}, {ok, later}});
  QuitAt(1000 + kMinute + 10);
  Run({Account(u"Urwane", peer.Port())});
  EXPECT_EQ(Titles(), (std::vector<std::string>{"You have 2 new emails"}));
  EXPECT_EQ(engine_.Accounts()[0].errorNr, kMailServerError) << "the check failed";
}

const ScriptedPeer::Step kWholeHeader{{"+OK\r\nFrom: Ola <ola@x>\r\nSubject: Whole\r\n\r\n.\r\n"}};

INSTANTIATE_TEST_SUITE_P(Server, HostileHeadersCutOff,
                         ::testing::Values(CutHeaders{"closes in the middle of the first",
                                                      {{{"+OK\r\nFrom: Ola <ola@x>\r\nSubj"}, true}}},
                                           CutHeaders{"refuses the second",
                                                      {kWholeHeader, {{"-ERR gone\r\n"}}, {{"+OK bye\r\n"}}}},
                                           CutHeaders{"closes before the second",
                                                      {kWholeHeader, {{}, true}}}),
                         [](const ::testing::TestParamInfo<CutHeaders>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             if (*p != ' ') name += *p;
                           return name;
                         });

TEST_F(Engine, ChangedAccountsDropTheIdsOfDeletedOnesAndRecordNewOnesAtOnce) {
  Server().Deliver("ala", "w1", test::PolishMessage("x", "w1"));
  Server().AddUser("ola", "tajne");
  Server().Deliver("ola", "w2", test::PolishMessage("y", "w2"));
  const MailAccount first = Account(u"Pierwsze", Server().PlainPort());
  MailAccount second = Account(u"Drugie", Server().PlainPort());
  second.login = u"ola";
  clock_.At(5000, [&, this] {
    engine_.ReplaceAccounts({second});
    engine_.Request(kCheckFlagAccountsChanged);
  });
  QuitAt(6000);
  Run({first});
  const SeenUidlMap seen = engine_.Settings().seenUidls;
  EXPECT_EQ(seen.count(first.accountID), 0u) << "the deleted account's ids are forgotten";
  EXPECT_EQ(seen.count(second.accountID), 1u) << "the new account's waiting mail recorded at once";
  EXPECT_TRUE(shown_.empty()) << "and not announced";
  ASSERT_EQ(checks_.size(), 2u);
  EXPECT_EQ(checks_[1].at, 5000u);
}

TEST_F(Engine, ACheckAskedForWhileTheFirstPassRunsIsNotLost) {
  Server().AddUser("ola", "tajne");
  MailAccount second = Account(u"Drugie", Server().PlainPort());
  second.login = u"ola";
  // Ctrl+M while the first account's first check reports.
  onNotify_ = [this] {
    if (checks_.size() == 1) engine_.Request(kCheckFlagCheckAll);
  };
  QuitAt(5000);
  Run({Account(u"Pierwsze", Server().PlainPort()), second});
  // The second account's first check already answers the user; then every
  // account is checked once more in a pass of its own.
  EXPECT_EQ(Titles(), (std::vector<std::string>(3, "There aren&apos;t any new emails in your account")));
  ASSERT_EQ(checks_.size(), 4u);
  EXPECT_EQ(checks_[3].at, 1000u) << "at once, not at the next slot";
  // The user's check ends once, after its last result: its "checking" popup
  // goes then.
  EXPECT_EQ(overAt_, std::vector<uint32_t>{1000u});
  EXPECT_EQ(closed_, std::vector<std::string>{"check"});
}

TEST_F(Engine, WithoutAccountsTheWorkerWaitsForAnEvent) {
  clock_.At(777777, [this] { engine_.Request(kCheckFlagQuit); });
  Run({});
  EXPECT_EQ(clock_.waits, (std::vector<uint32_t>{kInfinite}));
}

// A worker on the real clock, stopped while a check waits on a server that
// never answers: it ends at once, and the interrupted check is no failure.
TEST(EngineWorker, QuitEndsACheckInProgressAtOnce) {
  ScriptedPeer silent({}, {});
  CheckEngine engine;
  engine.SetTimeouts({30000, 30000});
  MailSettings s;
  MailAccount a;
  a.serverName = u"127.0.0.1";
  a.port = silent.Port();
  s.accounts = {a};
  engine.SetSettings(s);
  std::thread worker([&] { engine.RunCheckSchedule(); });
  // The quit comes once the check is under way: the server has taken its
  // connection and never greets.
  EXPECT_TRUE(plat::test::Until([&] { return silent.Accepted() == 1; }));
  engine.RequestQuit();
  worker.join();
  // A quit that waited for the time-outs would have ended the check as a
  // failed connection: it was interrupted, which is no failure.
  const MailAccount after = engine.Accounts()[0];
  EXPECT_EQ(after.nrOfError, 0);
  EXPECT_EQ(after.errorNr, kMailOk);
}

}  // namespace
}  // namespace postolan

namespace postolan {
namespace {

std::vector<std::u16string> Ids(size_t from, size_t count) {
  std::vector<std::u16string> ids;
  for (size_t i = from; i < from + count; ++i) ids.push_back(u"uid-" + plat::Utf8ToU16(std::to_string(i)));
  return ids;
}

TEST(UidlMatching, NewAndGoneIdsAreFound) {
  const std::vector<std::u16string> known = {u"a", u"b", u"c"}, listed = {u"b", u"d", u"a", u"e"};
  const UidlMatch m = MatchUidls(known, listed);
  EXPECT_EQ(m.fresh, (std::vector<int>{2, 4}));
  ASSERT_EQ(m.gone.size(), 1u);
  EXPECT_EQ(*m.gone[0], u"c");
  EXPECT_TRUE(MatchUidls(known, known).fresh.empty());
  EXPECT_EQ(MatchUidls({}, listed).fresh.size(), 4u);
}

TEST(UidlMatching, TheCostGrowsInProportionToTheMailbox) {
  // A mailbox of a hundred thousand messages took a minute of processor
  // time per check when every id was searched for in a list.
  // From 2,500 to 40,000 ids: sixteen times the mailbox, where a search of
  // a list costs 256 times, so that a busy machine cannot blur the two. The
  // large set leaves the processor's caches: beside fifteen other tests on
  // eight cores it took 0.07-0.1 s, so a fifth of a second is allowed over
  // the proportion; the search of a list takes seconds there.
  // The match's count of its work and its processor time.
  plat::test::ExpectLinearWork(
      "matching the ids of a mailbox", 2500,
      [](size_t n) {
        // Three quarters of the mailbox were there before; a quarter of it is gone.
        const std::vector<std::u16string> known = Ids(0, n), listed = Ids(n / 4, n);
        plat::test::MeasuredWork work;
        work.seconds = plat::test::ThreadCpuSeconds([&] {
          const UidlMatch m = MatchUidls(known, listed);
          EXPECT_EQ(m.fresh.size(), n / 4);
          EXPECT_EQ(m.gone.size(), n / 4);
          work.count = m.steps;
        });
        return work;
      },
      0.2, 16);
}

}  // namespace
}  // namespace postolan
