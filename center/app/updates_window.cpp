/*
 * Drives the updates window as a state machine over an update source and prepares the texts it
 * shows. open() picks the first state from the source's install state; after that mainButton() and
 * tick() move it on, and cancel() ends it. Each change of state goes through updateView(), which
 * rebuilds view_ completely, while tick() writes download progress straight into the existing
 * view. timerRunning_ tells the window whether to keep calling tick(), the one place where the end
 * of downloads or of an installation is noticed.
 */
#include "center/app/updates_window.h"

#include <cstdio>

#include "center/app/framework/text.h"
#include "center/app/products.h"
#include "center/app/update/product_download_manager.h"
#include "center/app/update/server_communicator.h"
#include "center/app/update/service_replies.h"
#include "platform/text.h"

namespace center {

namespace {

constexpr char16_t kPhraseInstall[] = u"ProductUpdatesForm.Install";
constexpr char16_t kPhraseFinish[] = u"ProductUpdatesForm.Finish";
constexpr char16_t kPhraseDone[] = u"ProductUpdatesForm.UpdateStatus.Done";
constexpr char16_t kPhraseDownloading[] = u"RerizadOdizuzForm.UpdateStatus.Downloading";
constexpr char16_t kPhraseReady[] = u"RerizadOdizuzForm.UpdateStatus.ClickToExecuteAgreement";
constexpr char16_t kPhraseExecuting[] = u"RerizadOdizuzForm.UpdateStatus.ExecutingBinaries";
// "%1" stands for the product's name.
constexpr char16_t kPhraseDownloadFailed[] = u"RerizadOdizuzForm.UpdateStatus.DownloadFailed";
constexpr char16_t kPhraseInstallFailed[] = u"RerizadOdizuzForm.Updates.InstallFailed";

// "%1" of a phrase's text replaced by `name`.
std::u16string WithName(std::u16string text, const std::u16string& name) {
  // Replaces the first "%1" only, and does not search the inserted name again. Text without the
  // mark is returned unchanged.
  if (const size_t at = text.find(u"%1"); at != std::u16string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace

const char16_t* DownloadFailurePhrase(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::Connection:
      return u"RerizadOdizuzForm.DownloadFailure.Connection";
    case DownloadFailure::TooLarge:
      return u"RerizadOdizuzForm.DownloadFailure.TooLarge";
    case DownloadFailure::NoSpace:
      return u"RerizadOdizuzForm.DownloadFailure.NoSpace";
    case DownloadFailure::NotSecure:
      return u"RerizadOdizuzForm.DownloadFailure.NotSecure";
    case DownloadFailure::Checksum:
      return u"RerizadOdizuzForm.DownloadFailure.Checksum";
    case DownloadFailure::FileError:
      return u"RerizadOdizuzForm.DownloadFailure.FileError";
    // None and values without a phrase end here; callers must test for null before translating.
    default:
      return nullptr;
  }
}

InstallState CommunicatorUpdatesSource::installState() const { return communicator_->installState(); }
void CommunicatorUpdatesSource::totals(int64_t& received, int64_t& total) const {
  communicator_->downloadManager()->totals(received, total);
}
void CommunicatorUpdatesSource::startDownloads() { communicator_->downloadManager()->start(); }
void CommunicatorUpdatesSource::stopDownloads() { communicator_->downloadManager()->stop(); }
void CommunicatorUpdatesSource::executeUpdates() { communicator_->executeUpdates(); }
std::vector<DownloadProblem> CommunicatorUpdatesSource::downloadProblems() const {
  return communicator_->downloadProblems();
}
void CommunicatorUpdatesSource::retryDownloads() { communicator_->retryDownloads(); }
std::vector<std::u16string> CommunicatorUpdatesSource::installFailures() const {
  return communicator_->installFailures();
}
// The list is asked for on each call, so a changed set of installed products shows at once. A
// missing callback, a null list and an unknown label all fall back to the label itself.
std::u16string CommunicatorUpdatesSource::productName(const std::u16string& label) const {
  const InstalledProductList* installed = installed_ ? installed_() : nullptr;
  const InstalledProduct* known = installed ? installed->findByCode(label) : nullptr;
  return known ? known->displayName() : label;
}

// The source is held by reference and must outlive this object. The decision callback may be
// empty, and is tested before each call.
UpdatesWindowSteps::UpdatesWindowSteps(IUpdatesSource& source, Translate translate,
                                       std::function<void(bool)> decision)
    : source_(source), translate_(std::move(translate)), decision_(std::move(decision)) {}

void UpdatesWindowSteps::open() {
  switch (source_.installState()) {
    case InstallState::Downloading:
      state_ = UpdatesWindowState::Downloading;
      showsSizes_ = false;
      // Makes the next tick take the bar's range from the totals of this run.
      rangeSet_ = false;
      source_.startDownloads();
      timerRunning_ = true;
      break;
    case InstallState::ReadyToInstall:
      state_ = UpdatesWindowState::ReadyToInstall;
      showsSizes_ = false;
      break;
    default:
      state_ = UpdatesWindowState::Offered;
      showsSizes_ = true;
      break;
  }
  updateView();
}

// Starts from a default view, so each state sets only what differs from the defaults and nothing
// leaks over from the state before. It must run after the state, downloadFailed_ and failureText_
// have been changed, since it reads them.
void UpdatesWindowSteps::updateView() {
  UpdatesWindowView v;
  // Saved because the fresh view would put the bar back to 0 of 1 whenever the text is redrawn
  // during a download.
  const int64_t keepMax = view_.progressMax, keepValue = view_.progressValue;
  switch (state_) {
    case UpdatesWindowState::Offered:
      break;
    case UpdatesWindowState::Downloading:
      v.listStretched = false;
      v.statusShown = v.progressShown = true;
      // While downloads run the main button has nothing to do; it is enabled only to offer another
      // try after a failure.
      v.mainEnabled = downloadFailed_;
      // Kept without figures, because tick() appends the current ones to it each time.
      downloadText_ = translate_(kPhraseDownloading);
      v.status = downloadFailed_ ? failureText_ : downloadText_;
      v.progressMax = keepMax;
      v.progressValue = keepValue;
      break;
    case UpdatesWindowState::ReadyToInstall:
      v.listStretched = false;
      v.statusShown = v.progressShown = true;
      v.mainPhrase = kPhraseInstall;
      v.status = translate_(kPhraseReady);
      v.progressMax = keepMax;
      break;
    case UpdatesWindowState::Installing:
      v.listStretched = false;
      v.statusShown = v.progressShown = true;
      v.mainEnabled = false;
      v.mainPhrase = kPhraseInstall;
      v.cancelEnabled = false;
      v.status = translate_(kPhraseExecuting);
      v.marquee = true;
      break;
    case UpdatesWindowState::Done:
      v.listStretched = false;
      v.statusShown = true;
      v.progressShown = true;
      v.mainPhrase = kPhraseFinish;
      v.cancelEnabled = false;
      // Installers that failed are named: their updates were not installed.
      for (const std::u16string& label : source_.installFailures()) {
        if (!v.status.empty()) v.status += u"\n";
        v.status += WithName(translate_(kPhraseInstallFailed), source_.productName(label));
      }
      // The plain success text appears only if no installer failed; otherwise the lines above, one
      // per failed product, are the whole status.
      if (v.status.empty()) v.status = translate_(kPhraseDone);
      break;
  }
  view_ = v;
}

bool UpdatesWindowSteps::mainButton() {
  if (state_ == UpdatesWindowState::Done) return true;
  if (state_ == UpdatesWindowState::Downloading && downloadFailed_) {
    // Cleared before updateView(), so that the redraw disables the button again and replaces the
    // failure text with the download text.
    downloadFailed_ = false;
    rangeSet_ = false;
    source_.retryDownloads();
    updateView();
    timerRunning_ = true;
    return false;
  }
  if (state_ == UpdatesWindowState::Offered)
    state_ = UpdatesWindowState::Downloading;
  else if (state_ == UpdatesWindowState::ReadyToInstall)
    state_ = UpdatesWindowState::Installing;
  else
    return false;  // a disabled button
  // The view already shows the new state, with the button disabled, before the calls below reach
  // the callback or the source.
  updateView();
  if (state_ == UpdatesWindowState::Downloading) {
    // Consent only reports the answer; starting the downloads is left to the callback, as
    // startDownloads() is called from open() alone.
    if (decision_) decision_(true);
    rangeSet_ = false;
  } else {
    // Comes before the timer is started, because tick() takes an Idle install state for the end of
    // the installation.
    source_.executeUpdates();
  }
  timerRunning_ = true;
  return false;
}

void UpdatesWindowSteps::cancel() {
  if (state_ == UpdatesWindowState::Offered && decision_) {
    // Answered once: a window closing after its answer adds no second one.
    auto decision = std::move(decision_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly. This
    // happens before the call, so that a cancel() made from inside the callback finds nothing left
    // to answer.
    decision_ = nullptr;
    decision(false);
  } else if (state_ == UpdatesWindowState::Downloading) {
    source_.stopDownloads();
  }
  timerRunning_ = false;
}

void UpdatesWindowSteps::tick() {
  const InstallState install = source_.installState();
  // Handled first and left by its own return: a source that still reports ReadyToInstall would
  // otherwise send the window back to the state before the installation.
  if (state_ == UpdatesWindowState::Installing) {
    if (install == InstallState::Idle) {
      timerRunning_ = false;
      state_ = UpdatesWindowState::Done;
      updateView();
    }
    return;
  }
  if (install == InstallState::ReadyToInstall) {
    timerRunning_ = false;
    state_ = UpdatesWindowState::ReadyToInstall;
    updateView();
    return;
  }
  // A failed download is no progress: the status says which failed and why
  // until the user tries again.
  const std::vector<DownloadProblem> problems =
      state_ == UpdatesWindowState::Downloading ? source_.downloadProblems() : std::vector<DownloadProblem>();
  // Only the first problem is worded, even if several downloads failed. The timer keeps running,
  // so later ticks notice when the list changes or empties.
  if (!problems.empty()) {
    std::u16string text =
        WithName(translate_(kPhraseDownloadFailed), source_.productName(problems.front().label));
    if (const char16_t* why = DownloadFailurePhrase(problems.front().failure)) text += u" " + translate_(why);
    // Redraws only when the message is new, not on every tick while the same failure lasts.
    if (!downloadFailed_ || text != failureText_) {
      downloadFailed_ = true;
      failureText_ = std::move(text);
      updateView();
    }
    return;
  }
  // The problems are gone without the button having been pressed: the button is disabled again,
  // and the figures below replace the plain status.
  if (downloadFailed_) {
    downloadFailed_ = false;
    updateView();
  }
  int64_t received = 0, total = 0;
  source_.totals(received, total);
  if (total <= 0) total = 1;  // nothing known to fetch yet: no division by zero
  if (!rangeSet_) {
    view_.progressMax = total;
    rangeSet_ = true;
  }
  view_.progressValue = received;
  // Computed in floating point, as integer division would give 0 until the end; the cast then cuts
  // off the fraction. For 1048576 of 3145728 bytes the text is " 33% (1024 / 3072 KB)".
  const int percent = static_cast<int>(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  char figures[64];
  std::snprintf(figures, sizeof figures, " %d%% (%lld / %lld KB)", percent,
                static_cast<long long>(received / 1024), static_cast<long long>(total / 1024));
  // Built from downloadText_ rather than from the current status, so figures do not pile up from
  // tick to tick.
  view_.status = downloadText_ + plat::Utf8ToU16(figures);
}

// Needs no window state, so it can be called without an instance. The version shown is the offered
// one, even where the name comes from the installed product; a null list leaves every line with
// its label.
std::vector<std::u16string> UpdatesWindowSteps::OfferLines(const ServiceUpdate& reply,
                                                           const InstalledProductList* installed,
                                                           bool sizes) {
  std::vector<std::u16string> lines;
  for (const auto& product : reply.products()) {
    const InstalledProduct* known = installed ? installed->findByCode(product->label()) : nullptr;
    std::u16string line = known ? known->displayName() : product->label();
    line += u" (v" + product->version().toString(3) + u")";
    if (sizes) line += u" (" + FormatByteSize(product->size()) + u")";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace center
