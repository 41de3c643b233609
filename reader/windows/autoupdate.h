// The update dialog as logic: what it shows of the update service's offer
// (the offered version, with the reason when the update is forced, the
// installed version and the change list), the setup download it starts and
// follows (progress text and bar), and how it ends: 10 later or cancelled
// (a running download is stopped and leaves nothing), 11 the setup is
// downloaded and verified, 12 the download failed.
#pragma once

#include <string>

#include "reader/sources/update_check.h"

// Strings of the update dialog.
enum AutoupdateStrings {
  kStrUpdateProgress = 447,         // "%d.%d%% ... %d of %d KB"
  kStrUpdateProgressUnknown = 448,  // "%d KB" when no size was announced
  kStrUpdateInstalled = 720,
  kStrUpdateOffered = 721,
  kStrUpdateChanges = 722,
  kStrUpdateDownload = 723,
  kStrUpdateLater = 724,
  kStrUpdateCancel = 725,
  kStrUpdateHeading = 726,
};

// The progress text: `format` filled with the percent, its tenths, and the
// kilobytes downloaded and announced (64-bit, truncated toward zero);
// `unknownFormat` with the kilobytes downloaded when no size was announced.
std::u16string UpdateProgressText(const std::u16string& format, const std::u16string& unknownFormat,
                                  long long downloaded, long long size);
// The progress bar's position out of 1000 (0 without a size, and never past
// the end).
int UpdateProgressPermille(long long downloaded, long long size);

class CAutoupdateModel {
 public:
  // `job` holds the service's reply; the setup goes into a new private
  // folder inside `downloadFolder`.
  CAutoupdateModel(UpdateJob* job, std::string downloadFolder);
  ~CAutoupdateModel();
  CAutoupdateModel(const CAutoupdateModel&) = delete;
  CAutoupdateModel& operator=(const CAutoupdateModel&) = delete;

  const std::u16string& OfferedVersion() const { return offered_; }
  // The version, and " (reason)" when the update is forced and has one.
  const std::u16string& OfferedText() const { return offeredText_; }
  const std::u16string& InstalledVersion() const { return installed_; }
  const std::u16string& ChangeList() const { return changes_; }

  // The download button: the dialog turns to its downloading look and the
  // download starts.
  void StartDownload();
  bool IsDownloading() const { return downloading_; }
  long long SetupSize() const { return size_; }
  long long Downloaded() const { return job_->downloaded.load(); }
  std::u16string ProgressText() const;
  int ProgressPermille() const { return UpdateProgressPermille(Downloaded(), size_); }

  // The dialog's timer: its end once the download is over (11 or 12), 0
  // while it runs or before it began.
  int Poll() const;
  // Later, cancel or closing: a running download stops; the end is 10.
  int Cancel();

 private:
  UpdateJob* job_;
  std::string folder_;
  std::u16string offered_, offeredText_, installed_, changes_;
  long long size_ = 0;
  bool downloading_ = false;
};
