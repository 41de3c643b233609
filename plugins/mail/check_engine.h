// The check scheduler and new-mail detection. The worker thread spends its
// life in RunCheckSchedule: the checks of all accounts are spread evenly
// over the period, one account per slot, and the loop reacts at once to the
// host thread's requests (accounts changed, check everything now, quit).
// CheckAccount checks one account over POP3: the messages whose unique ids
// were not on the server at the previous check are new; a few of them get
// their headers fetched; failures are counted; the result goes to the
// notification step through NewMailReport.
//
// Locks: AccountsLock (the account list, the next account id and the seen
// ids) is held only while copying, never across network I/O. The flag word
// is changed with atomic read-modify-writes; each request signals the
// engine's auto-reset event.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/mail/mail_account.h"
#include "plugins/mail/mail_connection.h"

namespace postolan {

// The flag word.
constexpr uint32_t kCheckFlagQuit = 1;
constexpr uint32_t kCheckFlagAccountsChanged = 2;
constexpr uint32_t kCheckFlagCheckAll = 4;

// A wait without a time-out, and the slot length with no accounts.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Sub-codes of the worker's notifications (MAIL_EVENT_NOTIFY).
enum NotifyCode : int {
  kNotifyScheduledDone = 1,
  kNotifyCheckError = 2,
  kNotifyUserCheckDone = 3,
  kNotifyChecking = 4,
  // The check of every account the user asked for is over (its results
  // were reported): its "checking" popup goes.
  kNotifyUserCheckOver = 5,
};

// Every 4th failure in a row of a scheduled check is reported.
constexpr int32_t kErrorReportEvery = 4;

// The unique ids of a mailbox's listing against those of the previous check:
// the numbers (from 1) of the listed messages that are new, and the ids that
// are no longer listed. Linear in both sizes: a mailbox holds up to hundreds
// of thousands of messages.
struct UidlMatch {
  std::vector<int> fresh;
  std::vector<const std::u16string*> gone;  // into `known`
  // The ids put in a set or looked up there, and the ids compared: the work
  // of the match.
  size_t steps = 0;
};
UidlMatch MatchUidls(const std::vector<std::u16string>& known, const std::vector<std::u16string>& listed);

// An auto-reset event.
class CheckEvent {
 public:
  void Set();
  // True when set within `ms` (kInfinite: no limit); the event is then reset.
  bool Wait(uint32_t ms);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

// The millisecond clock and the event wait of the schedule; tests put a
// clock of their own in its place.
class ScheduleClock {
 public:
  virtual ~ScheduleClock() = default;
  virtual uint32_t NowMs() = 0;
  virtual bool Wait(CheckEvent& event, uint32_t ms) = 0;
};

// The system's tick count and a real wait.
class SystemScheduleClock : public ScheduleClock {
 public:
  uint32_t NowMs() override { return TickCount(); }
  bool Wait(CheckEvent& event, uint32_t ms) override { return event.Wait(ms); }
};

// What the last check found, for the notification step (worker thread only).
struct NewMailReport {
  std::vector<std::string> headerBlocks;  // header parts of TOP replies, as received
  std::u16string accountName;
  int32_t nrOfCommonMessages = kDefaultCommonMessages;
  bool useCommonMessages = true;
  MailAccount account;
  int32_t count = 0;
  void Clear() {
    headerBlocks.clear();
    count = 0;
  }
};

class CheckEngine {
 public:
  CheckEngine();

  // Set up before the worker starts.
  void SetClock(ScheduleClock* clock) { clock_ = clock ? clock : &systemClock_; }
  void SetTimeouts(MailTimeouts timeouts) { timeouts_ = timeouts; }
  // Called on the worker with a NotifyCode; the report is ready for it.
  void SetNotify(std::function<void(int)> notify) { notify_ = std::move(notify); }

  // The whole state, as the configuration file keeps it.
  void SetSettings(MailSettings settings);
  MailSettings Settings();

  // Copies of the account list, and its replacement (the settings dialog's
  // OK), under AccountsLock.
  std::vector<MailAccount> Accounts();
  void ReplaceAccounts(std::vector<MailAccount> accounts);
  // The next account id; the counter goes up by one.
  int32_t TakeAccountId();
  int32_t LastAccountId();
  void SetPeriod(int32_t minutes) { period_.store(ClampPeriod(minutes)); }
  int32_t Period() const { return period_.load(); }
  void SetInformAboutErrors(bool on) { informAboutErrors_.store(on); }
  bool InformAboutErrors() const { return informAboutErrors_.load(); }

  // Host thread: sets a flag and signals the event.
  void Request(uint32_t flag);
  bool IsSet(uint32_t flag) const { return (flags_.load() & flag) != 0; }
  // Quit: the flag, the event, and every network wait ended.
  void RequestQuit();

  // Clears the flags and the stop, for a worker started again.
  void ResetFlags() {
    flags_.store(0);
    stop_.Reset();
  }

  // The worker's loop; returns once quit is requested.
  void RunCheckSchedule();
  // One check of the account at `index`; true when it succeeded or there
  // was nothing to check.
  bool CheckAccount(size_t index);

  NewMailReport& Report() { return report_; }
  CheckEvent& Event() { return event_; }
  size_t CurrentIndex();
  // The slot length now (kInfinite without accounts).
  uint32_t SlotLength();

 private:
  void ClearFlag(uint32_t flag) { flags_.fetch_and(~flag); }
  bool Stopping() const { return IsSet(kCheckFlagQuit); }
  void CheckAllPass();
  // Handles a signalled event; may restart the slot.
  void HandleSignal(uint32_t* slot, uint32_t* elapsed);
  uint32_t SlotLengthLocked() const;
  void Notify(int code);

  SystemScheduleClock systemClock_;
  ScheduleClock* clock_ = &systemClock_;
  MailTimeouts timeouts_;
  std::function<void(int)> notify_;
  CheckEvent event_;
  StopSignal stop_;
  std::atomic<uint32_t> flags_{0};
  std::atomic<int32_t> period_{kDefaultPeriodMinutes};
  std::atomic<bool> informAboutErrors_{true};

  std::mutex accountsLock_;  // AccountsLock
  std::vector<MailAccount> accounts_;
  SeenUidlMap seenUidls_;
  int32_t lastAccountID_ = 0;
  size_t current_ = 0;

  NewMailReport report_;
};

}  // namespace postolan
