// Downloads against a real HTTPS server on 127.0.0.1 (platform/testing/
// https_server.py): size queries, memory and file transfers, resume, the
// ways a server can fail a transfer, a stall and a cancel.
#include "center/app/framework/file_download_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "center/app/framework/message_loop.h"
#include "center/app/framework/tests/full_disk.h"
#include "platform/files.h"
#include "platform/net/abortable_transfer.h"
#include "platform/testing/local_https.h"
#include "platform/testing/memory_limit.h"
#include "platform/testing/scratch.h"
#include "platform/testing/small_filesystem.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

namespace center {
namespace {

using namespace std::chrono_literals;
using plat::test::ReadFileBytes;
using plat::test::WriteFileBytes;

// The sizes in the tests below derive from this one, 2500 being half a package, and the cuts at
// 1000 bytes must stay below it.
constexpr int kPackageSize = 5000;
constexpr char kPackageType[] = "application/x-lectavo-package";

// The same bytes on each call, so a test can compare with a fresh copy. The i / 251 term keeps the
// pattern from repeating every 256 bytes: byte 0 is 0, but byte 256 is (1792 + 1) & 0xFF = 1. A
// piece written at a wrong offset therefore shows up in a comparison.
std::string Package() {
  std::string bytes;
  for (int i = 0; i < kPackageSize; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  return bytes;
}

// One firing of the progress signal. Only the chunk's size is kept, together with the thread that
// the slot ran on.
struct Progress {
  int64_t done;
  int64_t total;
  size_t chunk;
  std::thread::id thread;
};

// Gives each test its own folder, server and settings, and records the progress of tasks made with
// task(). The recording slot holds a pointer to the fixture, so a test must not end before its
// transfer has; run() sees to that.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Put("/pkg.bin", Package());
    // The test server's certificate is accepted only through this CA file; a test that clears it
    // gets no further than the handshake.
    settings_.caFile = server_.CaFile();
    settings_.connectTimeoutSeconds = 10;
    settings_.stallSeconds = 20;
    // The settings belong to the class, not to a task. A test that changes settings_ later has to
    // pass them on again, before it starts its task.
    FileDownloadTask::setSettings(settings_);
  }
  // Puts the defaults back, as the settings would otherwise outlive the fixture and point at a CA
  // file in a folder that is gone.
  void TearDown() override { FileDownloadTask::setSettings(DownloadSettings()); }

  std::shared_ptr<FileDownloadTask> task(const std::string& path) {
    auto t = FileDownloadTask::create();
    // A text that begins with "/" is a path on the test server; anything else is taken as a
    // complete URL.
    t->setUrl(plat::U16(path.rfind("/", 0) == 0 ? server_.Url(path) : path));
    t->setUserAgent(u"Lectavo test");
    t->progress.connect([this](FileDownloadTask&, int64_t done, int64_t total, const MemoryView& chunk) {
      // The slot runs on the transfer thread while the test may read the list, hence the lock.
      std::lock_guard hold(progressLock_);
      progress_.push_back({done, total, chunk.size(), std::this_thread::get_id()});
    });
    return t;
  }

  // Starts the task with `start`, waits for its finished signal (which
  // must come from the transfer thread) and for that thread to let go of
  // the task.
  template <typename Start>
  void run(const std::shared_ptr<FileDownloadTask>& t, Start start) {
    // Shared with the slot, so the promise still exists if the wait below gives up first and the
    // signal fires afterwards.
    auto done = std::make_shared<std::promise<std::thread::id>>();
    // Connected before the start, since a quick transfer could finish before a later connect. A
    // second finished signal would make set_value throw.
    t->finished.connect([done](FileDownloadTask& finished) {
      EXPECT_EQ(finished.state(), FileDownloadTask::kFinished);
      done->set_value(std::this_thread::get_id());
    });
    start(*t);
    auto future = done->get_future();
    // A fatal check leaves run() only, not the calling test, whose own checks still follow.
    ASSERT_EQ(future.wait_for(plat::test::kEventDeadline), std::future_status::ready)
        << "the transfer did not end";
    EXPECT_NE(future.get(), std::this_thread::get_id());
    // The caller's pointer is the one reference left; t comes in by reference and adds none. Slots
    // must not capture a shared pointer to their own task, or the count would never fall to 1 and
    // this wait would fail.
    ASSERT_TRUE(plat::test::Until([&] { return t.use_count() == 1; }))
        << "the transfer thread kept its reference";
  }

  std::u16string file(const std::string& name) const { return plat::FromNativePath(scratch_ / name); }
  // Returns a copy taken under the lock, so the caller can walk it freely.
  std::vector<Progress> progress() {
    std::lock_guard hold(progressLock_);
    return progress_;
  }

  plat::test::ScratchFolder scratch_;
  // Declared after scratch_, whose path it needs, and so also destroyed before the folder goes.
  plat::test::LocalHttpsServer server_{scratch_.path() + "/server"};
  DownloadSettings settings_;
  std::mutex progressLock_;
  std::vector<Progress> progress_;
};

TEST_F(DownloadTest, ASizeQueryGivesSizeAndTypeWithoutABody) {
  auto t = task("/download/file/pkg.bin");
  run(t, [](FileDownloadTask& d) { d.queryInfo(); });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kSuccess);
  // The whole value is compared, so the bit for complete memory content must be off as well.
  EXPECT_EQ(t->flags(), FileDownloadTask::kTotalSizeKnown | FileDownloadTask::kContentTypeKnown);
  EXPECT_EQ(t->totalSize(), kPackageSize);
  EXPECT_EQ(t->contentType(), plat::U16(kPackageType));
  EXPECT_EQ(t->bytesDone(), 0);
  EXPECT_TRUE(progress().empty());
  EXPECT_EQ(server_.Requests(), "/download/file/pkg.bin\n") << "one request, no body asked for";
}

TEST_F(DownloadTest, ASizeQueryOfAnErrorReplyFails) {
  // A missing download (404 to HEAD), and a path whose server refuses HEAD
  // (501) before it would even look.
  for (const char* path : {"/download/file/none.bin", "/status/404/x"}) {
    SCOPED_TRACE(path);
    auto t = task(path);
    // The reply's own size and type must not leak into the task: an error page has a length too,
    // but it is not the length of the download.
    run(t, [](FileDownloadTask& d) { d.queryInfo(); });
    EXPECT_EQ(t->resultCode(), FileDownloadTask::kFailed);
    EXPECT_EQ(t->flags(), 0);
    EXPECT_EQ(t->totalSize(), 0);
  }
}

TEST_F(DownloadTest, ToMemoryReportsEveryChunkOnTheTransferThread) {
  auto t = task("/download/file/pkg.bin");
  run(t, [](FileDownloadTask& d) { d.downloadToMemory(); });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kSuccess);
  // Size and type are known here as after a size query, and the third bit vouches for the buffer
  // as a whole.
  EXPECT_EQ(t->flags(), FileDownloadTask::kTotalSizeKnown | FileDownloadTask::kContentTypeKnown |
                            FileDownloadTask::kMemoryContentComplete);
  EXPECT_EQ(std::string(t->memoryContent().view().bytes()), Package());
  const auto reports = progress();
  ASSERT_FALSE(reports.empty());
  int64_t sum = 0;
  for (const Progress& p : reports) {
    sum += static_cast<int64_t>(p.chunk);
    // The count already includes the chunk being reported: the first report has done equal to its
    // own chunk size, the last one 5000.
    EXPECT_EQ(p.done, sum);
    EXPECT_EQ(p.total, kPackageSize);
    EXPECT_NE(p.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(sum, kPackageSize);
  EXPECT_EQ(t->bytesDone(), kPackageSize);
}

TEST_F(DownloadTest, PostDataIsSentInPlaceOfAGetWithoutASizeQuery) {
  auto t = task("/echo");
  t->setPostData("a=1&b=two", "application/x-www-form-urlencoded");
  run(t, [](FileDownloadTask& d) { d.downloadToMemory(); });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kSuccess);
  const std::string reply(t->memoryContent().view().bytes());
  // The echo reply starts with the request's method on a line of its own; content type and body
  // follow further down.
  EXPECT_EQ(reply.substr(0, reply.find('\n')), "POST");
  EXPECT_NE(reply.find("\napplication/x-www-form-urlencoded\na=1&b=two"), std::string::npos) << reply;
  // The log has one line per request, so a size query before the POST would show as a second
  // "/echo".
  EXPECT_EQ(server_.Requests(), "/echo\n") << "no HEAD before the POST";
}

TEST_F(DownloadTest, ToFileReplacesWhatTheFileHeld) {
  WriteFileBytes(scratch_ / "out", "old bytes that must go");
  File out(file("out"), FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting);
  auto t = task("/download/redirect/pkg.bin");  // a redirect on the same server is followed
  // With false the transfer starts from nothing and the 22 old bytes must go. The open file
  // belongs to the test and has to stay open until run() returns.
  run(t, [&](FileDownloadTask& d) { d.downloadToFile(out, false); });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kSuccess);
  EXPECT_EQ(ReadFileBytes(scratch_ / "out"), Package());
  // The bit speaks of the memory buffer only; a successful file transfer leaves it off.
  EXPECT_EQ(t->flags() & FileDownloadTask::kMemoryContentComplete, 0);
}

TEST_F(DownloadTest, AResumeAsksForTheRestFromTheFilesSize) {
  WriteFileBytes(scratch_ / "part", Package().substr(0, 1000));
  File out(file("part"), FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting);
  auto t = task("/download/file/pkg.bin");
  // With true the file's present size is the starting point: 1000 bytes are kept and 4000 are
  // fetched.
  run(t, [&](FileDownloadTask& d) { d.downloadToFile(out, true); });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kSuccess);
  EXPECT_EQ(ReadFileBytes(scratch_ / "part"), Package());
  // Counts the bytes the file held before as well as those received, 1000 + 4000, so progress can
  // be set against the total of the whole resource.
  EXPECT_EQ(t->bytesDone(), kPackageSize);
  const auto reports = progress();
  ASSERT_FALSE(reports.empty());
  // The first report continues from the resumed size instead of starting at zero.
  EXPECT_EQ(reports.front().done, 1000 + static_cast<int64_t>(reports.front().chunk));
}

// How each kind of reply ends a transfer, and what it leaves in the file or
// the buffer.
TEST_F(DownloadTest, RepliesThatAreNoWholeBodyFailAndKeepTheFileResumable) {
  const std::string package = Package();
  struct Case {
    const char* what;
    std::string path;
    bool toFile;
    std::string before;  // the file's bytes before; resumed when not empty
    int result;
    std::string after;  // the file's (or buffer's) bytes afterwards
  };
  // The two short rows fit a server that sends half of what is asked: 2500 of 5000, and after a
  // resume at 1000 half of the remaining 4000, which leaves 3000. With the range ignored the file
  // stays at 1000 bytes, since appending a body that starts at zero would spoil it. A file of
  // exactly the resource's size succeeds; one five bytes longer does not.
  const Case cases[] = {
      {"missing", "/download/file/none.bin", true, "", FileDownloadTask::kFailed, ""},
      {"error page to memory", "/status/404/x", false, "", FileDownloadTask::kFailed, ""},
      {"server error to file", "/status/500/x", true, "", FileDownloadTask::kFailed, ""},
      {"short body", "/download/short/pkg.bin", true, "", FileDownloadTask::kFailed, package.substr(0, 2500)},
      {"short body resumed", "/download/short/pkg.bin", true, package.substr(0, 1000),
       FileDownloadTask::kFailed, package.substr(0, 3000)},
      {"longer announced", "/longer/pkg.bin", false, "", FileDownloadTask::kFailed, package},
      {"truncated", "/truncated/pkg.bin", false, "", FileDownloadTask::kFailed, package.substr(0, 2500)},
      {"range ignored", "/download/norange/pkg.bin", true, package.substr(0, 1000),
       FileDownloadTask::kRangeNotSatisfiable, package.substr(0, 1000)},
      {"already whole", "/download/file/pkg.bin", true, package, FileDownloadTask::kSuccess, package},
      {"longer than the resource", "/download/file/pkg.bin", true, package + "extra",
       FileDownloadTask::kRangeNotSatisfiable, package + "extra"},
      {"redirect to a local file", "/download/to-file-scheme", false, "", FileDownloadTask::kRefusedAddress,
       ""},
      {"no length announced", "/download/nolength/pkg.bin", false, "", FileDownloadTask::kSuccess, package},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A file for each row, so that no row resumes from what another one left.
    const std::string name = "case" + std::to_string(row++);
    auto t = task(c.path);
    if (c.toFile) {
      WriteFileBytes(scratch_ / name, c.before);
      File out(file(name), FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting);
      // Rows with bytes beforehand resume, the others start afresh.
      run(t, [&](FileDownloadTask& d) { d.downloadToFile(out, !c.before.empty()); });
      EXPECT_EQ(ReadFileBytes(scratch_ / name), c.after);
      // Holds for failures too: the ignored range still counts its 1000 kept bytes, and the short
      // resumed body counts 3000.
      EXPECT_EQ(t->bytesDone(), static_cast<int64_t>(c.after.size())) << "every counted byte is in the file";
    } else {
      run(t, [](FileDownloadTask& d) { d.downloadToMemory(); });
      EXPECT_EQ(std::string(t->memoryContent().view().bytes()), c.after);
      // A failed transfer can leave bytes in the buffer, 2500 in the truncated row and even the
      // full package in the row that announced more. Only this bit tells a whole reply from a
      // partial one.
      EXPECT_EQ((t->flags() & FileDownloadTask::kMemoryContentComplete) != 0,
                c.result == FileDownloadTask::kSuccess);
    }
    EXPECT_EQ(t->resultCode(), c.result);
  }
}

TEST_F(DownloadTest, AReplyWithoutLengthReportsTotalZero) {
  auto t = task("/download/nolength/pkg.bin");
  run(t, [](FileDownloadTask& d) { d.downloadToMemory(); });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kSuccess);
  EXPECT_EQ(t->flags() & (FileDownloadTask::kTotalSizeKnown | FileDownloadTask::kContentTypeKnown), 0);
  // Zero stands for an unknown size here, so code that works out a percentage must look at the
  // flag or guard the division.
  EXPECT_EQ(t->totalSize(), 0);
  for (const Progress& p : progress()) EXPECT_EQ(p.total, 0);
}

TEST_F(DownloadTest, AnUntrustedCertificateEndsTheTransferBeforeAnyByte) {
  // A changed copy: without a CA file the system's store decides, and it does not know the test
  // server's authority.
  DownloadSettings systemStore = settings_;
  systemStore.caFile.clear();
  FileDownloadTask::setSettings(systemStore);
  auto t = task("/download/file/pkg.bin");
  run(t, [](FileDownloadTask& d) { d.downloadToMemory(); });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kFailed);
  // Neither size nor type may be reported when the server could not be verified.
  EXPECT_EQ(t->flags(), 0);
  EXPECT_TRUE(progress().empty());
  EXPECT_EQ(server_.Requests(), "") << "no request passed the handshake";
}

TEST_F(DownloadTest, AnUnresolvedHostEndsAfterTheSizeQuery) {
  // A proxy would look the name up in our place (the test run points
  // libcurl's proxy variables at a closed port).
  const plat::test::ScopedEnv noProxy[] = {
      {"all_proxy", nullptr}, {"ALL_PROXY", nullptr}, {"https_proxy", nullptr}, {"HTTPS_PROXY", nullptr}};
  // The .invalid domain is reserved never to resolve, so the result does not depend on the network
  // the test runs in.
  auto t = task("https://no-such-host.invalid/pkg.bin");
  run(t, [](FileDownloadTask& d) { d.downloadToMemory(); });
  // A code of its own, apart from kFailed, lets a caller tell a name that was not found from a
  // broken transfer.
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kHostNotResolved);
  EXPECT_TRUE(progress().empty());
}

// The server stays silent after its first 100 bytes for longer than the
// test waits for the end: only the stall rule ends the transfer in time.
TEST_F(DownloadTest, AStalledServerEndsTheTransferAsFailed) {
  settings_.stallSeconds = 2;
  // SetUp has already passed on the 20 seconds; without this second call the shorter limit would
  // not reach the task.
  FileDownloadTask::setSettings(settings_);
  File out(file("stalled"), FileAccess::ReadWrite, FileShare::None, FileCreation::CreateNew);
  auto t = task("/download/stall/pkg.bin");
  run(t, [&](FileDownloadTask& d) { d.downloadToFile(out, false); });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kFailed);
  EXPECT_EQ(ReadFileBytes(scratch_ / "stalled"), Package().substr(0, 100)) << "kept for a resume";
}

// The server stays silent after its first 100 bytes, and the stall rule
// would end the transfer as failed after 20 s: a cancelled result is the
// cancel's.
TEST_F(DownloadTest, ACancelEndsTheTransferAtOnceWithNoFurtherProgress) {
  for (const bool toFile : {false, true}) {
    SCOPED_TRACE(toFile ? "to file" : "to memory");
    {
      // Both rounds use the same fixture, and the count of reports below must cover the current
      // round only.
      std::lock_guard hold(progressLock_);
      progress_.clear();
    }
    // CreateNew fails on a file that exists, so the two rounds need different names. The memory
    // round opens its file but never writes to it.
    File out(file(toFile ? "cancelled" : "unused"), FileAccess::ReadWrite, FileShare::None,
             FileCreation::CreateNew);
    auto t = task("/download/stall/pkg.bin");  // 100 bytes, then a long silence
    std::promise<void> firstChunk;
    // A promise can be set once only, and a second chunk would make set_value throw inside the
    // slot. The flag is touched by the transfer thread alone and needs no lock.
    bool signalled = false;
    t->progress.connect([&](FileDownloadTask&, int64_t, int64_t, const MemoryView&) {
      if (!signalled) firstChunk.set_value();
      signalled = true;
    });
    run(t, [&](FileDownloadTask& d) {
      if (toFile)
        d.downloadToFile(out, false);
      else
        d.downloadToMemory();
      // Waiting for the first chunk makes sure that the cancel hits a running transfer with data
      // in hand, not one still connecting.
      ASSERT_EQ(firstChunk.get_future().wait_for(plat::test::kEventDeadline), std::future_status::ready);
      d.cancel();
    });
    EXPECT_EQ(t->resultCode(), FileDownloadTask::kCancelled);
    EXPECT_EQ(t->flags() & FileDownloadTask::kMemoryContentComplete, 0);
    const auto reports = progress();
    // One report of 100 bytes, the one that came before the cancel; anything after it would show
    // as a second entry.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(t->bytesDone(), 100);
    if (toFile) {
      // A cancel keeps what was written, as a stall does, so the file can be resumed later.
      EXPECT_EQ(ReadFileBytes(scratch_ / "cancelled"), Package().substr(0, 100));
    }
  }
}

TEST_F(DownloadTest, AFileThatCannotBeWrittenEndsTheTransfer) {
  File out(file("full"), FileAccess::ReadWrite, FileShare::None, FileCreation::CreateNew);
  auto t = task("/download/file/pkg.bin");
  {
    // The limit of 1000 lies below the 5000 bytes of the package, so the write must fail partway.
    // The inner scope lifts it before the result is checked.
    const test::FullDiskAt full(1000);
    run(t, [&](FileDownloadTask& d) { d.downloadToFile(out, false); });
  }
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kFileNotWritten);
}

TEST_F(DownloadTest, SlotsThatThrowNeverReachLibcurlOrEndTheProcess) {
  auto t = task("/download/file/pkg.bin");
  // Slots run in the order they were connected, so the recording slot from task() has stored the
  // chunk before this one throws.
  t->progress.connect([](FileDownloadTask&, int64_t, int64_t, const MemoryView&) {
    throw std::runtime_error("slot failed");
  });
  std::promise<void> finished;
  t->finished.connect([&](FileDownloadTask&) {
    // Set before the throw, otherwise the test would wait for its full deadline.
    finished.set_value();
    throw std::runtime_error("finished slot failed");
  });
  // Started without run(), as the test's own finished slot both signals and throws.
  t->downloadToMemory();
  ASSERT_EQ(finished.get_future().wait_for(plat::test::kEventDeadline), std::future_status::ready);
  EXPECT_TRUE(plat::test::Until([&] { return t.use_count() == 1; }))
      << "the transfer thread did not end after the slot threw";
  // The exception becomes an ordinary failure: the thread ends, finished still fires, and the
  // result says kFailed.
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kFailed);
  // Exactly one: the chunk that was recorded before the other slot threw. A second entry would
  // mean that the transfer carried on.
  EXPECT_EQ(progress().size(), 1u) << "the transfer went on after a slot failed";
}

TEST_F(DownloadTest, ATaskStartsOnceAndABadFileLeavesItUnstarted) {
  auto t = task("/download/file/pkg.bin");
  // A default File is not open. The refusal comes before the task changes state, so the same task
  // can still be started two lines further down.
  EXPECT_THROW(t->downloadToFile(File(), true), FileException);
  EXPECT_EQ(t->state(), FileDownloadTask::kCreated);
  run(t, [](FileDownloadTask& d) { d.queryInfo(); });
  // A finished task cannot be used again, and the refused second start must leave the first result
  // in place.
  EXPECT_THROW(t->downloadToMemory(), std::logic_error);
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kSuccess);
}

// The owner's slot hands the end of the transfer to the GUI thread.
TEST_F(DownloadTest, TheFinishedSignalReachesTheGuiThreadThroughTheLoop) {
  // Made on the test's thread, which thereby plays the GUI thread until run() returns.
  MessageLoop loop;
  const std::thread::id gui = std::this_thread::get_id();
  auto t = task("/download/file/pkg.bin");
  std::thread::id signalledOn, handledOn;
  int result = 0;
  t->finished.connect([&](FileDownloadTask& finished) {
    signalledOn = std::this_thread::get_id();
    // The signal hands over a plain reference. Taking ownership here keeps the task alive until
    // the queued call has run, after the transfer thread may have dropped its own reference.
    std::shared_ptr<FileDownloadTask> keep = finished.shared_from_this();
    loop.invoke([&, keep] {
      handledOn = std::this_thread::get_id();
      result = keep->resultCode();
      // Ends loop.run() with 0, the value checked below. The locals captured by reference stay
      // valid because the test is blocked in run() until then.
      plat::PostQuitMessage(0);
    });
  });
  t->downloadToMemory();
  EXPECT_EQ(loop.run(), 0);
  EXPECT_NE(signalledOn, gui);
  EXPECT_EQ(handledOn, gui);
  EXPECT_EQ(result, FileDownloadTask::kSuccess);
  // Waits for both other references to go: the transfer thread's and the copy held by the queued
  // call.
  EXPECT_TRUE(plat::test::Until([&] { return t.use_count() == 1; }));
}

// Servers that send without end, more than they announce, slower than any deadline, or over
// plain http: each transfer ends at its bound, keeps nothing beyond it, and says why. The
// servers stop on their side after a few hundred MiB or a minute; the test process is bounded too.
class HostileDownload : public DownloadTest {
 protected:
  // The scenario goes into the server's own folder and must be written before the request it is
  // meant for.
  void serve(const std::string& scenario) { WriteFileBytes(scratch_ / "server/service.json", scenario); }
  // The lines of the service's request log of one method.
  std::vector<std::string> serviceRequests(const std::string& method) const {
    std::vector<std::string> lines;
    std::istringstream log(ReadFileBytes(scratch_ / "server/service-requests"));
    // A log line begins with the method and a tab; matching the tab too keeps a method from
    // matching a longer word.
    for (std::string line; std::getline(log, line);)
      if (line.rfind(method + "\t", 0) == 0) lines.push_back(line);
    return lines;
  }
  // A member of the derived class, so it is set up after the fixture's server and taken down
  // before it.
  plat::test::ScopedMemoryLimit memory_;
};

// The server sends its first 100 bytes and then nothing: a cancel ends the
// transfer at once, without waiting for libcurl's next look at the task
// (about a second apart while no data flows). "At once" is held to a whole
// download from the same server measured in the same run.
TEST_F(HostileDownload, ACancelDuringASilenceEndsTheTransferAtOnce) {
  using Clock = std::chrono::steady_clock;
  // The reference: the quickest of a few whole downloads (a TLS handshake
  // and the server's answer each).
  constexpr int kReferenceDownloads = 3;
  // Starts at the largest duration, so the first measured download replaces it.
  Clock::duration reference = Clock::duration::max();
  for (int i = 0; i < kReferenceDownloads; ++i) {
    auto whole = task("/download/file/pkg.bin");
    Clock::time_point start, end;
    // Connected before the slot that run() adds, so the time is stored before the promise releases
    // the test thread that reads it.
    whole->finished.connect([&](FileDownloadTask&) { end = Clock::now(); });
    run(whole, [&](FileDownloadTask& d) {
      // Taken right before the start, leaving the making of the task out of the reference time.
      start = Clock::now();
      d.downloadToMemory();
    });
    reference = std::min(reference, end - start);
    ASSERT_EQ(whole->resultCode(), FileDownloadTask::kSuccess);
  }

  auto t = task("/download/stall/pkg.bin");
  std::promise<void> firstChunk;
  bool signalled = false;
  t->progress.connect([&](FileDownloadTask&, int64_t, int64_t, const MemoryView&) {
    if (!signalled) firstChunk.set_value();
    signalled = true;
  });
  Clock::time_point cancelled, ended;
  t->finished.connect([&](FileDownloadTask&) { ended = Clock::now(); });
  uint64_t woken = 0;
  run(t, [&](FileDownloadTask& d) {
    d.downloadToMemory();
    ASSERT_EQ(firstChunk.get_future().wait_for(plat::test::kEventDeadline), std::future_status::ready);
    // Read as late as possible: the counter is not tied to one task, and the check below allows
    // for exactly one wake, the one this cancel causes.
    woken = plat::net::TransfersWoken();
    cancelled = Clock::now();
    d.cancel();
  });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kCancelled);
  EXPECT_EQ(plat::net::TransfersWoken(), woken + 1) << "the cancel woke the waiting transfer";
  // Times are compared only where the run can be held to them; elsewhere the wake counter alone
  // shows that the cancel did not wait.
  if (plat::test::kTimesHeld) {
    EXPECT_LT(ended - cancelled, reference)
        << "the cancel took " << std::chrono::duration<double>(ended - cancelled).count()
        << " s; a whole download " << std::chrono::duration<double>(reference).count() << " s";
  }
}

TEST_F(HostileDownload, AnEndlessReplyEndsAtTheMemoryBound) {
  serve("{\"updates\": [{\"endless\": true}]}");
  auto t = task("/service/update");
  run(t, [](FileDownloadTask& d) { d.downloadToMemory(); });
  // A transfer that ran on until the service stopped would have ended
  // otherwise, with more than the bound or with the memory limit broken.
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kTooLarge);
  // Stopping is not enough: the buffer itself must stay within the bound, so a chunk that would
  // cross it may not be stored whole and cut later.
  EXPECT_LE(static_cast<int64_t>(t->memoryContent().view().size()), kMaxMemoryReplyBytes);
  EXPECT_LE(t->bytesDone(), kMaxMemoryReplyBytes);
  EXPECT_EQ(t->flags() & FileDownloadTask::kMemoryContentComplete, 0);
}

TEST_F(HostileDownload, AFileEndsWhereItsSizeEnds) {
  server_.Put("/setup", Package());
  struct Case {
    const char* what;
    std::string fault;     // of /service/files/setup
    int64_t expected;      // the size the task is told; 0: none
    int64_t maxFileBytes;  // the settings' bound
    int result;
    size_t kept;  // bytes in the file afterwards
  };
  // Where the size is announced or expected, a reply is cut at that size. An announcement that is
  // already too big, 5000 against an expected 4999, is refused with an empty file. With no size
  // announced the settings decide, and 5000 / 2 leaves at most 2500 bytes.
  const Case cases[] = {
      {"more than announced", "larger", 0, kMaxDownloadFileBytes, FileDownloadTask::kTooLarge, kPackageSize},
      {"more than expected", "larger", kPackageSize, kMaxDownloadFileBytes, FileDownloadTask::kTooLarge,
       kPackageSize},
      {"an announced size beyond the bound", "huge", 0, kMaxDownloadFileBytes, FileDownloadTask::kTooLarge,
       0},
      {"an announced size beyond the expected one", "", kPackageSize - 1, kMaxDownloadFileBytes,
       FileDownloadTask::kTooLarge, 0},
      {"no size announced, past the bound", "nolength", 0, kPackageSize / 2, FileDownloadTask::kTooLarge,
       kPackageSize / 2},
      {"the size expected", "", kPackageSize, kMaxDownloadFileBytes, FileDownloadTask::kSuccess,
       kPackageSize},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For a fault of "larger" this gives {"faults": {"setup": "larger"}}. Rows without a fault
    // write "{}", which also clears what the row before had set.
    serve(c.fault.empty() ? "{}" : "{\"faults\": {\"setup\": \"" + c.fault + "\"}}");
    DownloadSettings bounded = settings_;
    bounded.maxFileBytes = c.maxFileBytes;
    FileDownloadTask::setSettings(bounded);
    const std::string name = "hostile" + std::to_string(row++);
    File out(file(name), FileAccess::ReadWrite, FileShare::None, FileCreation::CreateNew);
    auto t = task("/service/files/setup");
    // Zero in the table means that the task is told no size, so the call is left out rather than
    // made with 0.
    if (c.expected > 0) t->setExpectedSize(c.expected);
    run(t, [&](FileDownloadTask& d) { d.downloadToFile(out, false); });
    EXPECT_EQ(t->resultCode(), c.result);
    // An upper limit, as a transfer may stop short of the bound. The next line then demands that
    // whatever was kept is an unbroken beginning of the package.
    EXPECT_LE(ReadFileBytes(scratch_ / name).size(), c.kept);
    EXPECT_EQ(ReadFileBytes(scratch_ / name), Package().substr(0, ReadFileBytes(scratch_ / name).size()));
  }
}

TEST_F(HostileDownload, NoRoomOnTheDiskRefusesTheFileBeforeAnyByte) {
  std::filesystem::create_directories(scratch_ / "small");
  plat::test::SmallFilesystem small(scratch_ / "small", 64);
  // Mounting needs rights that not every machine grants, so the test is skipped there instead of
  // failing.
  if (!small.mounted()) GTEST_SKIP() << small.why();
  server_.Put("/setup", std::string(256 * 1024, 'p'));
  serve("{}");
  // Declared after the small file system, so the file is closed before the file system is taken
  // down.
  File out(plat::FromNativePath(scratch_ / "small/setup"), FileAccess::ReadWrite, FileShare::None,
           FileCreation::CreateNew);
  auto t = task("/service/files/setup");
  // The 262144 bytes are made known up front, which lets the lack of room be noticed before the
  // body is requested.
  t->setExpectedSize(256 * 1024);
  run(t, [&](FileDownloadTask& d) { d.downloadToFile(out, false); });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kNoSpace);
  EXPECT_EQ(ReadFileBytes(scratch_ / "small/setup"), "");
  // Only GET lines are looked at; a size query with another method would be no breach.
  EXPECT_TRUE(serviceRequests("GET").empty()) << "no body was asked for";
}

TEST_F(HostileDownload, OnlyHttpsIsSpokenAlsoAfterARedirect) {
  plat::test::LocalHttpsServer plain(scratch_ / "plain", true);
  plain.Put("/pkg.bin", Package());
  // The first address is plain http from the start; the second is https and redirects to the same
  // plain file, so the rule has to hold for each hop.
  for (const std::string& url : {plain.Url("/pkg.bin"), server_.Url("/to?" + plain.Url("/pkg.bin"))}) {
    SCOPED_TRACE(url);
    for (const bool toFile : {false, true}) {
      auto t = task(url);
      if (toFile) {
        // Both addresses use the same file name, so the second round finds the file already there
        // and CreateNew would fail.
        File out(file("plain-file"), FileAccess::ReadWrite, FileShare::None, FileCreation::OpenAlways);
        run(t, [&](FileDownloadTask& d) { d.downloadToFile(out, false); });
        EXPECT_EQ(ReadFileBytes(scratch_ / "plain-file"), "");
      } else {
        run(t, [](FileDownloadTask& d) { d.downloadToMemory(); });
        EXPECT_EQ(t->memoryContent().view().size(), 0u);
      }
      EXPECT_EQ(t->resultCode(), FileDownloadTask::kRefusedAddress);
    }
  }
  EXPECT_EQ(plain.Requests(), "") << "the plain server was never asked";
}

// The reply comes a byte every 0.2 s, whole after 9 s, and never stalls:
// only the deadline ends it as timed out.
TEST_F(HostileDownload, ATricklingReplyEndsAtTheTasksDeadline) {
  serve("{\"updates\": [{\"trickle\": \"<update protocol='1.0'><products/></update>\"}]}");
  auto t = task("/service/update");
  // A point in time, not a duration: it runs from this line and bounds the transfer as a whole. At
  // a byte every 0.2 s about ten of the 43 bytes can arrive by then, and the gaps stay far below
  // the 20 s stall limit.
  t->setDeadline(std::chrono::steady_clock::now() + 2s);
  run(t, [](FileDownloadTask& d) { d.downloadToMemory(); });
  EXPECT_EQ(t->resultCode(), FileDownloadTask::kTimedOut);
  EXPECT_EQ(t->flags() & FileDownloadTask::kMemoryContentComplete, 0);
}

}  // namespace
}  // namespace center
