#include "reader/speech/tofile/itunes_client.h"

#include <atomic>

#include "platform/log.h"

bool ITunesClient::IsAvailable() {
  if (!leaveComAlone_) return false;
  // There is no iTunes automation on this system; the answer is fixed for
  // the process, as the check made once would be.
  static const bool available = false;
  return available;
}

bool ITunesClient::AddFile(const char16_t* path) {
  if (leaveComAlone_ || !path) return false;
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    plat::LogInfo("speak2file", "no iTunes on this system: files are not added to a playlist");
  return false;
}
