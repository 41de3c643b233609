// Imported Internet categories against a real HTTP(S) server on 127.0.0.1:
// the address split, the worker's fetch and its notice to the main thread,
// failures that keep the tasks, the pause between cyclic fetches, and a
// worker stopped while it waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "clock_test_support.h"
#include "platform/testing/local_https.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/timing.h"
#include "plugins/clock/category_update.h"
#include "plugins/clock/ical.h"
#include "plugins/clock/task_list.h"
#include "reader/sources/http.h"

using namespace chronotal;
using clocktest::U8;

namespace {

std::string Data(const std::string& name) {
  return plat::test::ReadFileBytes(std::string(CLOCK_TEST_DATA) + "/" + name);
}

// Collects the workers' notices, as the plug-in's main thread gets them.
class Notices {
 public:
  Notices() {
    SetCategoryNotifier([this](uint64_t serial) {
      std::lock_guard<std::mutex> hold(lock_);
      serials_.push_back(serial);
      changed_.notify_all();
    });
  }
  ~Notices() { SetCategoryNotifier({}); }
  // Waits until `n` notices came; false after `ms` (by default only when they
  // never come).
  bool WaitFor(size_t n, int ms = plat::test::kEventDeadlineMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return serials_.size() >= n; });
  }
  size_t count() {
    std::lock_guard<std::mutex> hold(lock_);
    return serials_.size();
  }
  uint64_t last() {
    std::lock_guard<std::mutex> hold(lock_);
    return serials_.back();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<uint64_t> serials_;
};

class CategoryUpdateTest : public ::testing::Test {
 protected:
  // A removed category waits for its worker as long as the test waits for
  // any event: a worker that ends is then never taken for one left running,
  // however busy the machine.
  CategoryUpdateTest() : server_(dir_ / "http", true), stopWait_(CategoryStopWait()) {
    server_.Put("/team.ics", Data("team.ics"));
    SetCategoryStopWait(plat::test::kEventDeadlineMs);
  }
  ~CategoryUpdateTest() override { SetCategoryStopWait(stopWait_); }

  std::unique_ptr<TaskCategory> Internet(const std::string& url, bool cyclic = false) {
    auto c = std::make_unique<TaskCategory>(u"net");
    c->imported = kInternetCategory;
    c->location = plat::Utf8ToU16(url);
    c->updateCyclic = cyclic;
    return c;
  }

  clocktest::ScopedZone zone_;
  plat::test::ScratchFolder dir_;
  plat::test::LocalHttpsServer server_;
  Notices notices_;
  const unsigned stopWait_;
};

TEST(CategoryAddressTest, AddressSplit) {
  struct Case {
    const char* location;
    bool ok;
    const char* host;
    const char* path;
  };
  const Case cases[] = {
      {"http://calendar.example/team.ics", true, "calendar.example", "/team.ics"},
      {"calendar.example/team.ics", true, "calendar.example", "/team.ics"},
      {"https://127.0.0.1:8443/a/b.ics?x=1", true, "127.0.0.1:8443", "/a/b.ics?x=1"},
      {"http://calendar.example", false, "", ""},
      {"http:///team.ics", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    TaskCategory category(u"c");
    category.location = plat::Utf8ToU16(c.location);
    EXPECT_EQ(c.ok, category.SplitUrl()) << c.location;
    EXPECT_EQ(c.host, U8(category.host)) << c.location;
    EXPECT_EQ(c.path, U8(category.path)) << c.location;
    EXPECT_EQ(c.ok ? kUpdateOk : kUpdateBadSource, category.lastError.load()) << c.location;
  }
}

TEST_F(CategoryUpdateTest, AFetchReachesTheMainThreadAndFillsTheCategory) {
  auto c = Internet(server_.Url("/team.ics"));
  EXPECT_TRUE(c->Update()) << "true before the fetch has happened";
  ASSERT_TRUE(notices_.WaitFor(1));
  EXPECT_EQ(c->serial(), notices_.last());
  EXPECT_EQ(kUpdateOk, c->lastError.load());
  EXPECT_EQ(0, c->ImportDownloaded());
  EXPECT_EQ(9u, c->datedTasks().size() + c->recurringTasks().size());
}

TEST_F(CategoryUpdateTest, FailuresKeepTheTasksAndStillNotify) {
  struct Case {
    std::string url;
    int error;
  };
  const Case cases[] = {
      {server_.Url("/missing.ics"), 404},
      {server_.Url("/status/500/x"), 500},
      {"http://127.0.0.1:1/team.ics", kHttpCannotConnect},
  };
  size_t seen = 0;
  for (const Case& k : cases) {
    auto c = Internet(k.url);
    Task kept;
    kept.text = u"kept";
    c->AddTask(kept);
    c->Update();
    ASSERT_TRUE(notices_.WaitFor(++seen)) << k.url;
    EXPECT_EQ(k.error, c->lastError.load()) << k.url;
    EXPECT_EQ(-1, c->ImportDownloaded());
    ASSERT_EQ(1u, c->datedTasks().size()) << k.url;
  }
  // Content the reader rejects keeps the tasks too.
  server_.Put("/notes.ics", "just notes");
  auto c = Internet(server_.Url("/notes.ics"));
  Task kept;
  c->AddTask(kept);
  c->Update();
  ASSERT_TRUE(notices_.WaitFor(++seen));
  EXPECT_EQ(-1, c->ImportDownloaded());
  EXPECT_EQ(kUpdateBadContent, c->lastError.load());
  EXPECT_EQ(1u, c->datedTasks().size());
}

TEST_F(CategoryUpdateTest, SecureAddressesAreVerified) {
  plat::test::ScratchFolder tls;
  plat::test::LocalHttpsServer secure(tls.path());
  secure.Put("/team.ics", Data("team.ics"));
  auto untrusted = Internet(secure.Url("/team.ics"));
  untrusted->Update();
  ASSERT_TRUE(notices_.WaitFor(1));
  EXPECT_EQ(kHttpSecureChannel, untrusted->lastError.load()) << "an unknown certificate is refused";
  SetHttpCaFile(secure.CaFile());
  auto trusted = Internet(secure.Url("/team.ics"));
  trusted->Update();
  ASSERT_TRUE(notices_.WaitFor(2));
  SetHttpCaFile("");
  EXPECT_EQ(kUpdateOk, trusted->lastError.load());
  EXPECT_EQ(0, trusted->ImportDownloaded());
}

TEST_F(CategoryUpdateTest, CyclicWorkerPausesIsWokenAndStopsAtOnce) {
  auto c = Internet(server_.Url("/slow/200/team.ics"), true);
  c->updateInterval = 3600;
  c->Update();
  ASSERT_TRUE(notices_.WaitFor(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(1u, notices_.count()) << "the next fetch waits for the interval";
  EXPECT_TRUE(c->WorkerRunning());
  c->Update();  // wakes the pausing worker: it fetches at once
  ASSERT_TRUE(notices_.WaitFor(2));
  // A category removed while its worker waits goes at once: the worker wakes
  // and ends within the wait for it, and is not left behind with a warning.
  plat::test::LogCapture log;
  c.reset();
  EXPECT_EQ(log.Text().find("is still ending"), std::string::npos) << log.Text();
}

TEST_F(CategoryUpdateTest, ALargeCalendarIsReadByTheWorkerAndTakenOverAtOnce) {
  // A hundred thousand events: the worker reads them; the main thread only
  // puts the finished task set in place, so the interface stays responsive.
  server_.Put("/large.ics", clocktest::LargeCalendar(100000));
  auto c = Internet(server_.Url("/large.ics"));
  c->Update();
  ASSERT_TRUE(notices_.WaitFor(1, 240000)) << "read within four minutes, however busy the machine";
  int imported = -1;
  const uint64_t linesBefore = ICalLinesRead();
  const double seconds = plat::test::ThreadCpuSeconds([&] { imported = c->ImportDownloaded(); });
  EXPECT_EQ(0, imported);
  EXPECT_EQ(ICalLinesRead(), linesBefore) << "the main thread only takes the set over: it reads no line";
  plat::test::ExpectSecondsBackstop(seconds, 0.3, "taking the set over");
  EXPECT_EQ(100000u, c->datedTasks().size() + c->recurringTasks().size());
  for (const auto& t : c->datedTasks()) ASSERT_EQ(c.get(), t->category);
}

TEST_F(CategoryUpdateTest, ACategoryRemovedWhileItsCalendarIsReadGoesAtOnce) {
  server_.Put("/large.ics", clocktest::LargeCalendar(100000));
  auto c = Internet(server_.Url("/large.ics"));
  c->Update();
  // The fetch over the loopback is quick; the reading of the events is then
  // under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  plat::test::LogCapture log;
  c.reset();
  // The fetch is aborted or the reading stops at its next line, and the
  // worker ends (within the event deadline): a worker that cannot stop would
  // be left to finish, with a warning.
  EXPECT_EQ(log.Text().find("is still ending"), std::string::npos) << log.Text();
}

// A server that takes the request and then says nothing: a category removed
// meanwhile aborts the fetch, which ends at once, so nothing is left running
// with a warning. "At once" is held to whole fetches from the same server in
// the same run (libcurl alone would see the abort up to a second later): the
// quickest of a few removals to all the rounds' reference fetches together,
// so that one round the busy machine held back does not fail it.
TEST_F(CategoryUpdateTest, HostileSilentServerDoesNotHoldARemovedCategory) {
  using Clock = std::chrono::steady_clock;
  constexpr int kReferenceFetches = 3;
  constexpr int kRounds = 3;
  Clock::duration quickest = Clock::duration::max(), reference{};
  for (int round = 0; round < kRounds; ++round) {
    std::string body;
    const auto referenceStart = Clock::now();
    for (int i = 0; i < kReferenceFetches; ++i)
      ASSERT_EQ(200, HttpFetch(server_.Url("/team.ics"), body, nullptr));
    reference += Clock::now() - referenceStart;

    const std::string path = "/slow/600000/" + std::to_string(round) + "/team.ics";
    auto c = Internet(server_.Url(path));
    c->Update();
    ASSERT_TRUE(plat::test::Until([&] { return server_.Requests().find(path) != std::string::npos; }));
    plat::test::LogCapture log;
    const uint64_t woken = HttpRequestsWoken();
    const auto removed = Clock::now();
    c.reset();
    quickest = std::min(quickest, Clock::now() - removed);
    EXPECT_EQ(HttpRequestsWoken(), woken + 1) << "the removal woke the waiting fetch";
    const std::string text = log.Text();
    EXPECT_EQ(text.find("is still ending"), std::string::npos) << text;
    EXPECT_EQ(text.find("left running"), std::string::npos) << text;
    EXPECT_NE(text.find("aborted"), std::string::npos) << "the fetch ended by the abort: " << text;
  }
  if (plat::test::kTimesHeld) {
    EXPECT_LT(quickest, reference) << "the quickest removal took "
                                   << std::chrono::duration<double>(quickest).count()
                                   << " s; the reference fetches "
                                   << std::chrono::duration<double>(reference).count() << " s";
  }
  EXPECT_EQ(0u, notices_.count()) << "a removed category's worker tells nothing";
}

TEST_F(CategoryUpdateTest, AnAnswerLargerThanTheLimitIsRefused) {
  server_.Put("/big.ics", std::string(1000, 'x'));
  std::string reply;
  HttpOptions options;
  options.maxBytes = 100;
  EXPECT_EQ(kHttpOtherError, HttpGet(server_.Url("/big.ics"), reply, options));
  EXPECT_TRUE(reply.empty());
  options.maxBytes = 1000;
  EXPECT_EQ(200, HttpGet(server_.Url("/big.ics"), reply, options));
  EXPECT_EQ(1000u, reply.size());
}

}  // namespace
