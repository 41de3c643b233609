// The requests the pages of the control center make of servers (a form's submission): each is sent
// with a download task (certificates verified) and its answer handed to the element that asked, on
// the thread that owns the view.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "center/app/framework/file_download_task.h"
#include "platform/htmlayout/htmlayout.h"

namespace center {

class PageRequests {
 public:
  // Runs a function on the view's thread (a window passes its loop's invoke).
  using Deliver = std::function<void(std::function<void()>)>;
  // How long the destructor waits for the transfers it cancels, unless told otherwise.
  static constexpr std::chrono::milliseconds kTransferEndWait{5000};
  explicit PageRequests(Deliver deliver, std::chrono::milliseconds transferEndWait = kTransferEndWait);

  // Answers that arrive afterwards are dropped; transfers still running are cancelled and their
  // threads waited for.
  ~PageRequests();
  PageRequests(const PageRequests&) = delete;
  PageRequests& operator=(const PageRequests&) = delete;

  // Serves a view's HLN_HTTP_REQUEST notification; false for any other record.
  bool handle(NMHL_HEADER* record);

  // The parameters as "name=value&..." with everything but unreserved characters percent-encoded
  // from UTF-8 (spaces as "+").
  static std::string encode(const REQUEST_PARAM* params, unsigned count);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  const std::chrono::milliseconds transferEndWait_;
  TransferThreads transfers_;
};

}  // namespace center
