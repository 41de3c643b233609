// Handing finished sound files to a music library's playlist. The library
// this hands off to, iTunes, exists only on Windows and macOS: on this
// system it is never available, so the option is offered disabled (as it is
// wherever iTunes is missing) and AddFile always fails without effect. The
// job does not look at the result.
#pragma once

class ITunesClient {
 public:
  // `leaveComAlone` false: an object for a job's worker, which may add files;
  // true: an object for the settings code, which may only ask IsAvailable.
  explicit ITunesClient(bool leaveComAlone) : leaveComAlone_(leaveComAlone) {}

  // Whether the option can be offered; answered once per process.
  bool IsAvailable();
  // Adds a file to the "lectavo" playlist; false when that cannot be done.
  bool AddFile(const char16_t* path);

 private:
  bool leaveComAlone_;
};
