// The POP3 client (RFC 1939) of one check of one account: it logs in with
// USER and PASS, counts the messages with LIST, asks each one's unique id
// with UIDL, fetches header blocks with TOP n 0 and ends with QUIT. It
// never downloads a whole message and never deletes one.
//
// Replies are kept as the bytes the server sent. Texts from the account go
// out as their low bytes when every character fits in one (what the
// plug-in always sent), else as UTF-8, which servers compare today.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/mail/mail_connection.h"

namespace postolan {

// Error codes of a client (the account's "errorNr" after a check).
enum Pop3Error : int32_t {
  kPop3Ok = 0,
  kPop3ErrConnect = 1,  // no connection, or no greeting
  kPop3ErrLogin = 2,    // the greeting, USER or PASS was refused
  kPop3ErrServer = 3,   // I/O failed during login, or LIST, UIDL, TOP or QUIT failed
};

// A multi-line reply (LIST) may grow to this many bytes in all.
constexpr size_t kMaxListingBytes = size_t(16) << 20;

// True when `text` holds the end line of a multi-line reply: "." CR LF at
// the start of the text or right after an LF.
bool IsMultilineEnd(std::string_view text);

// The bytes an account's text is sent as.
std::string TextForServer(const std::u16string& text);

class Pop3Client {
 public:
  Pop3Client(int connType, MailTimeouts timeouts = {}, StopSignal* stop = nullptr);

  // Connects. Kind 3 speaks TLS from the first byte; when the port answers
  // in plain POP3 instead, it upgrades the plain connection with STLS.
  bool Pop3Connect(const std::u16string& host, int port);
  bool Pop3Login(const std::u16string& user, const std::u16string& password);
  // One unique id per message, in message-number order.
  bool Pop3ListUidl(std::vector<std::string>& uidls);
  // Appends the header block of message `n` (with its blank line and the
  // end line); failures show in Error() only.
  void Pop3Top(int n, std::string& out);
  bool Pop3Quit();

  int32_t Error() const { return error_; }
  const std::string& Greeting() const { return greeting_; }
  // Why the last operation failed, for the log.
  const std::string& Detail() const { return detail_; }
  bool UsedStls() const { return usedStls_; }
  MailConnection& Connection() { return connection_; }

 private:
  bool Read(std::string& into);
  bool Send(const std::string& line);
  bool Failure(int32_t code, const std::string& why);

  MailConnection connection_;
  std::string greeting_;
  bool greetingRead_ = false;
  bool usedStls_ = false;
  int32_t error_ = kPop3Ok;
  std::string lastReply_;
  std::string detail_;
};

}  // namespace postolan
