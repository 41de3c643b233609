/*
 * Moves a queue of products through a single transfer slot: pump takes the first product still
 * Queued, opens its file and starts a transfer, and onTransferFinished turns the result code into
 * the product's state, frees the slot and pumps again. The queue, the running flag and the slot
 * (current_, output_, transfer_) are shared under the manager's recursive lock, while a product
 * guards its own changing fields. Products that end inside pump are collected and announced by its
 * callers after they let go of the lock. Nothing is fetched before start; stop keeps the queue, so
 * that a later start goes on with it.
 */
#include "center/app/update/product_download_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "center/app/framework/exceptions.h"
#include "center/app/framework/file_download_task.h"
#include "center/app/update/private_folder.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/net/transfer_rules.h"
#include "platform/text.h"

namespace center {

std::u16string DownloadedProduct::label() const {
  std::lock_guard guard(lock_);
  return label_;
}

std::u16string DownloadedProduct::sourceUrl() const {
  std::lock_guard guard(lock_);
  return sourceUrl_;
}

DownloadState DownloadedProduct::state() const {
  std::lock_guard guard(lock_);
  return state_;
}

DownloadFailure DownloadedProduct::failure() const {
  std::lock_guard guard(lock_);
  return failure_;
}

void DownloadedProduct::progress(int64_t& received, int64_t& total) const {
  std::lock_guard guard(lock_);
  received = received_;
  total = total_;
}

std::u16string DownloadedProduct::destinationPath() const {
  std::lock_guard guard(lock_);
  return destination_;
}

void DownloadedProduct::setTotalSize(int64_t total) {
  std::lock_guard guard(lock_);
  total_ = total;
}

std::shared_ptr<ProductDownloadManager> ProductDownloadManager::create(std::u16string downloadsFolder,
                                                                       UserAgent userAgent) {
  // Paths are made by plain joining, and ensureFolder cuts the last character off, so the closing
  // slash must be there: "/w/Downloads" becomes "/w/Downloads/".
  if (!downloadsFolder.empty() && downloadsFolder.back() != u'/') downloadsFolder += u'/';
  // The constructor is private, which rules out make_shared. The object must belong to a
  // shared_ptr all the same, because the transfers' slots are made with weak_from_this.
  return std::shared_ptr<ProductDownloadManager>(
      new ProductDownloadManager(std::move(downloadsFolder), std::move(userAgent)));
}

// When the manager is running and idle, the download begins inside this call and may even end
// there, in which case `finished` fires before the caller has the product in hand. Labels are not
// compared: a second call with the same label adds a second entry.
std::shared_ptr<DownloadedProduct> ProductDownloadManager::enqueue(const std::u16string& label,
                                                                   const std::u16string& sourceUrl,
                                                                   const std::u16string& destination,
                                                                   int64_t expectedSize,
                                                                   const std::string& sha256) {
  auto product = std::make_shared<DownloadedProduct>(weak_from_this(), label, sourceUrl, destination,
                                                     expectedSize, sha256);
  Products ended;
  {
    std::lock_guard guard(lock_);
    queue_.push_back(product);
    pump(ended);
  }
  announce(ended);
  return product;
}

// After a stop whose cancelled transfer has not reported yet, pump finds the slot taken and does
// nothing. The queue then goes on from onTransferFinished, which sees running_ set again.
void ProductDownloadManager::start() {
  Products ended;
  {
    std::lock_guard guard(lock_);
    running_ = true;
    pump(ended);
  }
  announce(ended);
}

void ProductDownloadManager::stop() {
  std::lock_guard guard(lock_);
  // The cancelled transfer still ends in onTransferFinished, which pumps. The lowered flag keeps
  // that pump from starting the same product again.
  running_ = false;
  if (transfer_) transfer_->cancel();
}

void ProductDownloadManager::stopAndClear() {
  std::lock_guard guard(lock_);
  // stop takes the same lock once more, which the recursive mutex allows. current_ still holds the
  // cancelled product, so its end is recorded and announced although the queue no longer lists it.
  stop();
  queue_.clear();
}

bool ProductDownloadManager::stopAndWait(std::chrono::milliseconds timeout) {
  stop();
  // Waited for without the lock: the transfers' last slots take it.
  return transfers_.cancelAndWait(timeout);
}

bool ProductDownloadManager::isRunning() const {
  std::lock_guard guard(lock_);
  return running_;
}

void ProductDownloadManager::clearFolder() {
  std::lock_guard guard(lock_);
  const std::string folder = plat::ToNativePath(folder_);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + name;
    struct stat st {};
    // Folders stay; files (and links, which are removed, never followed) go.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    ::unlink(path.c_str());
  }
  ::closedir(dir);
}

bool ProductDownloadManager::ensureFolder() {
  std::u16string parent = folder_.substr(0, folder_.size() - 1);
  // Keeps the parent's closing slash: "/w/Downloads/" was cut to "/w/Downloads" above and becomes
  // "/w/" here. The parent is ensured first, since the downloads folder lies in it.
  parent.resize(parent.rfind(u'/') + 1);
  return EnsurePrivateFolder(parent) && EnsurePrivateFolder(folder_);
}

ProductDownloadManager::Products ProductDownloadManager::snapshot() const {
  std::lock_guard guard(lock_);
  // A copy of the list but not of the products: the caller walks it without the lock while the
  // products go on changing.
  return queue_;
}

void ProductDownloadManager::totals(int64_t& received, int64_t& total) const {
  std::lock_guard guard(lock_);
  received = 0;
  total = 0;
  // Ended products stay in the queue and count too. A product of unknown size adds nothing to
  // `total`: 30 of 100 bytes and 50 of an unknown size come to 80 of 100.
  for (const auto& product : queue_) {
    int64_t r = 0, t = 0;
    product->progress(r, t);
    received += r;
    total += t;
  }
}

std::u16string ProductDownloadManager::makeTemporaryFile() {
  static std::mt19937 random{std::random_device{}()};
  const unsigned first = random() & 0xFFFF;
  for (unsigned i = 0; i < 0x10000; ++i) {
    // The numbers run on from a random start and wrap at 16 bits, with 0 replaced by 1. Starting
    // at FFFE, the names tried are FFFE, FFFF, 1, 1 again, then 2.
    const unsigned number = ((first + i) & 0xFFFF) | (((first + i) & 0xFFFF) == 0 ? 1 : 0);
    char name[16];
    std::snprintf(name, sizeof name, "%X", number);
    const std::u16string path = folder_ + kDownloadPrefix + plat::Utf8ToU16(name) + kDownloadExtension;
    // O_EXCL makes the test for a free name and the creation one step, and a link at that name
    // counts as taken. The empty file only holds the name; pump opens it again for writing.
    const int fd =
        ::open(plat::ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another number. Any other error, such as a missing folder, would
    // come back for the remaining names as well.
    if (errno != EEXIST) break;
  }
  return {};
}

// Needs lock_ held. It takes at most one product per call, and fills the slot only when the
// transfer is under way.
void ProductDownloadManager::pump(Products& ended) {
  if (!running_ || transfer_) return;
  std::shared_ptr<DownloadedProduct> product;
  for (const auto& queued : queue_) {
    // Completed and failed products stay in the queue and are passed over. One that a cancelled
    // transfer put back to Queued is found at its old place, so it keeps its turn.
    if (queued->state() == DownloadState::Queued) {
      product = queued;
      break;
    }
  }
  if (!product) return;
  current_ = product;
  std::u16string destination;
  std::u16string sourceUrl;
  {
    std::lock_guard productGuard(product->lock_);
    product->state_ = DownloadState::Downloading;
    destination = product->destination_;
    sourceUrl = product->sourceUrl_;
  }
  // The product ends here, without a transfer; the caller announces it.
  const auto endWithout = [&](DownloadState state, DownloadFailure failure) {
    {
      std::lock_guard productGuard(product->lock_);
      product->state_ = state;
      product->failure_ = failure;
    }
    current_.reset();
    ended.push_back(product);
  };
  // A downloads folder that is a link, or not this user's own, takes no
  // installer.
  if (!ensureFolder()) return endWithout(DownloadState::FileError, DownloadFailure::FileError);
  // A recorded name alone stands for a file in the downloads folder. A
  // recorded file is continued only when it lies there; anything else is
  // fetched afresh into a new file there.
  if (!destination.empty() && destination.front() != u'/') destination = folder_ + destination;
  // With the folder "/w/Downloads/", a recorded "KCD1A.TMP" is continued as
  // "/w/Downloads/KCD1A.TMP", while "/tmp/a" gives way to a new temporary file.
  if (destination.empty() || !IsFileDirectlyIn(destination, folder_)) destination = makeTemporaryFile();
  File output;
  if (!destination.empty() && IsNoLink(destination)) {
    try {
      output = File(destination, FileAccess::Write, FileShare::None, FileCreation::OpenAlways);
    } catch (const FileException&) {
    }
  }
  // Recorded before the result of opening is looked at, so that a product ending in FileError
  // still names its file.
  if (!destination.empty()) {
    std::lock_guard productGuard(product->lock_);
    product->destination_ = destination;
  }
  if (!output) return endWithout(DownloadState::FileError, DownloadFailure::FileError);
  try {
    auto transfer = FileDownloadTask::create();
    transfer->setUserAgent(userAgent_ ? userAgent_() : std::u16string());
    transfer->setUrl(sourceUrl);
    if (product->expectedSize() > 0) transfer->setExpectedSize(product->expectedSize());
    // The manager owns the transfer, so a strong reference in the transfer's slots would keep both
    // alive for good.
    const std::weak_ptr<ProductDownloadManager> self = weak_from_this();
    transfer->finished.connect([self](FileDownloadTask& task) {
      if (auto manager = self.lock()) manager->onTransferFinished(task);
    });
    transfer->progress.connect([self](FileDownloadTask& task, int64_t, int64_t, const MemoryView&) {
      if (auto manager = self.lock()) manager->onTransferProgress(task);
    });
    // The slot is filled before the start, because both callbacks ignore a transfer that is not
    // the one in transfer_.
    output_ = output;
    transfer_ = transfer;
    transfer->downloadToFile(output, true);
    transfers_.add(transfer);
  } catch (const std::exception&) {
    // Not started (libcurl could not be set up): the product fails.
    transfer_.reset();
    output_.reset();
    endWithout(DownloadState::Failed, DownloadFailure::Connection);
  }
}

void ProductDownloadManager::announce(const Products& ended) {
  for (const auto& product : ended) finished(product);
}

// Settles the product under the lock, announces it without the lock, and only then takes the lock
// again to start the next one. Listeners thus hear of this end before pump is run for a successor.
void ProductDownloadManager::onTransferFinished(FileDownloadTask& transfer) {
  std::shared_ptr<DownloadedProduct> product;
  {
    std::lock_guard guard(lock_);
    // A report from a transfer that no longer holds the slot must not touch the product that holds
    // it now.
    if (transfer_.get() != &transfer) return;
    product = current_;
    const int result = transfer.resultCode();
    DownloadState state = DownloadState::Failed;
    DownloadFailure failure = DownloadFailure::None;
    bool clearPath = false;
    switch (result) {
      case FileDownloadTask::kSuccess:
        state = DownloadState::Completed;
        break;
      case FileDownloadTask::kCancelled:
        // The part file and its byte count are kept, so the product's next turn can continue it.
        state = DownloadState::Queued;
        break;
      case FileDownloadTask::kRangeNotSatisfiable:
        state = DownloadState::Queued;
        clearPath = true;
        break;
      case FileDownloadTask::kFileNotWritten:
        // FileError, unlike Failed, does not set clearPath below: the file and its recorded path
        // stay.
        state = DownloadState::FileError;
        failure = DownloadFailure::FileError;
        break;
      case FileDownloadTask::kTooLarge:
        failure = DownloadFailure::TooLarge;
        break;
      case FileDownloadTask::kNoSpace:
        failure = DownloadFailure::NoSpace;
        break;
      case FileDownloadTask::kRefusedAddress:
        failure = DownloadFailure::NotSecure;
        break;
      default:
        // Results without a case of their own, a timeout among them, count as connection failures.
        failure = DownloadFailure::Connection;
        break;
    }
    const std::string path = product ? plat::ToNativePath(product->destinationPath()) : std::string();
    // The digest is taken from the file on disk and compared as text. An empty sha256 means none
    // was announced, and the download stays Completed without this test.
    if (state == DownloadState::Completed && product && !product->sha256().empty() &&
        plat::net::FileSha256(path) != product->sha256()) {
      plat::LogWarning("update", "%s is not the announced installer (digest differs); removed", path.c_str());
      state = DownloadState::Failed;
      failure = DownloadFailure::Checksum;
    }
    if (state == DownloadState::Completed) {
      // Whole now: the installer may be run.
      ::fchmod(output_.descriptor(), 0700);
    } else if (state == DownloadState::Failed) {
      // Nothing of a failed download is kept: the next attempt starts its
      // file afresh, from the address offered then.
      clearPath = true;
    }
    // A part that will not be continued goes (a refused range too: the next
    // pass fetches the file whole into a new one), so that a product never
    // leaves more than its one file behind.
    if (clearPath && !path.empty()) ::unlink(path.c_str());
    if (product) {
      std::lock_guard productGuard(product->lock_);
      product->state_ = state;
      product->failure_ = failure;
      // Bytes of a removed file no longer count in totals, and the emptied destination makes pump
      // choose a new temporary file next time.
      product->received_ = clearPath ? 0 : transfer.bytesDone();
      if (clearPath) product->destination_.clear();
    }
    // Emptied before the pump below, which returns at once while the slot is taken.
    transfer_.reset();
    output_.reset();
    current_.reset();
  }
  // Fires for a cancelled transfer too; listeners then find the product Queued.
  if (product) finished(product);
  Products ended;
  {
    std::lock_guard guard(lock_);
    pump(ended);
  }
  announce(ended);
}

void ProductDownloadManager::onTransferProgress(FileDownloadTask& transfer) {
  std::lock_guard guard(lock_);
  if (transfer_.get() != &transfer || !current_) return;
  std::lock_guard productGuard(current_->lock_);
  current_->received_ = transfer.bytesDone();
}

}  // namespace center
