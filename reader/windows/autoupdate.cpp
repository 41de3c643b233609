/*
 * Turns the state of an update job into what a dialog shows and how it ends. CAutoupdateModel
 * reads the offer once when constructed, StartDownload sets the job going, and from then on the
 * progress methods and Poll read the job's atomic counters and state.
 */
#include "reader/windows/autoupdate.h"

#include <climits>

#include "platform/text.h"
#include "reader/sources/sources_common.h"

namespace {

// The format's %d takes an int, so larger values stop at its limits instead of wrapping.
int ClampInt(long long v) { return int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v))); }

}  // namespace

std::u16string UpdateProgressText(const std::u16string& format, const std::u16string& unknownFormat,
                                  long long downloaded, long long size) {
  if (size <= 0) return plat::FormatU16(unknownFormat.c_str(), ClampInt(downloaded / 1024));
  // Computed as the shares of 100 and 1000 in 64 bits; a file of several
  // gigabytes still fits.
  const long long percent = downloaded * 100 / size;
  // For 1500000 of 4000000 bytes the share of 1000 is 375, so percent is 37 and this digit 5.
  const long long tenths = downloaded * 1000 / size % 10;
  return plat::FormatU16(format.c_str(), ClampInt(percent), ClampInt(tenths), ClampInt(downloaded / 1024),
                         ClampInt(size / 1024));
}

int UpdateProgressPermille(long long downloaded, long long size) {
  if (size <= 0 || downloaded <= 0) return 0;
  return downloaded >= size ? 1000 : int(downloaded * 1000 / size);
}

// The job is used at once and is not owned: it must not be null and has to outlive the model.
CAutoupdateModel::CAutoupdateModel(UpdateJob* job, std::string downloadFolder)
    : job_(job), folder_(std::move(downloadFolder)) {
  int force = 0;
  std::u16string reason;
  offered_ = job_->GetOfferedVersion(&force, &reason);
  offeredText_ = offered_;
  if (force == 1 && !reason.empty()) offeredText_ += u" (" + reason + u")";
  installed_ = kReaderVersion;
  changes_ = job_->BuildChangeList(kReaderVersion);
}

CAutoupdateModel::~CAutoupdateModel() = default;

void CAutoupdateModel::StartDownload() {
  // The flag is never reset, so one model starts at most one download.
  if (downloading_) return;
  downloading_ = true;
  size_ = job_->GetSetupSize(offered_);
  // A download that cannot start marks the job failed; Poll ends the dialog.
  job_->StartSetupDownload(offered_, folder_);
}

std::u16string CAutoupdateModel::ProgressText() const {
  return UpdateProgressText(SourcesString(kStrUpdateProgress, u"Downloading: %d.%d%% (%d KB of %d KB)"),
                            SourcesString(kStrUpdateProgressUnknown, u"Downloading: %d KB"), Downloaded(),
                            size_);
}

int CAutoupdateModel::Poll() const {
  // Before the download begins, the job's state is ignored.
  if (!downloading_) return 0;
  switch (job_->state.load()) {
    case UpdateJob::kFinished:
      return kUpdateDialogDownloaded;
    case UpdateJob::kFailed:
      return kUpdateDialogFailed;
  }
  return 0;
}

int CAutoupdateModel::Cancel() {
  job_->StopDownload();
  return kUpdateDialogLater;
}
