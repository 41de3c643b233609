// The update service of the tests: the project's local HTTPS server with the
// JSON scenario and request log of its /service/ routes, a scratch working
// folder for the contract and the downloads, and a wait for conditions that
// other threads make true.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "center/app/framework/file_download_task.h"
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

inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
  const auto end =
      std::chrono::steady_clock::now() + limit * static_cast<int>(plat::test::kSanitizerSlowdown);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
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
