/*
 * Plays the messenger's part in tests: calls are logged and answered from settings the test makes,
 * and events travel the other way, to the advised sink. Emit turns a text line into an event and
 * Post hands it to the poster given to Advise, which decides when and where it runs. A successful
 * Attach starts a thread that feeds the script through the same Emit, so a test and its script can
 * send events side by side. Unadvise cuts the sink off first and then ends that thread.
 */
#include "plugins/skype/tests/fake_messenger_client.h"

#include <chrono>
#include <filesystem>
#include <sstream>

#include "platform/text.h"

namespace callumo::test {
namespace {

// The fields of "a|b|c" (the last takes the rest of the line).
std::vector<std::u16string> Fields(const std::string& rest, size_t count) {
  // With count 3, "ala|Ala|a|b" gives "ala", "Ala" and "a|b", so a message body may contain bars.
  // Missing fields come back empty, so callers can index up to count - 1 without a check.
  std::vector<std::u16string> out;
  size_t start = 0;
  while (out.size() + 1 < count) {
    const size_t bar = rest.find('|', start);
    if (bar == std::string::npos) break;
    out.push_back(plat::Utf8ToU16(rest.substr(start, bar - start)));
    start = bar + 1;
  }
  out.push_back(plat::Utf8ToU16(rest.substr(start)));
  while (out.size() < count) out.emplace_back();
  return out;
}

}  // namespace

FakeMessengerClient::FakeMessengerClient() = default;

FakeMessengerClient::~FakeMessengerClient() {
  Unadvise();
  // Unadvise returns early when there is no sink and never joins from the player's own thread, so
  // the player may still be running here. Destroying a joinable std::thread would terminate the
  // process.
  stop_.store(true);
  if (player_.joinable()) player_.join();
}

void FakeMessengerClient::Note(const std::string& call) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(call);
}

std::vector<std::string> FakeMessengerClient::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

bool FakeMessengerClient::Advised() const {
  std::lock_guard<std::mutex> hold(postLock_);
  return sink_ != nullptr;
}

void FakeMessengerClient::SetUserHandle(const std::u16string& handle) {
  std::lock_guard<std::mutex> hold(lock_);
  userHandle_ = handle;
}

void FakeMessengerClient::Advise(MessengerEvents* sink, EventPoster post) {
  Note("Advise");
  std::lock_guard<std::mutex> hold(postLock_);
  sink_ = sink;
  post_ = std::move(post);
}

void FakeMessengerClient::Unadvise() {
  {
    // The lock is released before the join below: the player takes it in Post, and joining while
    // holding it would deadlock.
    std::lock_guard<std::mutex> hold(postLock_);
    if (!sink_) return;
    sink_ = nullptr;
    post_ = nullptr;
  }
  Note("Unadvise");
  stop_.store(true);
  // The player posts nothing once it sees the sink gone; it is joined here
  // so that none of its work outlives the connection.
  if (player_.joinable() && player_.get_id() != std::this_thread::get_id()) player_.join();
}

bool FakeMessengerClient::IsRunning() {
  Note("IsRunning");
  if (isRunningHang_) isRunningHang_();
  if (fail_.load()) throw MessengerError("IsRunning failed");
  return running_.load();
}

bool FakeMessengerClient::Start(bool minimized, bool noSplash) {
  // Logs the two flags as digits: minimized with the splash screen shown gives "Start 10". The
  // call is logged even when it then fails.
  Note(std::string("Start ") + (minimized ? "1" : "0") + (noSplash ? "1" : "0"));
  if (fail_.load()) throw MessengerError("Start failed");
  running_.store(true);
  return true;
}

void FakeMessengerClient::Attach(int protocol, bool wait) {
  Note("Attach " + std::to_string(protocol) + (wait ? " wait" : ""));
  if (fail_.load() || failAttach_.load()) throw MessengerError("Attach failed");
  if (wait && holdAttach_.load()) {
    std::unique_lock<std::mutex> hold(lock_);
    // A cancel that came before this wait is remembered in cancel_ and ends it at once. Clearing
    // the flag makes each cancel end one held attach.
    cancelled_.wait(hold, [this] { return cancel_; });
    cancel_ = false;
    throw MessengerError("the attach was cancelled");
  }
  const int32_t answer = attachAnswer_.load();
  if (answer < -1) return;
  Post([answer](MessengerEvents& e) { e.OnAttachmentStatus(answer); });
  // A player that has finished stays joinable until Unadvise joins it, so attaching again does not
  // replay the script; after an Unadvise it plays from the start. stop_ must be cleared first, as
  // Unadvise left it set.
  if (answer == kAttachSuccess && !script_.empty() && !player_.joinable()) {
    stop_.store(false);
    player_ = std::thread([this] { Play(); });
  }
}

void FakeMessengerClient::CancelAttach() {
  std::lock_guard<std::mutex> hold(lock_);
  cancel_ = true;
  cancelled_.notify_all();
}

std::u16string FakeMessengerClient::CurrentUserHandle() {
  Note("CurrentUserHandle");
  if (fail_.load()) throw MessengerError("CurrentUserHandle failed");
  std::lock_guard<std::mutex> hold(lock_);
  return userHandle_;
}

void FakeMessengerClient::Post(std::function<void(MessengerEvents&)> event) {
  // Held across the call of the poster, so once Unadvise has cleared the sink no further event is
  // handed over.
  std::lock_guard<std::mutex> hold(postLock_);
  if (!sink_ || !post_) return;
  MessengerEvents* sink = sink_;
  post_([sink, event = std::move(event)] { event(*sink); });
}

bool FakeMessengerClient::Emit(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word[0] == '#') return true;
  int32_t status = 0;
  if (word == "close") {
    running_.store(false);
    Post([](MessengerEvents& e) { e.OnAttachmentStatus(kAttachNotAvailable); });
    return true;
  }
  if (!(in >> status)) return false;
  if (word == "wait") {
    // Sleeps in steps of 10 ms so that a stop is noticed soon; "wait 25" takes three steps, about
    // 30 ms.
    for (int waited = 0; waited < status && !stop_.load(); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
  }
  if (word == "until") {
    std::string path;
    in >> std::ws;
    // Takes the rest of the line, so the path may contain spaces. Running out of time still counts
    // as success.
    std::getline(in, path);
    std::error_code ec;
    for (int waited = 0; waited < status && !stop_.load() && !std::filesystem::exists(path, ec); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
  }
  if (word == "running") {
    running_.store(status != 0);
    return true;
  }
  if (word == "attach") {
    Post([status](MessengerEvents& e) { e.OnAttachmentStatus(status); });
    return true;
  }
  if (word == "connection") {
    Post([status](MessengerEvents& e) { e.OnConnectionStatus(status); });
    return true;
  }
  if (word == "user") {
    Post([status](MessengerEvents& e) { e.OnUserStatus(status); });
    return true;
  }
  int32_t number = 0;
  std::string rest;
  // In "message 2 4 ala|Ala|Hi" the status is 2 and this number, the type, is 4; for a call it is
  // the id.
  if (word == "message" || word == "call") in >> number;
  in >> std::ws;
  std::getline(in, rest);
  if (word == "online") {
    const auto f = Fields(rest, 2);
    const MessengerUser user{f[0], {}, f[1]};
    Post([user, status](MessengerEvents& e) { e.OnOnlineStatus(user, status); });
    return true;
  }
  if (word == "message") {
    const auto f = Fields(rest, 3);
    const ChatMessage message{number, f[2], {f[0], {}, f[1]}};
    Post([message, status](MessengerEvents& e) { e.OnMessageStatus(message, status); });
    return true;
  }
  if (word == "call") {
    const auto f = Fields(rest, 2);
    const CallInfo call{number, f[0], f[1]};
    Post([call, status](MessengerEvents& e) { e.OnCallStatus(call, status); });
    return true;
  }
  if (word == "transfer") {
    const auto f = Fields(rest, 2);
    const FileTransferInfo transfer{f[0], f[1]};
    Post([transfer, status](MessengerEvents& e) { e.OnFileTransferStatus(transfer, status); });
    return true;
  }
  return false;
}

void FakeMessengerClient::Play() {
  std::istringstream lines(script_);
  std::string line;
  while (!stop_.load() && std::getline(lines, line)) Emit(line);
  scriptDone_.store(true);
}

MessengerClientFactory FakeClientFactory(std::atomic<FakeMessengerClient*>& made,
                                         std::function<void(FakeMessengerClient&)> setup) {
  return [&made, setup = std::move(setup)]() -> std::unique_ptr<MessengerClient> {
    auto client = std::make_unique<FakeMessengerClient>();
    if (setup) setup(*client);
    // Published after setup, so a test that sees the pointer finds a prepared client. It does not
    // own the client, and a later call of the factory replaces it; `made` must outlive the
    // factory.
    made = client.get();
    return client;
  };
}

}  // namespace callumo::test
