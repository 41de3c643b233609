// A scripted POP3 peer on 127.0.0.1: it sends replies Dovecot never sends
// (line ends split over reads, a reply cut off, no reply at all, answers
// shorter than the protocol allows, -ERR to LIST), so the client's guards
// against them can be shown. Everything a well-formed server does is tested
// against Dovecot itself; this peer stands in for a broken or hostile one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace postolan::test {

class ScriptedPeer {
 public:
  // What the peer does on one command line it receives: the pieces it then
  // sends (each a write of its own, a short pause between them), and whether
  // it closes the connection afterwards. After the last step it stays silent.
  struct Step {
    std::vector<std::string> pieces;
    bool close = false;
  };

  // One connection: the greeting sent when it opens (which may close it)
  // and the steps.
  struct Session {
    Step greeting;
    std::vector<Step> steps;
  };

  // `connections` connections, served one after the other, each with the
  // whole script.
  ScriptedPeer(Step greeting, std::vector<Step> steps, int connections = 1)
      : ScriptedPeer(
            std::vector<Session>(size_t(connections), Session{std::move(greeting), std::move(steps)})) {}
  // One connection per session, in order.
  explicit ScriptedPeer(std::vector<Session> sessions) : sessions_(std::move(sessions)) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 4);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] {
      for (size_t i = 0; i < sessions_.size() && !stopped_; ++i) Serve(sessions_[i]);
    });
  }
  ~ScriptedPeer() {
    stopped_ = true;
    [[maybe_unused]] ssize_t w = write(wake_[1], "x", 1);
    thread_.join();
    close(listen_);
    close(wake_[0]);
    close(wake_[1]);
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int Port() const { return port_; }
  // How many connections the peer has taken so far.
  int Accepted() const { return accepted_.load(); }
  // The command lines received, without their line ends.
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> hold(mu_);
    return received_;
  }

 private:
  // Waits for `fd` to be readable; false when the peer is being stopped.
  bool WaitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
    }
    return !(fds[1].revents & POLLIN) && !stopped_;
  }
  void Send(int fd, const std::vector<std::string>& pieces) {
    for (const std::string& p : pieces) {
      // A client that has gone hears nothing more (nor is waited for).
      if (stopped_ || send(fd, p.data(), p.size(), MSG_NOSIGNAL) < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  void Serve(const Session& session) {
    if (!WaitReadable(listen_)) return;
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ++accepted_;
    Send(fd, session.greeting.pieces);
    if (session.greeting.close) {
      close(fd);
      return;
    }
    std::string pending;
    size_t step = 0;
    for (;;) {
      if (!WaitReadable(fd)) break;
      char buffer[4096];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      pending.append(buffer, size_t(n));
      bool closed = false;
      for (size_t end; !closed && (end = pending.find("\r\n")) != std::string::npos;) {
        {
          std::lock_guard<std::mutex> hold(mu_);
          received_.push_back(pending.substr(0, end));
        }
        pending.erase(0, end + 2);
        if (step < session.steps.size()) {
          Send(fd, session.steps[step].pieces);
          closed = session.steps[step++].close;
        }
      }
      if (closed) break;
    }
    close(fd);
  }

  std::vector<Session> sessions_;
  int listen_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopped_{false};
  std::atomic<int> accepted_{0};
  std::mutex mu_;
  std::vector<std::string> received_;
  std::thread thread_;
};

}  // namespace postolan::test
