// A real POP3 server of the tests: Dovecot's POP3 service started on
// 127.0.0.1 (and 127.0.0.2) with a private configuration in a folder of the
// test, a plain port that offers STLS and a POP3S port, a certificate for
// "localhost" and 127.0.0.1 made by openssl when the server starts (clients
// trust it only when the test hands them its CA file), users in a
// passwd-file and one maildir per user into which the test delivers
// messages. Run as root, the whole server runs as the unprivileged user
// "nobody" (setpriv); otherwise as the current user.
#pragma once

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"

namespace plat::test {

class LocalPop3Server {
 public:
  // A TCP port of the loopback address that nothing listens on (it was
  // free a moment ago).
  static int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port = ntohs(a.sin_port);
    close(s);
    return port;
  }
  static bool Available() { return access("/usr/sbin/dovecot", X_OK) == 0; }

  // `folder` holds the configuration, the certificate, the log and the mail.
  explicit LocalPop3Server(const std::string& folder) : folder_(folder + "/dovecot") {
    namespace fs = std::filesystem;
    runAsRoot_ = geteuid() == 0;
    if (runAsRoot_) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody) throw std::runtime_error("no user nobody to run the POP3 server as");
      uid_ = nobody->pw_uid;
      gid_ = nobody->pw_gid;
      user_ = "nobody";
      // The unprivileged server must reach its folder.
      chmod(folder.c_str(), 0711);
    } else {
      uid_ = getuid();
      gid_ = getgid();
      const passwd* self = getpwuid(uid_);
      user_ = self ? self->pw_name : std::to_string(uid_);
    }
    for (const char* sub : {"run", "state", "home"}) fs::create_directories(folder_ + "/" + sub);
    auto openssl =
        plat::Process::Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                              folder_ + "/key.pem", "-out", CaFile(), "-days", "2", "-subj", "/CN=localhost",
                              "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    if (!openssl || openssl->Wait() != 0) throw std::runtime_error("openssl could not make a certificate");
    WriteFileBytes(folder_ + "/passwd", "");
    Own(folder_);
    for (int attempt = 0; attempt < 3 && !server_; ++attempt) Start();
    if (!server_) throw std::runtime_error("dovecot did not start:\n" + Log());
  }
  ~LocalPop3Server() {
    if (server_) {
      server_->Kill(SIGTERM);
      if (!server_->Wait(std::chrono::seconds(10))) {
        server_->Kill(SIGKILL);
        server_->Wait();
      }
    }
  }
  LocalPop3Server(const LocalPop3Server&) = delete;
  LocalPop3Server& operator=(const LocalPop3Server&) = delete;

  int PlainPort() const { return plainPort_; }
  int SecurePort() const { return securePort_; }
  // The certificate to trust (it is its own authority).
  std::string CaFile() const { return folder_ + "/cert.pem"; }
  std::string Log() const { return ReadFileBytes(folder_ + "/dovecot.log"); }

  // A user with a password (UTF-8) and an empty mailbox.
  void AddUser(const std::string& user, const std::string& password) {
    namespace fs = std::filesystem;
    for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(Maildir(user) + "/" + sub);
    const std::string line = user + ":{PLAIN}" + password + "\n";
    WriteFileBytes(folder_ + "/passwd", ReadFileBytes(folder_ + "/passwd") + line);
    Own(folder_ + "/home/" + user);
    Own(folder_ + "/passwd");
  }
  // Delivers a message (CR LF line ends) under a file name of its own.
  void Deliver(const std::string& user, const std::string& name, const std::string& message) {
    const std::string tmp = Maildir(user) + "/tmp/" + name;
    WriteFileBytes(tmp, message);
    Own(tmp);
    std::filesystem::rename(tmp, Maildir(user) + "/new/" + name);
  }
  // Removes a delivered message, wherever the server has moved it.
  void Remove(const std::string& user, const std::string& name) {
    for (const char* sub : {"new", "cur"})
      for (const auto& e : std::filesystem::directory_iterator(Maildir(user) + "/" + sub))
        if (e.path().filename().string().rfind(name, 0) == 0) std::filesystem::remove(e.path());
  }

 private:
  std::string Maildir(const std::string& user) const { return folder_ + "/home/" + user + "/Maildir"; }

  void Own(const std::string& path) {
    if (!runAsRoot_) return;
    namespace fs = std::filesystem;
    if (lchown(path.c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot hand " + path + " to nobody");
    if (fs::is_directory(path))
      for (const auto& e : fs::recursive_directory_iterator(path))
        if (lchown(e.path().c_str(), uid_, gid_) != 0)
          throw std::runtime_error("cannot hand over " + e.path().string());
  }

  std::string GroupName() const {
    const group* g = getgrgid(gid_);
    return g ? g->gr_name : std::to_string(gid_);
  }

  static bool Greets(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval t{2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    char buffer[4] = {};
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    recv(s, buffer, 3, 0) == 3 && std::string(buffer, 3) == "+OK";
    close(s);
    return ok;
  }

  void Start() {
    plainPort_ = FreePort();
    securePort_ = FreePort();
    const std::string& d = folder_;
    const std::string config =
        "base_dir = " + d +
        "/run\n"
        "state_dir = " +
        d +
        "/state\n"
        "log_path = " +
        d +
        "/dovecot.log\n"
        "protocols = pop3\n"
        "listen = 127.0.0.1, 127.0.0.2\n"
        "ssl = yes\n"
        "ssl_cert = <" +
        d +
        "/cert.pem\n"
        "ssl_key = <" +
        d +
        "/key.pem\n"
        "disable_plaintext_auth = no\n"
        "auth_mechanisms = plain\n"
        "default_internal_user = " +
        user_ +
        "\n"
        "default_internal_group = " +
        GroupName() +
        "\n"
        "default_login_user = " +
        user_ +
        "\n"
        "first_valid_uid = 1\n"
        "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " +
        d +
        "/passwd\n}\n"
        "userdb {\n  driver = static\n  args = uid=" +
        std::to_string(uid_) + " gid=" + std::to_string(gid_) + " home=" + d +
        "/home/%u\n}\n"
        "mail_location = maildir:~/Maildir\n"
        "service pop3-login {\n  chroot =\n"
        "  inet_listener pop3 {\n    port = " +
        std::to_string(plainPort_) +
        "\n  }\n"
        "  inet_listener pop3s {\n    port = " +
        std::to_string(securePort_) +
        "\n    ssl = yes\n  }\n}\n"
        // Refused logins are answered at once and cost no penalty, so a
        // test's wrong password does not slow its next login down.
        "auth_failure_delay = 0\n"
        "service anvil {\n  chroot =\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n"
        "service stats {\n  chroot =\n}\n";
    WriteFileBytes(d + "/dovecot.conf", config);
    Own(d + "/dovecot.conf");
    std::vector<std::string> argv = {"dovecot", "-F", "-c", d + "/dovecot.conf"};
    if (runAsRoot_)
      argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(uid_),
                                 "--regid=" + std::to_string(gid_), "--clear-groups"});
    std::filesystem::remove(d + "/dovecot.log");
    server_ = plat::Process::Start(argv);
    if (!server_) return;
    // A separate process starting: it comes up, or it ends (a port taken
    // meanwhile, and the next attempt picks others). Another test's server
    // that took the port greets on it as well: a greeting is this server's
    // only once its log says it is starting up, which it says after it has
    // its listeners.
    for (const auto end = std::chrono::steady_clock::now() + kEventDeadline;
         std::chrono::steady_clock::now() < end;) {
      if (Log().find(" starting up ") != std::string::npos && Greets(plainPort_)) return;
      if (server_->Wait(std::chrono::milliseconds(50))) break;
    }
    server_->Kill(SIGTERM);
    server_->Wait();
    server_.reset();
  }

  std::string folder_;
  bool runAsRoot_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string user_;
  std::optional<plat::Process> server_;
  int plainPort_ = 0, securePort_ = 0;
};

}  // namespace plat::test
