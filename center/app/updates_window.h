// The steps of the classic updates window, without its widgets: which of
// its five states it is in, what each state shows, what its two buttons and
// its timer do, and the lines of its list. The window (with the program's
// windows) draws the view this gives and runs the timer while asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "center/app/update/server_communicator.h"
#include "center/app/update/update_states.h"

namespace center {

// The phrase that says why a download failed; null when nothing more is
// known. The updates window and the main window say it alike.
const char16_t* DownloadFailurePhrase(DownloadFailure failure);

class InstalledProductList;
class ServerCommunicator;
class ServiceUpdate;

// What the window needs of the update client.
class IUpdatesSource {
 public:
  virtual ~IUpdatesSource() = default;
  virtual InstallState installState() const = 0;
  // Bytes received and to receive of the approved downloads.
  virtual void totals(int64_t& received, int64_t& total) const = 0;
  virtual void startDownloads() = 0;
  virtual void stopDownloads() = 0;
  virtual void executeUpdates() = 0;
  // The approved downloads whose last attempt failed, and why.
  virtual std::vector<DownloadProblem> downloadProblems() const = 0;
  // Queues the failed downloads again.
  virtual void retryDownloads() = 0;
  // The products whose installers failed in the last installation.
  virtual std::vector<std::u16string> installFailures() const = 0;
  // The name the user knows a product by: the installed product's, else its label.
  virtual std::u16string productName(const std::u16string& label) const = 0;
};

// The update client itself as the window's source.
class CommunicatorUpdatesSource : public IUpdatesSource {
 public:
  // `installed` gives the installed products whose names stand for their
  // labels (it may be empty, or give null).
  explicit CommunicatorUpdatesSource(std::shared_ptr<ServerCommunicator> communicator,
                                     std::function<const InstalledProductList*()> installed = {})
      : communicator_(std::move(communicator)), installed_(std::move(installed)) {}
  InstallState installState() const override;
  void totals(int64_t& received, int64_t& total) const override;
  void startDownloads() override;
  void stopDownloads() override;
  void executeUpdates() override;
  std::vector<DownloadProblem> downloadProblems() const override;
  void retryDownloads() override;
  std::vector<std::u16string> installFailures() const override;
  std::u16string productName(const std::u16string& label) const override;

 private:
  std::shared_ptr<ServerCommunicator> communicator_;
  std::function<const InstalledProductList*()> installed_;
};

enum class UpdatesWindowState : int {
  Offered = 0,
  Downloading = 1,
  ReadyToInstall = 2,
  Installing = 3,
  Done = 4
};

// The window's timer, which follows the downloads and the installation.
inline constexpr std::chrono::milliseconds kUpdatesWindowTick{400};

struct UpdatesWindowView {
  // The list reaches down over the status and progress rows.
  bool listStretched = true;
  bool statusShown = false;
  bool progressShown = false;
  bool mainEnabled = true;
  // The main button's phrase; null keeps the window's own text.
  const char16_t* mainPhrase = nullptr;
  bool cancelEnabled = true;
  std::u16string status;
  // The bar runs without a position while the installers work.
  bool marquee = false;
  int64_t progressMax = 1;
  int64_t progressValue = 0;
};

class UpdatesWindowSteps {
 public:
  using Translate = std::function<std::u16string(const char16_t* phrase)>;
  // `decision` gets the user's answer to the offer.
  UpdatesWindowSteps(IUpdatesSource& source, Translate translate, std::function<void(bool approve)> decision);

  // The state the window opens in, from the client's install state: downloads
  // still running are resumed (state 1), finished ones wait for the install
  // (state 2), anything else is an offer (state 0, the only one listing
  // sizes).
  void open();
  UpdatesWindowState state() const { return state_; }
  bool showsSizes() const { return showsSizes_; }
  bool timerRunning() const { return timerRunning_; }
  const UpdatesWindowView& view() const { return view_; }

  // The main button: consent, install, or (when done) close; while a
  // download has failed, it tries the failed downloads again. True: close
  // the window.
  bool mainButton();
  // Declines the offer in state 0, stops the downloads in state 1; the
  // window closes in every state.
  void cancel();
  // The timer: the end of the installation (with the installers that
  // failed), the end of the downloads, a download that failed, or the
  // progress of the downloads.
  void tick();

  // One line per offered product, in the reply's order: the installed
  // product's name (the label when it is not installed), " (v1.2.3)", and
  // with `sizes` " (5.0 MB)".
  static std::vector<std::u16string> OfferLines(const ServiceUpdate& reply,
                                                const InstalledProductList* installed, bool sizes);

 private:
  void updateView();

  IUpdatesSource& source_;
  Translate translate_;
  std::function<void(bool)> decision_;
  UpdatesWindowState state_ = UpdatesWindowState::Offered;
  bool showsSizes_ = true;
  bool timerRunning_ = false;
  bool rangeSet_ = false;
  // A download failed: the status says which and why, and the main button
  // tries again.
  bool downloadFailed_ = false;
  std::u16string failureText_;
  std::u16string downloadText_;
  UpdatesWindowView view_;
};

}  // namespace center
