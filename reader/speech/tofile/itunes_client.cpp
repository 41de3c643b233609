#include "reader/speech/tofile/itunes_client.h"

#include <atomic>

#include "platform/log.h"

// There is no iTunes automation on this system: nothing is ever available,
// whichever object asks.
bool ITunesClient::IsAvailable() { return false; }

bool ITunesClient::AddFile(const char16_t* path) {
  if (leaveComAlone_ || !path) return false;
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    plat::LogInfo("speak2file", "no iTunes on this system: files are not added to a playlist");
  return false;
}
