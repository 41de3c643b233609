// The update service of the tests: the project's local HTTPS server with the
// JSON scenario and request log of its /service/ routes, a scratch working
// folder for the contract and the downloads, and a wait for conditions that
// other threads make true; the update client over it (its environment, a
// check waited for, and its end before the service and the folders go).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "center/app/framework/file_download_task.h"
#include "center/app/update/product_download_manager.h"
#include "center/app/update/server_communicator.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/local_https.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

namespace center::test {

struct ServiceRequest {
  std::string method;
  std::string path;  // with its query
  std::string agent;
  std::string range;
};

class LocalUpdateService {
 public:
  LocalUpdateService() : server_(folder_.path()) {}

  // "https://127.0.0.1:PORT" + path.
  std::string url(const std::string& path) const { return server_.Url(path); }
  std::u16string wideUrl(const std::string& path) const { return plat::Utf8ToU16(url(path)); }
  // The address the communicator starts its queries with.
  std::u16string serviceAddress() const { return wideUrl("/service/update?lang=en"); }
  std::string caFile() const { return server_.CaFile(); }

  // The scenario's JSON text (see platform/testing/update_service.py).
  void setScenario(const std::string& json) const {
    plat::test::WriteFileBytes(folder_ / "service.json", json);
  }
  // Serves `bytes` as /service/files/NAME.
  void putFile(const std::string& name, const std::string& bytes) const { server_.Put("/" + name, bytes); }

  std::vector<ServiceRequest> requests() const {
    std::vector<ServiceRequest> out;
    std::istringstream lines(plat::test::ReadFileBytes(folder_ / "service-requests"));
    for (std::string line; std::getline(lines, line);) {
      ServiceRequest request;
      std::istringstream fields(line);
      std::getline(fields, request.method, '\t');
      std::getline(fields, request.path, '\t');
      std::getline(fields, request.agent, '\t');
      std::getline(fields, request.range, '\t');
      out.push_back(request);
    }
    return out;
  }

  // The most "slowhead" size queries the service answered at once so far.
  int mostSlowHeadsAtOnce() const {
    const std::string most = plat::test::ReadFileBytes(folder_ / "service-most-slow-heads");
    return most.empty() ? 0 : std::stoi(most);
  }

  // The requests of one method whose path begins with `prefix`.
  std::vector<ServiceRequest> requests(const std::string& method, const std::string& prefix) const {
    std::vector<ServiceRequest> out;
    for (auto& request : requests())
      if (request.method == method && request.path.rfind(prefix, 0) == 0) out.push_back(request);
    return out;
  }

 private:
  plat::test::ScratchFolder folder_;
  plat::test::LocalHttpsServer server_;
};

// The update document offering `prods` (each a "<prod .../>" text).
inline std::string UpdateReply(const std::string& prods) {
  return "<update protocol=\"1.0\"><products>" + prods + "</products></update>";
}

inline std::string Prod(const std::string& label, const std::string& version, const std::string& file) {
  return "<prod label=\"" + label + "\" version=\"" + version + "\" file=\"" + file + "\"/>";
}

// A JSON string literal of `text`.
inline std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Installer bytes that differ at every position for a while.
inline std::string Bytes(size_t size, char seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + i * 7 + i / 251);
  return out;
}

// The keys of the reader and of the voice Lirae in the registry store.
inline constexpr char16_t kReaderKey[] = u"Software\\Kalemo\\Kalemo Reader";
inline constexpr char16_t kLiraeKey[] = u"Software\\Kalemo\\Kalemo Voice\\Lirae22";

// The reader 1.4.2 and the voice Lirae 1.0 installed in the store.
inline ::testing::AssertionResult InstallReaderAndVoice(plat::Registry& registry) {
  if (registry.SetString(plat::RegRoot::LocalMachine, kReaderKey, u"Version", u"1.4.2") != 0 ||
      registry.SetString(plat::RegRoot::LocalMachine, kLiraeKey, u"Version", u"1.0") != 0)
    return ::testing::AssertionFailure() << "the store takes no products";
  return ::testing::AssertionSuccess();
}

// An installer the launcher can run: a shell script that notes in `log` how
// it was run and writes its product's new version into the registry store
// at `registryFolder` with `platformTool` (the lectavo-platform program);
// `padding` bytes of comment make it as large as a real package.
inline std::string InstallerScript(const std::string& name, const std::string& key,
                                   const std::string& version, const std::string& registryFolder,
                                   const std::string& log, const std::string& platformTool,
                                   size_t padding = 0) {
  std::string script = "#!/bin/sh\necho \"" + name + " start $*\" >> '" + log + "'\nTARN_REGISTRY_ROOT='" +
                       registryFolder + "' '" + platformTool + "' reg set HKLM '" + key + "' Version " +
                       version + "\nsleep 0.1\necho \"" + name + " end\" >> '" + log + "'\n";
  if (padding > 0) script += "#" + std::string(padding, 'x') + "\n";
  return script;
}

// Waits for what another thread or the service is to do; false only when it
// never comes.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = plat::test::kEventDeadline) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// What every test's client is given: the service's address, the user agent,
// the working folder (ending with "/") and the launcher.
inline UpdateClientEnvironment ServiceEnvironment(const LocalUpdateService& service,
                                                  const std::string& workFolder, const std::string& userAgent,
                                                  const std::string& launcher) {
  UpdateClientEnvironment environment;
  environment.serviceAddress = [&service] { return service.serviceAddress(); };
  environment.userAgent = [agent = plat::Utf8ToU16(userAgent)] { return agent; };
  environment.workFolder = plat::FromNativePath(workFolder);
  environment.launcherPath = plat::FromNativePath(launcher);
  return environment;
}

// A client whose every finished check raises `finished`.
inline std::shared_ptr<ServerCommunicator> CountingChecks(const UpdateClientEnvironment& environment,
                                                          std::atomic<int>& finished) {
  auto communicator = ServerCommunicator::create(environment);
  communicator->checkFinished.connect([&finished] { ++finished; });
  return communicator;
}

// The result of the last finished check, and its kept reply when asked.
inline CheckResult LastCheck(const ServerCommunicator& communicator,
                             std::shared_ptr<ServiceUpdate>* reply = nullptr) {
  int mode = 0;
  CheckResult result = CheckResult::None;
  std::shared_ptr<ServiceUpdate> kept;
  communicator.lastCheck(mode, result, kept);
  if (reply) *reply = kept;
  return result;
}

// Starts a check and waits until `finished` (raised by the client's
// checkFinished, see CountingChecks) says it has ended.
inline CheckResult FinishedCheck(ServerCommunicator& communicator, const std::atomic<int>& finished,
                                 UpdateCheckFeedbackMode mode = UpdateCheckFeedbackMode::Invasive,
                                 std::shared_ptr<ServiceUpdate>* reply = nullptr) {
  const int before = finished;
  communicator.startCheck(mode);
  EXPECT_TRUE(WaitFor([&] { return finished > before; })) << "the check did not finish";
  return LastCheck(communicator, reply);
}

// Waits until every approved installer is downloaded, hands them to the
// launcher and waits for the check that follows the installation (raised in
// `finished`, see CountingChecks).
inline ::testing::AssertionResult InstallApproved(ServerCommunicator& communicator,
                                                  const std::atomic<int>& finished) {
  if (!WaitFor([&] { return communicator.installState() == InstallState::ReadyToInstall; }))
    return ::testing::AssertionFailure() << "the approved installers did not all come";
  const int before = finished;
  communicator.executeUpdates();
  if (!WaitFor([&] { return finished > before; }))
    return ::testing::AssertionFailure() << "no check followed the installation";
  return ::testing::AssertionSuccess();
}

// How long the end of a test waits for the threads of its transfers.
inline std::chrono::milliseconds TransfersEndWithin() { return plat::test::kEventDeadline; }

// Ends the downloads before the service and the folders go: the queue is
// emptied, the running transfer cancelled, and its thread waited for with
// its last finished slot, which may still be running after the product's
// state has changed (a product's state is set before it is announced).
inline void EndDownloads(ProductDownloadManager& manager) {
  manager.stopAndClear();
  EXPECT_TRUE(manager.stopAndWait(TransfersEndWithin())) << "a download still runs";
}

// Ends the client: a hand-off already running finishes its installers, then
// the client is closed (its check and downloads cancelled and their threads
// waited for; no slot of the test runs afterwards).
inline void EndClient(ServerCommunicator& communicator) {
  WaitFor([&] { return communicator.installState() != InstallState::Installing; });
  EXPECT_TRUE(communicator.close(TransfersEndWithin())) << "a transfer still runs";
}

// Trusts the local service for every transfer of the test and ends stalled
// transfers after two seconds.
class TrustLocalService {
 public:
  explicit TrustLocalService(const LocalUpdateService& service) {
    DownloadSettings settings;
    settings.caFile = service.caFile();
    settings.stallSeconds = 2;
    FileDownloadTask::setSettings(settings);
  }
  ~TrustLocalService() { FileDownloadTask::setSettings(DownloadSettings()); }
};

}  // namespace center::test
