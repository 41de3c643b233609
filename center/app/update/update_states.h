// The states of the update client that the forms, the tray and the
// notifications read. Scoped: InstallState and DownloadState share names.
#pragma once

namespace center {

// Where the update check stands.
enum class CheckState : int {
  NotStarted = 0,
  Checking = 1,
  Finished = 2,
  ConnectionFailed = 3,
};

// The outcome of the last completed check.
enum class CheckResult : int {
  None = 0,               // no check has completed
  ConnectionProblem = 1,  // the request did not complete
  Failed = 2,             // empty or unreadable reply, or an offered file without a size
  ServiceError = 3,       // the service answered with an error document
  NoUpdates = 4,
  UpdatesAvailable = 5,
};

// Why the last check failed, beyond its result; the panel words it.
enum class CheckFailure : int {
  None = 0,
  ReplyTooLarge = 1,      // the reply passed the bound of what is kept
  TooSlow = 2,            // the check's deadline passed
  InsecureInstaller = 3,  // an offered installer is not an https address
  InstallerTooLarge = 4,  // an offered installer announces more than allowed
};

// Where approved updates stand between download and installation.
enum class InstallState : int {
  Idle = 0,            // nothing to download or install
  Downloading = 1,     // an approved entry is not downloaded yet
  ReadyToInstall = 2,  // every approved entry is downloaded
  Installing = 3,      // the launcher runs the installers
};

// How loudly a check reports its outcome; a higher mode wins when checks
// join. 0 stands for "no check asked for".
enum class UpdateCheckFeedbackMode : int {
  NonInvasive = 1,  // automatic: tell only about updates
  Invasive = 2,     // asked for: tell every outcome
};

// One installer download.
enum class DownloadState : int {
  Queued = 1,       // waiting for its turn
  Downloading = 2,  // being fetched
  Completed = 3,
  Failed = 4,     // the transfer failed
  FileError = 5,  // the destination file could not be opened or written
};

// Why a download failed; the panel words it.
enum class DownloadFailure : int {
  None = 0,
  Connection = 1,  // the server could not be reached, stopped sending or failed the request
  TooLarge = 2,    // more arrived than announced, or the announced size is not allowed
  NoSpace = 3,     // the destination has no room for the installer
  NotSecure = 4,   // not an https address, or redirected away from https
  Checksum = 5,    // the file is not the one the reply announced
  FileError = 6,   // the destination file could not be opened or written
};

}  // namespace center
