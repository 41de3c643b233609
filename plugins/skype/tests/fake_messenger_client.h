// FakeMessengerClient: a fake of the messenger client's automation library,
// which no client offers on Linux. It stands in for the library's automation
// object: it answers whether the client runs, starts it, attaches (or keeps
// an attach waiting until it is cancelled), names the signed-in user, and
// delivers events the test emits or an event script plays.
//
// Event scripts, one event a line ("#" starts a comment):
//   wait MS                          pause
//   until MS PATH                    pause until the file PATH exists (MS at most)
//   running 0|1                      the client runs or not
//   attach STATUS                    attachment status
//   connection STATUS                network connection status
//   user STATUS                      the signed-in user's own status
//   online STATUS HANDLE|NAME        a contact's status
//   message STATUS TYPE HANDLE|NAME|BODY
//   call STATUS ID HANDLE|NAME
//   transfer STATUS NAME|FILE
//   close                            the client closes (not running, status 3)
// A script starts playing at the first attach that succeeds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/skype/messenger_client.h"

namespace callumo::test {

class FakeMessengerClient : public MessengerClient {
 public:
  FakeMessengerClient();
  ~FakeMessengerClient() override;

  // ---- The library's side ----
  void Advise(MessengerEvents* sink, EventPoster post) override;
  void Unadvise() override;
  bool IsRunning() override;
  bool Start(bool minimized, bool noSplash) override;
  void Attach(int protocol, bool wait) override;
  void CancelAttach() override;
  std::u16string CurrentUserHandle() override;

  // ---- The test's side ----
  void SetRunning(bool running) { running_.store(running); }
  // The attachment status an attach is answered with (-2: no answer).
  void SetAttachAnswer(int32_t status) { attachAnswer_.store(status); }
  // A waiting attach stays blocked until it is cancelled.
  void HoldAttach(bool hold) { holdAttach_.store(hold); }
  // Every call of the library fails, or only Attach.
  void FailNextCalls(bool fail) { fail_.store(fail); }
  void FailAttach(bool fail) { failAttach_.store(fail); }
  // IsRunning calls `hang` before it answers (a library that hangs until
  // the test lets it go). Set before the plug-in's first call.
  void HangIsRunning(std::function<void()> hang) { isRunningHang_ = std::move(hang); }
  void SetUserHandle(const std::u16string& handle);
  // The calls the plug-in made, in order: "IsRunning", "Start", "Attach 5 wait" ...
  std::vector<std::string> Calls() const;
  bool Advised() const;
  // Runs one script line now (on the calling thread); false for a line not understood.
  bool Emit(const std::string& line);
  // Plays `script` on a thread of its own from the first successful attach.
  void SetScript(const std::string& script) { script_ = script; }
  bool ScriptDone() const { return scriptDone_.load(); }

 private:
  void Note(const std::string& call);
  void Post(std::function<void(MessengerEvents&)> event);
  void Play();

  mutable std::mutex lock_;  // the call log, the user, the cancel flag
  std::condition_variable cancelled_;
  // The sink and its poster have a lock of their own: a post runs into the
  // connection thread's lock, which is held while an attach is cancelled.
  mutable std::mutex postLock_;
  MessengerEvents* sink_ = nullptr;
  EventPoster post_;
  std::vector<std::string> calls_;
  std::u16string userHandle_ = u"ja.sam";
  bool cancel_ = false;
  std::atomic<bool> running_{true};
  std::atomic<int32_t> attachAnswer_{0};
  std::atomic<bool> holdAttach_{false};
  std::atomic<bool> fail_{false};
  std::atomic<bool> failAttach_{false};
  std::function<void()> isRunningHang_;
  std::string script_;
  std::thread player_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> scriptDone_{false};
};

// A factory that makes a FakeMessengerClient prepared by `setup` (when given)
// and names it in `made`.
MessengerClientFactory FakeClientFactory(std::atomic<FakeMessengerClient*>& made,
                                         std::function<void(FakeMessengerClient&)> setup = {});

}  // namespace callumo::test
