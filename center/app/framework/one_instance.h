// One running instance per user of the control center and of the installer
// launcher. Two named mutexes (the platform's lock files) guard it: the
// instance mutex, held for the life of the first instance, and the
// volatile-state mutex, held while an instance starts up, forwards its
// command line or shuts down, so that those never overlap.
//
// The first instance publishes its ApplicationTargetWindow through the
// platform's single-instance endpoint (standing for the shared section that
// holds the window's handle); a second instance sends it its whole command
// line as WM_COPYDATA and exits.
#pragma once

#include <boost/signals2.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "center/app/framework/files.h"
#include "platform/instance.h"
#include "platform/messages.h"

namespace center {

// WM_COPYDATA's dwData: whose command line the payload is (UTF-16).
enum CopyDataRole : plat::UINT_PTR {
  kLauncherCommandLine = 1000,
  kCenterCommandLine = 1001,
};

// The programs' base names: the mutexes and the endpoint are named after them.
inline constexpr const char* kCenterBaseName = "KalemoCenter";
inline constexpr const char* kLauncherBaseName = "Startvane";
// The launcher's first argument that names the file it reports each
// command's end into: one line per command, its exit status (128 and the
// signal's number for a command ended by a signal, -1 for one that could not
// be started), a tab and the command's program path.
inline constexpr const char16_t* kLauncherReportOption = u"--report=";

class OneInstanceGuardian {
 public:
  // Becomes the process's guardian (see current()).
  explicit OneInstanceGuardian(std::string baseName);
  // Closes whatever it holds.
  ~OneInstanceGuardian();
  OneInstanceGuardian(const OneInstanceGuardian&) = delete;
  OneInstanceGuardian& operator=(const OneInstanceGuardian&) = delete;

  // The process's guardian, or null when there is none.
  static OneInstanceGuardian* current();

  // True when this is the first instance (the instance mutex is now held);
  // false when another instance holds it. Throws
  // OneInstanceAcquirementException when the mutex cannot be tried.
  bool tryAcquireInstance();
  // True at once when already held.
  bool tryAcquireVolatileState();
  // Up to 100 tries, 10 ms apart; throws OneInstanceAcquirementException
  // when all fail.
  void acquireVolatileState();
  // Tries 10 ms apart until `patience` has passed: another instance holds
  // the volatile state while it starts, forwards or ends, and a start may
  // take a while. Throws OneInstanceAcquirementException saying that another
  // instance is still starting or ending when it is not had by then.
  void acquireVolatileState(std::chrono::milliseconds patience);
  void releaseVolatileState();

  bool holdsInstance() const { return instance_ != nullptr; }
  bool holdsVolatileState() const { return volatileState_ != nullptr; }
  const std::string& baseName() const { return baseName_; }

 private:
  bool tryAcquire(const char* suffix, std::unique_ptr<plat::NamedMutex>& held);

  std::string baseName_;
  std::unique_ptr<plat::NamedMutex> volatileState_;
  std::unique_ptr<plat::NamedMutex> instance_;
};

// The hidden window that receives a second instance's command line. Its
// endpoint is published while the window exists.
class ApplicationTargetWindow {
 public:
  using CopyDataSignal = boost::signals2::signal<void(CopyDataRole, const MemoryView&)>;

  ApplicationTargetWindow() = default;
  // Destroys the window if it still exists.
  ~ApplicationTargetWindow();
  ApplicationTargetWindow(const ApplicationTargetWindow&) = delete;
  ApplicationTargetWindow& operator=(const ApplicationTargetWindow&) = delete;

  // Creates the window on the calling (GUI) thread and publishes it under
  // the program's base name. Publish only as the first instance, holding the
  // instance mutex. Throws std::runtime_error with the reason on failure.
  void create(const std::string& baseName);
  void destroy();
  plat::HWND hwnd() const { return hwnd_; }

  // Fired on the GUI thread inside the sender's call; the view is valid only
  // during the slot, so slots copy what they keep.
  CopyDataSignal copyData;

  // The receiving side of both programs: a payload of role `accepted` is
  // decoded as UTF-16 and handed to `handler`; other roles are ignored.
  boost::signals2::connection connectCommandLineHandler(CopyDataRole accepted,
                                                        std::function<void(const std::u16string&)> handler);

 private:
  plat::LRESULT windowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

  std::string baseName_;
  plat::HWND hwnd_ = nullptr;
  std::unique_ptr<plat::CopyDataEndpoint> endpoint_;
};

// The name the first instance of `baseName` publishes its window under.
std::string TargetEndpointName(const std::string& baseName);

// Sends `commandLine` (by default the process's own) to the first instance of
// `baseName` with `role` and waits for its answer. Throws
// OneInstanceAcquirementException when no window is published, the window
// is gone or its answer is not 1.
void ForwardCommandLine(const std::string& baseName, CopyDataRole role);
void ForwardCommandLine(const std::string& baseName, CopyDataRole role, const std::u16string& commandLine);

}  // namespace center
