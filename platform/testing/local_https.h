// A real HTTPS server of the tests on 127.0.0.1 (platform/testing/
// https_server.py over python3's http.server and ssl), with a certificate
// for 127.0.0.1 made by openssl when the server starts. Requests trust it
// only when the test hands its CA file to the client; files put under
// Root() are served, and scripted paths give wrong, truncated and slow
// replies (see the script). Made with `plain`, the same server speaks plain
// HTTP (no certificate).
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/testing/process.h"
#include "platform/testing/scratch.h"

namespace plat::test {

class LocalHttpsServer {
 public:
  // `folder` holds the certificate, the key and the served files.
  explicit LocalHttpsServer(const std::string& folder, bool plain = false) : folder_(folder), plain_(plain) {
    std::filesystem::create_directories(Root());
    if (!plain) {
      auto openssl =
          plat::Process::Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                folder_ + "/key.pem", "-out", CaFile(), "-days", "2", "-subj",
                                "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
      if (!openssl || openssl->Wait() != 0) throw std::runtime_error("openssl could not make a certificate");
    }
    const std::string portFile = folder_ + "/port";
    std::vector<std::string> argv = {kPython,
                                     std::string(LECTAVO_TESTING_DIR) + "/https_server.py",
                                     Root(),
                                     CaFile(),
                                     folder_ + "/key.pem",
                                     portFile};
    if (plain) argv.push_back("plain");
    server_ = plat::Process::Start(argv);
    if (!server_) throw std::runtime_error("python3 could not start the HTTPS server");
    // Python's start takes well over ten seconds on a machine busy with other
    // suites: the wait ends when the port is written or the server has ended,
    // and gives up only after a minute.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (port_ == 0 && std::chrono::steady_clock::now() < end) {
      const std::string text = ReadFileBytes(portFile);
      if (!text.empty())
        port_ = std::stoi(text);
      else if (server_->Wait(std::chrono::milliseconds(20)))
        break;
    }
    if (port_ == 0) throw std::runtime_error("the HTTPS server did not start");
  }
  ~LocalHttpsServer() {
    if (server_) {
      server_->Kill(SIGTERM);
      server_->Wait();
    }
  }
  LocalHttpsServer(const LocalHttpsServer&) = delete;
  LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

  int port() const { return port_; }
  // The certificate to trust (it is its own authority).
  std::string CaFile() const { return folder_ + "/cert.pem"; }
  std::string Root() const { return folder_ + "/www"; }
  // "https://127.0.0.1:PORT" + path (path begins with "/").
  std::string Url(const std::string& path) const {
    return (plain_ ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port_) + path;
  }
  // The paths asked for so far, one a line, in the order they came.
  std::string Requests() const { return ReadFileBytes(folder_ + "/requests"); }
  // The body of the last request to "/keep/NAME".
  std::string Kept(const std::string& name) const { return ReadFileBytes(folder_ + "/kept-" + name); }
  // Serves `bytes` at `path`.
  void Put(const std::string& path, const std::string& bytes) const {
    const std::filesystem::path file = Root() + path;
    std::filesystem::create_directories(file.parent_path());
    WriteFileBytes(file.string(), bytes);
  }

 private:
  std::string folder_;
  bool plain_ = false;
  std::optional<plat::Process> server_;
  int port_ = 0;
};

}  // namespace plat::test
