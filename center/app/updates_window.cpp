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

}  // namespace

InstallState CommunicatorUpdatesSource::installState() const { return communicator_->installState(); }
void CommunicatorUpdatesSource::totals(int64_t& received, int64_t& total) const {
  communicator_->downloadManager()->totals(received, total);
}
void CommunicatorUpdatesSource::startDownloads() { communicator_->downloadManager()->start(); }
void CommunicatorUpdatesSource::stopDownloads() { communicator_->downloadManager()->stop(); }
void CommunicatorUpdatesSource::executeUpdates() { communicator_->executeUpdates(); }

UpdatesWindowSteps::UpdatesWindowSteps(IUpdatesSource& source, Translate translate,
                                       std::function<void(bool)> decision)
    : source_(source), translate_(std::move(translate)), decision_(std::move(decision)) {}

void UpdatesWindowSteps::open() {
  switch (source_.installState()) {
    case InstallState::Downloading:
      state_ = UpdatesWindowState::Downloading;
      showsSizes_ = false;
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

void UpdatesWindowSteps::updateView() {
  UpdatesWindowView v;
  const int64_t keepMax = view_.progressMax, keepValue = view_.progressValue;
  switch (state_) {
    case UpdatesWindowState::Offered:
      break;
    case UpdatesWindowState::Downloading:
      v.listStretched = false;
      v.statusShown = v.progressShown = true;
      v.mainEnabled = false;
      downloadText_ = translate_(kPhraseDownloading);
      v.status = downloadText_;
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
      v.status = translate_(kPhraseDone);
      break;
  }
  view_ = v;
}

bool UpdatesWindowSteps::mainButton() {
  if (state_ == UpdatesWindowState::Done) return true;
  if (state_ == UpdatesWindowState::Offered)
    state_ = UpdatesWindowState::Downloading;
  else if (state_ == UpdatesWindowState::ReadyToInstall)
    state_ = UpdatesWindowState::Installing;
  else
    return false;  // a disabled button
  updateView();
  if (state_ == UpdatesWindowState::Downloading) {
    if (decision_) decision_(true);
    rangeSet_ = false;
  } else {
    source_.executeUpdates();
  }
  timerRunning_ = true;
  return false;
}

void UpdatesWindowSteps::cancel() {
  if (state_ == UpdatesWindowState::Offered && decision_) {
    // Answered once: a window closing after its answer adds no second one.
    auto decision = std::move(decision_);
    decision_ = nullptr;
    decision(false);
  } else if (state_ == UpdatesWindowState::Downloading) {
    source_.stopDownloads();
  }
  timerRunning_ = false;
}

void UpdatesWindowSteps::tick() {
  const InstallState install = source_.installState();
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
  int64_t received = 0, total = 0;
  source_.totals(received, total);
  if (total <= 0) total = 1;  // nothing known to fetch yet: no division by zero
  if (!rangeSet_) {
    view_.progressMax = total;
    rangeSet_ = true;
  }
  view_.progressValue = received;
  const int percent = static_cast<int>(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  char figures[64];
  std::snprintf(figures, sizeof figures, " %d%% (%lld / %lld KB)", percent,
                static_cast<long long>(received / 1024), static_cast<long long>(total / 1024));
  view_.status = downloadText_ + plat::Utf8ToU16(figures);
}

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
