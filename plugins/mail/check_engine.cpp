#include "plugins/mail/check_engine.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "platform/log.h"
#include "platform/text.h"
#include "plugins/mail/mail_texts.h"
#include "plugins/mail/pop3_client.h"

namespace postolan {
namespace {

// Received bytes as the plug-in's texts hold them: one unit per byte, by
// sign extension (bytes from 0x80 up give units from 0xFF80 up), as the
// stored unique ids always were.
std::u16string SignExtend(const std::string& bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char c : bytes) out += static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
  return out;
}

const char* ResultLine(int32_t e) {
  switch (e) {
    case kPop3Ok:
      return "connection OK";
    case kPop3ErrConnect:
      return "connection failed";
    case kPop3ErrLogin:
      return "wrong user name or password";
    default:
      return "server error";
  }
}

}  // namespace

void CheckEvent::Set() {
  {
    std::lock_guard<std::mutex> hold(mu_);
    set_ = true;
  }
  cv_.notify_one();
}

bool CheckEvent::Wait(uint32_t ms) {
  std::unique_lock<std::mutex> hold(mu_);
  if (ms == kInfinite)
    cv_.wait(hold, [this] { return set_; });
  else
    cv_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return set_; });
  const bool was = set_;
  set_ = false;
  return was;
}

CheckEngine::CheckEngine() = default;

void CheckEngine::SetSettings(MailSettings settings) {
  period_.store(ClampPeriod(settings.periodOfReadingMails));
  informAboutErrors_.store(settings.informAboutErrorInPopup);
  std::lock_guard<std::mutex> hold(accountsLock_);
  accounts_ = std::move(settings.accounts);
  seenUidls_ = std::move(settings.seenUidls);
  lastAccountID_ = settings.lastAccountID;
  current_ = 0;
}

MailSettings CheckEngine::Settings() {
  MailSettings s;
  s.periodOfReadingMails = period_.load();
  s.informAboutErrorInPopup = informAboutErrors_.load();
  std::lock_guard<std::mutex> hold(accountsLock_);
  s.accounts = accounts_;
  s.seenUidls = seenUidls_;
  s.lastAccountID = lastAccountID_;
  return s;
}

std::vector<MailAccount> CheckEngine::Accounts() {
  std::lock_guard<std::mutex> hold(accountsLock_);
  return accounts_;
}

void CheckEngine::ReplaceAccounts(std::vector<MailAccount> accounts) {
  std::lock_guard<std::mutex> hold(accountsLock_);
  accounts_ = std::move(accounts);
}

int32_t CheckEngine::TakeAccountId() {
  std::lock_guard<std::mutex> hold(accountsLock_);
  return lastAccountID_++;
}

int32_t CheckEngine::LastAccountId() {
  std::lock_guard<std::mutex> hold(accountsLock_);
  return lastAccountID_;
}

size_t CheckEngine::CurrentIndex() {
  std::lock_guard<std::mutex> hold(accountsLock_);
  return current_;
}

void CheckEngine::Request(uint32_t flag) {
  flags_.fetch_or(flag);
  event_.Set();
}

void CheckEngine::RequestQuit() {
  Request(kCheckFlagQuit);
  stop_.Stop();
}

uint32_t CheckEngine::SlotLengthLocked() const {
  if (accounts_.empty()) return kInfinite;
  return static_cast<uint32_t>(uint64_t(uint32_t(period_.load())) * 60000u / accounts_.size());
}

uint32_t CheckEngine::SlotLength() {
  std::lock_guard<std::mutex> hold(accountsLock_);
  return SlotLengthLocked();
}

void CheckEngine::Notify(int code) {
  if (notify_) notify_(code);
}

void CheckEngine::CheckAllPass() {
  for (size_t i = 0;; ++i) {
    {
      std::lock_guard<std::mutex> hold(accountsLock_);
      if (i >= accounts_.size()) return;
    }
    CheckAccount(i);
    if (IsSet(kCheckFlagAccountsChanged) || Stopping()) return;
  }
}

void CheckEngine::RunCheckSchedule() {
  // The first pass checks every account. A check the user asked for before
  // it began is this pass (its results are reported as the user's); one
  // asked for while it runs stays set and gets a pass of its own.
  const bool askedBefore = IsSet(kCheckFlagCheckAll);
  CheckAllPass();
  if (askedBefore) {
    ClearFlag(kCheckFlagCheckAll);
    Notify(kNotifyUserCheckOver);
  }
  uint32_t slot = SlotLength();
  while (!Stopping()) {
    uint32_t elapsed = 0;
    do {
      const uint32_t t0 = clock_->NowMs();
      const bool signalled = clock_->Wait(event_, slot == kInfinite ? kInfinite : slot - elapsed);
      // Differences of the wrapping tick count are taken modulo 2^32, so a
      // wrap between the two readings still counts what passed.
      const uint32_t passed = clock_->NowMs() - t0;
      elapsed = passed > kInfinite - elapsed ? kInfinite : elapsed + passed;
      if (signalled) {
        HandleSignal(&slot, &elapsed);
        if (Stopping()) return;
      }
    } while (slot == kInfinite || elapsed < slot);
    CheckAccount(CurrentIndex());
  }
}

void CheckEngine::HandleSignal(uint32_t* slot, uint32_t* elapsed) {
  plat::LogDebug(kLog, "CONFIG");
  if (Stopping()) return;
  if (IsSet(kCheckFlagAccountsChanged)) {
    plat::LogDebug(kLog, "ZMIANA USTAWIEN KONT");
    ClearFlag(kCheckFlagAccountsChanged);
    std::vector<size_t> firsts;
    {
      std::lock_guard<std::mutex> hold(accountsLock_);
      *slot = SlotLengthLocked();
      current_ = accounts_.empty() ? 0 : current_ % accounts_.size();
      std::set<int32_t> ids;
      for (size_t i = 0; i < accounts_.size(); ++i) {
        ids.insert(accounts_[i].accountID);
        if (accounts_[i].first) firsts.push_back(i);
      }
      // The ids seen for accounts that are gone are forgotten.
      for (auto it = seenUidls_.begin(); it != seenUidls_.end();)
        it = ids.count(it->first) ? std::next(it) : seenUidls_.erase(it);
    }
    // New and re-enabled accounts record the mail already waiting at once.
    for (const size_t i : firsts) {
      if (Stopping()) return;
      plat::LogDebug(kLog, "SPRAWDZAM !");
      CheckAccount(i);
    }
  }
  if (IsSet(kCheckFlagCheckAll)) {
    CheckAllPass();
    ClearFlag(kCheckFlagCheckAll);
    Notify(kNotifyUserCheckOver);
    *elapsed = 0;
  }
}

UidlMatch MatchUidls(const std::vector<std::u16string>& known, const std::vector<std::u16string>& listed) {
  UidlMatch match;
  const auto equal = [&match](std::u16string_view a, std::u16string_view b) {
    ++match.steps;
    return a == b;
  };
  using Ids = std::unordered_set<std::u16string_view, std::hash<std::u16string_view>, decltype(equal)>;
  const auto set = [&](const std::vector<std::u16string>& ids) {
    Ids out(ids.size(), std::hash<std::u16string_view>(), equal);
    for (const std::u16string& id : ids) out.insert(id);
    match.steps += ids.size();
    return out;
  };
  const Ids before = set(known), now = set(listed);
  for (size_t j = 0; j < listed.size(); ++j)
    if (!before.count(listed[j])) match.fresh.push_back(int(j) + 1);
  for (const std::u16string& u : known)
    if (!now.count(u)) match.gone.push_back(&u);
  match.steps += listed.size() + known.size();
  return match;
}

bool CheckEngine::CheckAccount(size_t index) {
  MailAccount work;
  {
    std::lock_guard<std::mutex> hold(accountsLock_);
    if (accounts_.empty()) return true;
    if (current_ >= accounts_.size()) current_ = 0;
    current_ = (current_ + 1) % accounts_.size();
    // A list that shrank since the caller read its size checks nothing.
    if (index >= accounts_.size()) return true;
    accounts_[index].lastTimeChecking = TickCount();
    work = accounts_[index];
  }
  if (!work.read) return true;

  Pop3Client session(work.connType, timeouts_, &stop_);
  std::vector<std::string> listed;
  std::vector<std::u16string> known;
  bool listing = false;  // the remembered ids are out of the map
  bool ok = session.Pop3Connect(work.serverName, work.port) && session.Pop3Login(work.login, work.password);
  if (ok) {
    work.previousConnOK = true;
    {
      std::lock_guard<std::mutex> hold(accountsLock_);
      auto range = seenUidls_.equal_range(work.accountID);
      for (auto it = range.first; it != range.second; ++it) known.push_back(it->second);
      seenUidls_.erase(range.first, range.second);
    }
    listing = true;
    ok = session.Pop3ListUidl(listed);
  }
  if (Stopping()) {
    // An interrupted check is no failure of the account; what it took out
    // of the map goes back.
    if (listing) {
      std::lock_guard<std::mutex> hold(accountsLock_);
      for (const std::u16string& u : known) seenUidls_.emplace(work.accountID, u);
    }
    return false;
  }
  if (listing && !ok) {
    // Without a listing the remembered ids stay, or the next check would
    // take every waiting message for new.
    std::lock_guard<std::mutex> hold(accountsLock_);
    for (const std::u16string& u : known) seenUidls_.emplace(work.accountID, u);
  }
  if (ok) {
    std::vector<std::u16string> ids;
    ids.reserve(listed.size());
    for (const std::string& u : listed) ids.push_back(SignExtend(u));
    const UidlMatch match = MatchUidls(known, ids);
    for (const std::u16string* u : match.gone)
      plat::LogDebug(kLog, "USUWAM :: %s", std::string(u->begin(), u->end()).c_str());
    report_.accountName = work.accountName;
    report_.nrOfCommonMessages = work.nrOfCommonMessages;
    report_.useCommonMessages = work.useCommonMessages;
    const std::vector<int>& fresh = match.fresh;
    {
      std::lock_guard<std::mutex> hold(accountsLock_);
      for (const std::u16string& id : ids) seenUidls_.emplace(work.accountID, id);
    }
    if (work.first) {
      plat::LogDebug(kLog, "first check of %s: %zu messages recorded",
                     plat::U16ToUtf8(work.accountName).c_str(), ids.size());
    } else if (work.useCommonMessages) {
      if (fresh.size() < static_cast<uint32_t>(work.nrOfCommonMessages)) {
        for (const int n : fresh) {
          std::string block;
          session.Pop3Top(n, block);
          // A block the server cut off or refused names no sender or
          // subject, and the connection is gone or out of step: no more are
          // asked for, and the new mail is announced by its count.
          if (session.Error() != kPop3Ok) {
            report_.headerBlocks.clear();
            break;
          }
          report_.headerBlocks.push_back(block);
        }
        report_.count =
            static_cast<int32_t>(session.Error() == kPop3Ok ? report_.headerBlocks.size() : fresh.size());
      } else {
        report_.count = static_cast<int32_t>(fresh.size());
      }
    }
    session.Pop3Quit();
    work.first = false;
    report_.account = work;
    Notify(IsSet(kCheckFlagCheckAll) ? kNotifyUserCheckDone : kNotifyScheduledDone);
  }
  const int32_t e = session.Error();
  work.errorNr = e;
  work.nrOfError = e == kPop3Ok ? 0 : work.nrOfError + 1;
  if (e != kPop3Ok) {
    plat::LogInfo(kLog, "check of %s failed: %s", plat::U16ToUtf8(work.accountName).c_str(),
                  session.Detail().c_str());
    if (work.nrOfError % kErrorReportEvery == 0 || IsSet(kCheckFlagCheckAll)) {
      report_.account = work;
      Notify(kNotifyCheckError);
    }
  }
  plat::LogDebug(kLog, "%s", ResultLine(e));
  {
    std::lock_guard<std::mutex> hold(accountsLock_);
    for (MailAccount& a : accounts_) {
      if (a.accountID != work.accountID) continue;
      a.errorNr = work.errorNr;
      a.nrOfError = work.nrOfError;
      a.first = work.first;
      a.previousConnOK = work.previousConnOK;
    }
  }
  return e == kPop3Ok;
}

}  // namespace postolan
