// HTTP requests against a real HTTPS server of the tests on 127.0.0.1 with a
// certificate made for the run: the good replies the reader expects, and
// wrong, truncated, slow and untrusted ones.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/testing/local_https.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "reader/sources/http.h"
#include "tcp_client.h"

namespace {

using plat::test::ReadFileBytes;
using plat::test::WriteFileBytes;

class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new plat::test::ScratchFolder();
    server_ = new plat::test::LocalHttpsServer(folder_->path() + "/server");
    server_->Put("/files/setup.bin", std::string(100000, 'x') + "end");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete folder_;
  }
  void SetUp() override { SetHttpCaFile(server_->CaFile()); }
  void TearDown() override { SetHttpCaFile(""); }

  static std::string Url(const std::string& path) { return server_->Url(path); }
  std::string Scratch(const std::string& name) { return dir_ / name; }

  static plat::test::ScratchFolder* folder_;
  static plat::test::LocalHttpsServer* server_;
  plat::test::ScratchFolder dir_;
};
plat::test::ScratchFolder* HttpTest::folder_ = nullptr;
plat::test::LocalHttpsServer* HttpTest::server_ = nullptr;

TEST_F(HttpTest, FormPostSendsTheBodyAndReturnsStatusAndReply) {
  std::string reply;
  const std::string body = "&lang=" + UrlEncode("polski ó") + "&version=1.5.1";
  ASSERT_EQ(HttpPost(Url("/echo"), body, reply), 200);
  EXPECT_EQ(reply, "POST\n/echo\nTarn XOV\napplication/x-www-form-urlencoded\n" + body);

  server_->Put("/xov/autoupdate3.php", "<reply/>");
  EXPECT_EQ(HttpPostPlain(Url("/xov/autoupdate3.php"), "version=1.5.1", reply), 200);
  EXPECT_EQ(reply, "<reply/>");
}

// A server that answers a post with more than any of its replies may be is refused, whatever
// the bound the caller gave: the reply is not kept and the post fails.
TEST_F(HttpTest, HostileRepliesToAPostAreBounded) {
  const struct Case {
    const char* name;
    size_t replyBytes;
    size_t bound;  // the caller's; 0: the posts' own
    int expected;
  } cases[] = {
      {"at the posts' own bound", kMaxPostReplyBytes, 0, 200},
      {"one byte beyond it", kMaxPostReplyBytes + 1, 0, kHttpOtherError},
      {"at the caller's bound", 1000, 1000, 200},
      {"one byte beyond the caller's", 1001, 1000, kHttpOtherError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpOptions options;
    options.maxBytes = c.bound;
    const std::string url = Url("/big/" + std::to_string(c.replyBytes));
    for (const bool secure : {true, false}) {
      std::string reply = "left from before";
      const int status =
          secure ? HttpPost(url, "x=1", reply, options) : HttpPostPlain(url, "x=1", reply, options);
      EXPECT_EQ(status, c.expected);
      EXPECT_EQ(reply.size(), c.expected == 200 ? c.replyBytes : 0u);
    }
  }
}

TEST_F(HttpTest, FailuresTable) {
  struct Case {
    const char* name;
    std::string url;
    bool trusted;
    int expected;
  } cases[] = {
      {"a status other than 200 comes back as it is", Url("/status/404/x"), true, 404},
      {"an untrusted certificate is refused", Url("/echo"), false, kHttpSecureChannel},
      {"a certificate for another name is refused",
       "https://localhost:" + std::to_string(server_->port()) + "/echo", true, kHttpSecureChannel},
      {"a plain address is refused by the secure post",
       "http://127.0.0.1:" + std::to_string(server_->port()) + "/echo", true, kHttpBadAddress},
      {"another scheme is refused", "ftp://127.0.0.1/x", true, kHttpBadAddress},
      {"a refused connection", "https://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/x", true,
       kHttpCannotConnect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetHttpCaFile(c.trusted ? server_->CaFile() : "");
    std::string reply = "old";
    const int result = HttpPost(c.url, "a=1", reply);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(reply, result == 404 ? "status 404 page" : "");
  }
}

TEST_F(HttpTest, SlowRepliesWaitWithinTheTimeOutAndCanBeAbortedFromAnotherThread) {
  server_->Put("/tips.php", "<tips/>");
  std::string reply;
  EXPECT_EQ(HttpPostPlain(Url("/slow/300/tips.php"), "version=1.5.1", reply), 200);
  EXPECT_EQ(reply, "<tips/>");

  HttpOptions timed;
  timed.totalTimeoutMs = 300;
  EXPECT_EQ(HttpPostPlain(Url("/slow/3000/tips.php"), "", reply, timed), kHttpOtherError);

  HttpAbort abort;
  HttpOptions options;
  options.abort = &abort;
  // The server answers after 30 s, and a post that waited for it would
  // succeed: the abort ends it as a failure.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    abort.Abort();
  });
  EXPECT_EQ(HttpPostPlain(Url("/slow/30000/tips.php"), "", reply, options), kHttpOtherError);
  stopper.join();
}

// A server that takes the request and then sends nothing more: an abort from
// another thread ends the request at once, without waiting for libcurl's next
// look at the flag (about a second apart while no data flows). "At once" is
// held to a whole request to the same server measured in the same round (a
// few milliseconds over the loopback), not to a fixed time.
TEST_F(HttpTest, HostileSilentServerIsLeftAtOnceWhenTheRequestIsAborted) {
  using Clock = std::chrono::steady_clock;
  // The reference: this many whole requests one after another, in each round.
  constexpr int kReferenceRequests = 3;
  constexpr int kRounds = 3;
  // Plain HTTP, so that the reference is not mostly the TLS handshake's
  // processor time.
  plat::test::LocalHttpsServer server(dir_ / "plain", true);
  server.Put("/small.txt", "small");
  server.Put("/files/setup.bin", std::string(100000, 'x'));
  const struct Case {
    const char* name;
    const char* path;  // the server answers it with silence
    std::function<int(const std::string&, HttpOptions&)> request;
    int expected;
  } cases[] = {
      {"a get whose body never comes", "/stall/files/setup.bin",
       [](const std::string& url, HttpOptions& o) {
         std::string reply;
         return HttpGet(url, reply, o);
       },
       kHttpOtherError},
      {"a post whose answer never begins", "/slow/600000/small.txt",
       [](const std::string& url, HttpOptions& o) {
         std::string reply;
         return HttpPostPlain(url, "a=1", reply, o);
       },
       kHttpOtherError},
      {"a download that stops after its first bytes", "/download/stall/files/setup.bin",
       [this](const std::string& url, HttpOptions& o) {
         DownloadJob job;
         job.url = url;
         job.destination = Scratch("stalled.bin");
         return DownloadToFile(job, nullptr, nullptr, o);
       },
       kDownloadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A few rounds, each with its reference requests and an aborted one; the
    // quickest abort is held to all the references together, so that one
    // round the busy machine held back does not fail it.
    Clock::duration quickest = Clock::duration::max(), reference{};
    for (int round = 0; round < kRounds; ++round) {
      std::string reply;
      const auto referenceStart = Clock::now();
      for (int i = 0; i < kReferenceRequests; ++i) ASSERT_EQ(HttpGet(server.Url("/small.txt"), reply), 200);
      reference += Clock::now() - referenceStart;

      const size_t asked = server.Requests().size();
      HttpAbort abort;
      HttpOptions options;
      options.abort = &abort;
      int result = 0;
      Clock::time_point ended;
      std::thread request([&] {
        result = c.request(server.Url(c.path), options);
        ended = Clock::now();
      });
      // The server has the request: from here on it sends nothing more.
      const bool reached =
          plat::test::Until([&] { return server.Requests().find(c.path, asked) != std::string::npos; });
      const uint64_t woken = HttpRequestsWoken();
      const auto aborted = Clock::now();
      abort.Abort();
      request.join();
      ASSERT_TRUE(reached);
      EXPECT_EQ(result, c.expected);
      EXPECT_EQ(HttpRequestsWoken(), woken + 1) << "the abort woke the waiting transfer";
      quickest = std::min(quickest, ended - aborted);
    }
    if (plat::test::kTimesHeld) {
      EXPECT_LT(quickest, reference) << "the quickest abort took "
                                     << std::chrono::duration<double>(quickest).count()
                                     << " s; the reference requests "
                                     << std::chrono::duration<double>(reference).count() << " s";
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Scratch("stalled.bin"))) << "a stopped download leaves no file";
}

TEST_F(HttpTest, DownloadWritesTheWholeFileThroughNewFolders) {
  DownloadJob job;
  job.url = Url("/files/setup.bin");
  job.destination = Scratch("a\\b/Lectavo_setup.exe");
  job.expectedSize = 100003;
  std::atomic<long long> counter{-1};
  ASSERT_EQ(DownloadToFile(job, &counter, nullptr), kDownloadOk);
  EXPECT_EQ(counter.load(), 100003);
  EXPECT_EQ(ReadFileBytes(Scratch("a/b/Lectavo_setup.exe")), std::string(100000, 'x') + "end");
}

TEST_F(HttpTest, ShortWrongAndStoppedDownloadsLeaveNoFile) {
  std::atomic<bool> stopped{true};
  struct Case {
    const char* name;
    std::string url;
    long long expectedSize;
    const std::atomic<bool>* stop;
    bool trusted;
    int expected;
  } cases[] = {
      {"the connection ends before the announced length", Url("/truncated/files/setup.bin"), 0, nullptr, true,
       kDownloadFailed},
      {"fewer bytes than announced", Url("/longer/files/setup.bin"), 0, nullptr, true, kDownloadFailed},
      {"a size other than the update service announced", Url("/files/setup.bin"), 5000, nullptr, true,
       kDownloadFailed},
      {"a missing file", Url("/files/none.bin"), 0, nullptr, true, kDownloadFailed},
      {"an untrusted server", Url("/files/setup.bin"), 0, nullptr, false, kDownloadFailed},
      {"stopped by the user", Url("/files/setup.bin"), 0, &stopped, true, kDownloadStopped},
      {"not an http address: nothing is contacted", "ftp://127.0.0.1/setup.bin", 0, nullptr, true,
       kDownloadFailed},
      {"a host without a path", "http://127.0.0.1", 0, nullptr, true, kDownloadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetHttpCaFile(c.trusted ? server_->CaFile() : "");
    DownloadJob job;
    job.url = c.url;
    job.destination = Scratch("setup.exe");
    job.expectedSize = c.expectedSize;
    EXPECT_EQ(DownloadToFile(job, nullptr, c.stop), c.expected);
    EXPECT_FALSE(std::filesystem::exists(job.destination));
  }
  DownloadJob job;
  job.url = Url("/files/setup.bin");
  job.destination = Scratch("no-such-folder-file/");
  EXPECT_EQ(DownloadToFile(job, nullptr, nullptr), kDownloadFileError);
  // A file already at the destination is neither written into nor removed.
  WriteFileBytes(Scratch("taken.exe"), "mine");
  job.destination = Scratch("taken.exe");
  EXPECT_EQ(DownloadToFile(job, nullptr, nullptr), kDownloadFileError);
  EXPECT_EQ(ReadFileBytes(Scratch("taken.exe")), "mine");
}

TEST(HttpText, UrlEncodingAndAddressesTable) {
  EXPECT_EQ(UrlEncode("a b+c"), "a%20b%2Bc");
  EXPECT_EQ(UrlEncode("-._~09AZaz\xC3\xB3"), "%2D%2E%5F%7E09AZaz%C3%B3");
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"http://example.com/a/b?c", true, "example.com", 80, "/a/b?c"},
      {"https://127.0.0.1:8443/x", true, "127.0.0.1", 8443, "/x"},
      {"http://example.com", false, "", 0, ""},
      {"http:///x", false, "", 0, ""},
      {"https://h:99999/x", false, "", 0, ""},
      {"ftp://h/x", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    HttpAddress a;
    EXPECT_EQ(SplitHttpUrl(c.url, a), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.path, c.path);
  }
}

}  // namespace
