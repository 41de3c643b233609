/*
 * Speaks POP3 over one connection: connect, log in, list the messages' unique ids, fetch header
 * blocks, quit, in that order. Each step sends a line and reads the reply, mostly into lastReply_.
 * Send and Read note only the detail of a failure; the step adds the error code through Failure.
 * The greeting is read once, either during an STLS upgrade or at login, and greetingRead_ tells
 * login which.
 */
#include "plugins/mail/pop3_client.h"

#include "platform/text.h"
#include "plugins/mail/mail_account.h"

namespace postolan {
namespace {

bool Accepted(const std::string& reply) { return reply.starts_with("+OK"); }

// The reply's first line, for the log.
std::string FirstLine(const std::string& reply) {
  // Cut at the first CR or LF and at 200 bytes, so one reply gives one log line of limited length.
  const size_t end = reply.find_first_of("\r\n");
  return reply.substr(0, std::min<size_t>(end == std::string::npos ? reply.size() : end, 200));
}

}  // namespace

// Looks for a line holding a single dot, anywhere in the text; the start of the text counts as the
// start of a line. A line of two dots does not match: the first is not followed by CR LF, and the
// second does not begin the line.
bool IsMultilineEnd(std::string_view text) {
  for (size_t i = text.find('.'); i != std::string_view::npos; i = text.find('.', i + 1))
    if ((i == 0 || text[i - 1] == '\n') && text.substr(i + 1, 2) == "\r\n") return true;
  return false;
}

// Text whose characters all fit in a byte is sent as one byte each, so U+00E9 becomes E9. A single
// character above 0xFF, such as U+0142, switches the whole text to UTF-8.
std::string TextForServer(const std::u16string& text) {
  for (const char16_t c : text)
    if (c > 0xFF) return plat::U16ToUtf8(text);
  return std::string(text.begin(), text.end());
}

Pop3Client::Pop3Client(int connType, MailTimeouts timeouts, StopSignal* stop)
    : connection_(connType, timeouts, stop) {}

// The result is always false, so a step can record the error and return in one statement.
bool Pop3Client::Failure(int32_t code, const std::string& why) {
  error_ = code;
  detail_ = why;
  return false;
}

bool Pop3Client::Read(std::string& into) {
  if (connection_.ReadReply(into) >= 0) return true;
  detail_ = connection_.LastError();
  return false;
}

bool Pop3Client::Send(const std::string& line) {
  if (connection_.SendLine(line) >= 0) return true;
  detail_ = connection_.LastError();
  return false;
}

bool Pop3Client::Pop3Connect(const std::u16string& host, int port) {
  if (connection_.Connect(host, port)) return true;
  // Only a TLS connection whose peer answered in plain text gets a second try; every other failure
  // ends here.
  if (connection_.Kind() != kConnTls || !connection_.PeerSpokePlainText())
    return Failure(kPop3ErrConnect, connection_.LastError());
  // The port greets in plain text: the same connection upgraded with STLS.
  if (!connection_.ConnectPlain(host, port)) return Failure(kPop3ErrConnect, connection_.LastError());
  // The greeting must be taken before STLS is sent, or it would be read as the reply to that
  // command.
  if (!Read(greeting_)) return Failure(kPop3ErrConnect, detail_);
  std::string reply;
  if (!Accepted(greeting_) || !Send("STLS") || !Read(reply) || !Accepted(reply))
    return Failure(kPop3ErrConnect, "STLS refused: " + (reply.empty() ? detail_ : FirstLine(reply)));
  if (!connection_.StartTls()) return Failure(kPop3ErrConnect, connection_.LastError());
  // After STLS the server sends no second greeting: the first one stands.
  greetingRead_ = true;
  usedStls_ = true;
  return true;
}

// The code tells the cases apart: no greeting is a connection error, a broken exchange a server
// error, and a refusal a login error.
bool Pop3Client::Pop3Login(const std::u16string& user, const std::u16string& password) {
  if (!greetingRead_ && !Read(greeting_)) return Failure(kPop3ErrConnect, "no greeting: " + detail_);
  greetingRead_ = true;
  if (!Accepted(greeting_)) return Failure(kPop3ErrLogin, "greeting: " + FirstLine(greeting_));
  if (!Send("USER " + TextForServer(user))) return Failure(kPop3ErrServer, detail_);
  if (!Read(lastReply_)) return Failure(kPop3ErrServer, detail_);
  if (!Accepted(lastReply_)) return Failure(kPop3ErrLogin, "USER: " + FirstLine(lastReply_));
  if (!Send("PASS " + TextForServer(password))) return Failure(kPop3ErrServer, detail_);
  if (!Read(lastReply_)) return Failure(kPop3ErrServer, detail_);
  if (!Accepted(lastReply_)) return Failure(kPop3ErrLogin, "PASS: " + FirstLine(lastReply_));
  return true;
}

// Ids are appended to `uidls`, and a failure midway leaves those already read.
bool Pop3Client::Pop3ListUidl(std::vector<std::string>& uidls) {
  lastReply_.clear();
  std::string collected;
  if (!Send("LIST")) return Failure(kPop3ErrServer, detail_);
  if (!Read(lastReply_)) return Failure(kPop3ErrServer, detail_);
  if (!Accepted(lastReply_)) return Failure(kPop3ErrServer, "LIST: " + FirstLine(lastReply_));
  while (!IsMultilineEnd(lastReply_)) {
    collected += lastReply_;
    // Bounds the memory a listing that never ends could take.
    if (collected.size() > kMaxListingBytes) return Failure(kPop3ErrServer, "LIST: the listing is too long");
    if (!Read(lastReply_)) return Failure(kPop3ErrServer, detail_);
  }
  // The loop stops before adding the piece that holds the end line, so it is added here.
  collected += lastReply_;
  // The lines are counted, not parsed: the status line and the end line
  // aside, one line per message, numbered from 1.
  long count = -2;
  // A status line, two message lines and the end line hold four line feeds, and -2 + 4 gives 2. An
  // empty mailbox has two and gives 0.
  for (const char c : collected) count += c == '\n';
  for (long k = 1; k <= count; ++k) {
    const std::string number = std::to_string(k);
    if (!Send("UIDL " + number)) return Failure(kPop3ErrServer, detail_);
    if (!Read(lastReply_)) return Failure(kPop3ErrServer, detail_);
    // A refusal holds no id: read as one, every message of a server without
    // UIDL had the same, and no new mail was ever found there.
    if (!Accepted(lastReply_)) return Failure(kPop3ErrServer, "UIDL: " + FirstLine(lastReply_));
    // "+OK", a blank, the number, a blank, the id, CR LF; a shorter reply
    // holds no id.
    const size_t skip = 5 + number.size();
    // For message 12, "+OK 12 abc" with CR LF has 12 bytes and skip is 7, which leaves 12 - 7 - 2
    // = 3 bytes: abc. An empty string is still added, so the ids stay in step with the message
    // numbers.
    uidls.push_back(lastReply_.size() >= skip + 2 ? lastReply_.substr(skip, lastReply_.size() - skip - 2)
                                                  : std::string());
  }
  return true;
}

// Asks for the headers and zero body lines. With no return value, failure shows only in the
// recorded error, and `out` may then hold part of a block.
void Pop3Client::Pop3Top(int n, std::string& out) {
  detail_.clear();
  if (!Send("TOP " + std::to_string(n) + " 0")) {
    Failure(kPop3ErrServer, detail_);
    return;
  }
  if (!Read(lastReply_) || !Accepted(lastReply_)) {
    // The detail was cleared at the start, so an empty one here means that the server refused, not
    // that reading failed.
    Failure(kPop3ErrServer, "TOP: " + (detail_.empty() ? FirstLine(lastReply_) : detail_));
    return;
  }
  // Drops the status line but keeps whatever header lines arrived with it.
  const size_t lf = lastReply_.find('\n');
  lastReply_.erase(0, lf == std::string::npos ? lastReply_.size() : lf + 1);
  // `out` may already hold text; the size limit counts only what this call adds.
  const size_t start = out.size();
  for (;;) {
    out += lastReply_;
    // Tested after appending, so the end line stays in `out`, and before the limit, so a block
    // that is complete is accepted.
    if (IsMultilineEnd(lastReply_)) return;
    if (out.size() - start > kMaxReplyBytes) {
      Failure(kPop3ErrServer, "TOP: the header block is too long");
      return;
    }
    if (!Read(lastReply_)) {
      Failure(kPop3ErrServer, detail_);
      return;
    }
  }
}

// Only exchanges the command and its reply; the connection is not closed here.
bool Pop3Client::Pop3Quit() {
  if (!Send("QUIT")) return Failure(kPop3ErrServer, detail_);
  if (!Read(lastReply_)) return Failure(kPop3ErrServer, detail_);
  if (!Accepted(lastReply_)) return Failure(kPop3ErrServer, "QUIT: " + FirstLine(lastReply_));
  return true;
}

}  // namespace postolan
