// Fetches the installers of approved updates into the control center's
// downloads folder, one file at a time and in queue order, continuing files
// that were partly fetched before. A finished installer is made executable
// (0700) only once it is whole, of the expected size and digest; until then
// it is a plain private file, and a file that turns out otherwise is removed.
// So is the file of a failed download and a part whose server refuses to
// continue it: a product leaves at most its one file in the folder.
//
// Lock order: the communicator's lock, then the manager's, then a product's.
// The finished signal fires on the transfer's thread without the manager's
// lock held.
#pragma once

#include <boost/signals2.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "center/app/framework/file_download_task.h"
#include "center/app/framework/files.h"
#include "center/app/update/update_states.h"

namespace center {

class FileDownloadTask;
class ProductDownloadManager;

// The prefix and extension of the downloads' temporary names.
inline constexpr const char16_t* kDownloadPrefix = u"KCD";
inline constexpr const char16_t* kDownloadExtension = u".TMP";

class DownloadedProduct {
 public:
  DownloadedProduct(std::weak_ptr<ProductDownloadManager> owner, std::u16string label,
                    std::u16string sourceUrl, std::u16string destination, int64_t expectedSize = 0,
                    std::string sha256 = {})
      : owner_(std::move(owner)),
        label_(std::move(label)),
        sourceUrl_(std::move(sourceUrl)),
        destination_(std::move(destination)),
        expectedSize_(expectedSize),
        sha256_(std::move(sha256)),
        total_(expectedSize) {}

  std::u16string label() const;
  std::u16string sourceUrl() const;
  DownloadState state() const;
  // Why it failed; None unless the state is Failed or FileError.
  DownloadFailure failure() const;
  // The size and SHA-256 the finished file must have (0 and empty: not
  // known).
  int64_t expectedSize() const { return expectedSize_; }
  const std::string& sha256() const { return sha256_; }
  void progress(int64_t& received, int64_t& total) const;
  std::u16string destinationPath() const;
  void setTotalSize(int64_t total);

 private:
  friend class ProductDownloadManager;
  mutable std::mutex lock_;
  std::weak_ptr<ProductDownloadManager> owner_;
  std::u16string label_;
  std::u16string sourceUrl_;
  std::u16string destination_;
  const int64_t expectedSize_;
  const std::string sha256_;
  DownloadState state_ = DownloadState::Queued;
  DownloadFailure failure_ = DownloadFailure::None;
  int64_t received_ = 0;
  int64_t total_ = 0;
};

class ProductDownloadManager : public std::enable_shared_from_this<ProductDownloadManager> {
 public:
  using Products = std::vector<std::shared_ptr<DownloadedProduct>>;

  // `downloadsFolder` ends with "/".
  using UserAgent = std::function<std::u16string()>;
  static std::shared_ptr<ProductDownloadManager> create(std::u16string downloadsFolder, UserAgent userAgent);
  ProductDownloadManager(const ProductDownloadManager&) = delete;
  ProductDownloadManager& operator=(const ProductDownloadManager&) = delete;

  // Queues a download; `destination` is a partly fetched file to continue,
  // or empty for a new file. With `expectedSize` the file must come to
  // exactly that size (a server that sends more is stopped at once), with
  // `sha256` to that digest; a file that does not is removed and the
  // download fails.
  std::shared_ptr<DownloadedProduct> enqueue(const std::u16string& label, const std::u16string& sourceUrl,
                                             const std::u16string& destination, int64_t expectedSize = 0,
                                             const std::string& sha256 = {});
  void start();
  // Cancels the running transfer; its product goes back to the queue.
  void stop();
  void stopAndClear();
  // As stop, then waits up to `timeout` for the transfers' threads to be
  // done, their finished slots included; false when one still runs.
  bool stopAndWait(std::chrono::milliseconds timeout);
  // Deletes the files in the downloads folder; folders and links stay.
  void clearFolder();
  bool ensureFolder();
  Products snapshot() const;
  void totals(int64_t& received, int64_t& total) const;
  bool isRunning() const;
  const std::u16string& downloadsFolder() const { return folder_; }

  // Fired once each time a download ends or its file cannot be opened.
  boost::signals2::signal<void(const std::shared_ptr<DownloadedProduct>&)> finished;

 private:
  ProductDownloadManager(std::u16string downloadsFolder, UserAgent userAgent)
      : folder_(std::move(downloadsFolder)), userAgent_(std::move(userAgent)) {}
  // Starts the next queued product when running and idle. Products that
  // ended without a transfer are added to `ended`: the caller announces
  // them once the manager's lock is released.
  void pump(Products& ended);
  void announce(const Products& ended);
  // A new empty file with a temporary name in the downloads folder; empty
  // text when none can be made.
  std::u16string makeTemporaryFile();
  void onTransferFinished(FileDownloadTask& transfer);
  void onTransferProgress(FileDownloadTask& transfer);

  mutable std::recursive_mutex lock_;
  const std::u16string folder_;
  UserAgent userAgent_;
  Products queue_;
  bool running_ = false;
  std::shared_ptr<DownloadedProduct> current_;
  File output_;
  std::shared_ptr<FileDownloadTask> transfer_;
  // Every transfer started, for stopAndWait: also one that has ended but
  // whose thread still reports back.
  TransferThreads transfers_;
};

}  // namespace center
