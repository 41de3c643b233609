// The POP3 client and its transport against Dovecot over plain, STLS and
// POP3S: listings, unique ids, header blocks, the error codes of a refused
// login, a refused certificate and a wrong host; and against a scripted peer
// for what no sound server sends: replies split at the line end, cut off,
// never sent, too long or too short, and a line that would smuggle a second
// command. A stop from another thread ends a wait at once.
#include "platform/testing/timing.h"
#include "plugins/mail/pop3_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "mail_fixture.h"
#include "plugins/mail/mail_account.h"
#include "scripted_peer.h"

namespace postolan {
namespace {

using test::ScriptedPeer;
using Clock = std::chrono::steady_clock;

// Time-outs that are meant to run out in a test.
constexpr MailTimeouts kShort{3000, 1500};
// Time-outs for servers that answer: only a hang reaches them, however busy
// the machine.
constexpr MailTimeouts kPatient{plat::test::kEventDeadlineMs, plat::test::kEventDeadlineMs};
// A wait ended by kShort's time-outs ends well before this, however loaded the
// machine; one that ignores them waits for the peer, far longer.
constexpr auto kEndedByTheTimeouts = std::chrono::milliseconds(10 * kShort.ioMs);

// A reply is over only when its last line is a lone dot with its CR LF. In "x.\r\n" the dot
// follows other text, "..\r\n" is a stuffed line, and "a\r\n.\r" still lacks its LF, so a reader
// that stopped there would leave a byte behind for the next reply.
TEST(Pop3, TheEndLineOfAMultiLineReply) {
  struct Case {
    const char* text;
    bool end;
  };
  // The seventh case has a line that begins with a dot before the real end line: ".x" must neither
  // end the reply nor hide the "." after it. The second shows that the end line may follow other
  // lines, the first that it may be the whole text.
  const Case cases[] = {
      {".\r\n", true},        {"1 100\r\n.\r\n", true}, {"x.\r\n", false},          {"..\r\n", false},
      {"a\r\n..\r\n", false}, {"a\r\n.\r", false},      {"a\r\n.x\r\n.\r\n", true}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsMultilineEnd(c.text), c.end) << c.text;
}

// Each test of this fixture starts with the user ala, whose password holds a space and letters
// outside ASCII, so every login with it also exercises the password's encoding.
class Pop3Server : public test::MailServerTest {
 protected:
  void SetUp() override {
    MailServerTest::SetUp();
    Server().AddUser("ala", "hasło ł");
  }
};

// The same mailbox is read over four connections in turn, so any difference in the ids or the
// header block comes from the transport and not from the mail.
TEST_F(Pop3Server, ListsIdsAndFetchesHeaderBlocksOnEveryKindOfConnection) {
  Server().Deliver("ala", "m1", test::PolishMessage(test::kPolishSubjectB, "m1"));
  Server().Deliver("ala", "m2", test::PolishMessage("second", "m2"));
  struct Case {
    const char* what;
    int kind;
    bool secure;  // the POP3S port
    // The expected UsedStls(), true only where the connection begins in plain text and is
    // upgraded.
    bool stls;
  };
  // kConnTls stands here twice because its path depends on the port: on the plain port the client
  // upgrades through STLS, on the POP3S port the connection is secure without it. kConnPlain is
  // the one kind expected to stay unencrypted.
  const Case cases[] = {{"plain", kConnPlain, false, false},
                        {"TLS through STLS on the plain port", kConnTls, false, true},
                        {"SSL on the POP3S port", kConnSsl, true, false},
                        {"TLS on the POP3S port", kConnTls, true, false}};
  std::vector<std::string> first;
  for (const Case& c : cases) {
    Pop3Client client(c.kind, kPatient);
    ASSERT_TRUE(client.Pop3Connect(u"localhost", c.secure ? Server().SecurePort() : Server().PlainPort()))
        << c.what << ": " << client.Detail();
    EXPECT_EQ(client.UsedStls(), c.stls) << c.what;
    EXPECT_EQ(client.Connection().IsSecure(), c.kind != kConnPlain) << c.what;
    ASSERT_TRUE(client.Pop3Login(u"ala", u"hasło ł")) << c.what << ": " << client.Detail();
    EXPECT_TRUE(client.Greeting().starts_with("+OK")) << c.what;
    std::vector<std::string> ids;
    ASSERT_TRUE(client.Pop3ListUidl(ids)) << c.what << ": " << client.Detail();
    ASSERT_EQ(ids.size(), 2u) << c.what;
    EXPECT_NE(ids[0], ids[1]);
    // The first connection supplies the reference, so its own comparison below holds trivially;
    // the three later ones must list the same ids in the same order. A client that tells new mail
    // from old by these ids depends on that.
    if (first.empty()) first = ids;
    EXPECT_EQ(ids, first) << c.what << ": unique ids do not change";
    std::string block;
    // The outcome is read from Error() and the block itself. The request is for the header with no
    // body lines ("TOP 1 0" on the wire), which is why no word of the body may turn up in the
    // block.
    client.Pop3Top(1, block);
    EXPECT_EQ(client.Error(), kPop3Ok) << c.what << ": " << client.Detail();
    EXPECT_NE(block.find(std::string("Subject: ") + test::kPolishSubjectB + "\r\n"), std::string::npos)
        << block;
    EXPECT_TRUE(block.ends_with("\r\n\r\n.\r\n")) << c.what << ": headers, the blank line and the end line";
    EXPECT_EQ(block.find("kropka"), std::string::npos) << "no body line";
    EXPECT_TRUE(client.Pop3Quit()) << c.what;
  }
}

// Each block uses a fresh client, so an error code cannot be left over from an earlier failure.
// The codes tell apart a server that refused the login and a connection that never became usable.
TEST_F(Pop3Server, EachFailureGivesItsCode) {
  {
    Pop3Client client(kConnPlain, kPatient);
    ASSERT_TRUE(client.Pop3Connect(u"127.0.0.1", Server().PlainPort()));
    EXPECT_FALSE(client.Pop3Login(u"ala", u"wrong"));
    EXPECT_EQ(client.Error(), kPop3ErrLogin);
  }
  {
    // The plain-text password of a user with Polish letters is UTF-8 where a
    // character does not fit in one byte.
    Pop3Client client(kConnSsl, kPatient);
    ASSERT_TRUE(client.Pop3Connect(u"127.0.0.1", Server().SecurePort())) << client.Detail();
    EXPECT_TRUE(client.Pop3Login(u"ala", u"hasło ł")) << client.Detail();
  }
  {
    // With kConnSsl the failure already comes out of Pop3Connect, since TLS has to be set up
    // before any POP3 text; a plain client on the wrong port notices only later, at the greeting.
    Pop3Client client(kConnSsl, kPatient);
    EXPECT_FALSE(client.Pop3Connect(u"127.0.0.1", Server().PlainPort())) << "SSL never upgrades a plain port";
    EXPECT_EQ(client.Error(), kPop3ErrConnect);
  }
  {
    // Connecting succeeds because a plain client needs no more than the TCP connection at this
    // point. Pop3Login then waits for the greeting while the server waits for a TLS handshake, so
    // the read time-out has to end it. This is why the client takes kShort, and why a failure
    // inside the login still carries kPop3ErrConnect.
    Pop3Client client(kConnPlain, kShort);
    ASSERT_TRUE(client.Pop3Connect(u"127.0.0.1", Server().SecurePort()));
    const auto start = Clock::now();
    EXPECT_FALSE(client.Pop3Login(u"ala", u"hasło ł")) << "a TLS port never greets a plain client";
    EXPECT_EQ(client.Error(), kPop3ErrConnect);
    EXPECT_LT(Clock::now() - start, kEndedByTheTimeouts) << "the read time-out ends the wait";
  }
}

TEST_F(Pop3Server, CertificatesAreVerifiedAgainstTheTrustedStoreAndTheHost) {
  {
    Pop3Client client(kConnSsl, kPatient);
    EXPECT_FALSE(client.Pop3Connect(u"127.0.0.2", Server().SecurePort()))
        << "the certificate names 127.0.0.1";
    EXPECT_EQ(client.Error(), kPop3ErrConnect);
    EXPECT_NE(client.Detail().find("certificate refused"), std::string::npos) << client.Detail();
  }
  trust_.reset();
  // SSL_CERT_FILE names the file OpenSSL takes its trusted authorities from; pointing it at a file
  // that does not exist leaves none to vouch for the server.
  plat::test::ScopedEnv untrusted("SSL_CERT_FILE", dir_ / "no-such-ca.pem");
  // Both ports are tried so that the check is seen to hold for TLS from the first byte and for TLS
  // begun by STLS.
  for (const int port : {Server().SecurePort(), Server().PlainPort()}) {
    Pop3Client client(kConnTls, kPatient);
    EXPECT_FALSE(client.Pop3Connect(u"localhost", port)) << "a self-signed certificate nobody trusts";
    EXPECT_EQ(client.Error(), kPop3ErrConnect);
    EXPECT_NE(client.Detail().find("certificate refused"), std::string::npos) << client.Detail();
  }
}

// The peer sends its greeting and then one scripted step per command, each step as separate
// pieces. The cuts fall between CR and LF, between the end line's dot and its CR LF, and inside an
// id: that reply arrives as 6 + 999 = 1005 bytes and then 2001 + 2 = 2003.
TEST(Pop3Peer, RepliesSplitAnywhereAreReadWhole) {
  const std::string longId(3000, 'u');
  ScriptedPeer peer({{"+OK re", "ady\r", "\n"}},
                    {{{"+OK\r\n"}},
                     {{"+OK\r\n"}},
                     {{"+OK 2 messages\r\n1 10\r", "\n2 20\r\n", ".", "\r\n"}},
                     {{"+OK 1 " + longId.substr(0, 999), longId.substr(999) + "\r\n"}},
                     {{"+OK\r\n"}},
                     {{"+OK\r\nSubject: x\r\n..stuffed\r\n", "\r\n.\r\n"}},
                     {{"+OK bye\r\n"}}});
  Pop3Client client(kConnPlain, kPatient);
  ASSERT_TRUE(client.Pop3Connect(u"127.0.0.1", peer.Port()));
  ASSERT_TRUE(client.Pop3Login(u"u", u"p")) << client.Detail();
  std::vector<std::string> ids;
  ASSERT_TRUE(client.Pop3ListUidl(ids)) << client.Detail();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], longId) << "a line longer than one read";
  // The empty id keeps its place, so ids[n - 1] still belongs to message n; dropping it would
  // shift every id after it.
  EXPECT_EQ(ids[1], "") << "a reply shorter than the protocol's holds no id";
  std::string block;
  client.Pop3Top(1, block);
  EXPECT_EQ(block, "Subject: x\r\n..stuffed\r\n\r\n.\r\n") << "a stuffed line is no end and is kept";
  EXPECT_TRUE(client.Pop3Quit());
  // One UIDL is sent for each message that LIST reported, in the order of the listing, rather than
  // a single UIDL for the whole mailbox.
  EXPECT_EQ(peer.Received(),
            (std::vector<std::string>{"USER u", "PASS p", "LIST", "UIDL 1", "UIDL 2", "TOP 1 0", "QUIT"}));
}

// No messages is a success with an empty list, not an error. The script has four replies, for
// USER, PASS, LIST and QUIT; a needless UIDL would take the one meant for QUIT and show up among
// the received commands.
TEST(Pop3Peer, AnEmptyMailboxSendsNoUidl) {
  ScriptedPeer peer({{"+OK\r\n"}},
                    {{{"+OK\r\n"}}, {{"+OK\r\n"}}, {{"+OK 0 messages\r\n.\r\n"}}, {{"+OK\r\n"}}});
  Pop3Client client(kConnPlain, kPatient);
  ASSERT_TRUE(client.Pop3Connect(u"127.0.0.1", peer.Port()));
  ASSERT_TRUE(client.Pop3Login(u"u", u"p"));
  std::vector<std::string> ids;
  EXPECT_TRUE(client.Pop3ListUidl(ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(client.Pop3Quit());
  EXPECT_EQ(peer.Received(), (std::vector<std::string>{"USER u", "PASS p", "LIST", "QUIT"}));
}

TEST(Pop3Peer, BrokenServersGiveTheirCodesWithoutHanging) {
  struct Case {
    const char* what;
    ScriptedPeer::Step greeting;
    std::vector<ScriptedPeer::Step> steps;
    int32_t code;
    // It doubles as the login's expected result: true means that the login succeeds and
    // Pop3ListUidl fails, false that Pop3Login itself fails.
    bool list;  // the failure comes in the listing
  };
  // A step is the pieces to send and an optional flag that closes the connection after them, so
  // {{}, true} hangs up without a word while {} stays silent. A -ERR greeting counts as a refused
  // login, but a hang-up after PASS is a server error, as nothing was said about the password.
  const std::vector<Case> cases = {
      {"closes without a greeting", {{}, true}, {}, kPop3ErrConnect, false},
      {"says nothing at all", {}, {}, kPop3ErrConnect, false},
      {"greets with -ERR", {{"-ERR busy\r\n"}}, {}, kPop3ErrLogin, false},
      {"closes after PASS", {{"+OK\r\n"}}, {{{"+OK\r\n"}}, {{}, true}}, kPop3ErrServer, false},
      {"cuts the listing off",
       {{"+OK\r\n"}},
       {{{"+OK\r\n"}}, {{"+OK\r\n"}}, {{"+OK\r\n1 1\r\n"}, true}},
       kPop3ErrServer,
       true},
      {"refuses LIST",
       {{"+OK\r\n"}},
       {{{"+OK\r\n"}}, {{"+OK\r\n"}}, {{"-ERR no\r\n"}}},
       kPop3ErrServer,
       true},
      {"refuses UIDL (its -ERR was taken for an id, the same for every message)",
       {{"+OK\r\n"}},
       {{{"+OK\r\n"}},
        {{"+OK\r\n"}},
        {{"+OK\r\n1 10\r\n2 20\r\n.\r\n"}},
        {{"-ERR unknown command\r\n"}},
        {{"-ERR unknown command\r\n"}},
        {{"+OK bye\r\n"}}},
       kPop3ErrServer,
       true},
      {"stalls in the listing",
       {{"+OK\r\n"}},
       {{{"+OK\r\n"}}, {{"+OK\r\n"}}, {{"+OK\r\n1 1\r\n"}}},
       kPop3ErrServer,
       true},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer(c.greeting, c.steps);
    Pop3Client client(kConnPlain, kShort);
    const auto start = Clock::now();
    // Connecting succeeds even for the peers that never greet, because the greeting is first read
    // by Pop3Login. The clock started before this line, so the limit below covers connecting,
    // login and listing together.
    ASSERT_TRUE(client.Pop3Connect(u"127.0.0.1", peer.Port())) << c.what;
    bool ok = client.Pop3Login(u"u", u"p");
    EXPECT_EQ(ok, c.list) << c.what << ": " << client.Detail();
    if (ok) {
      std::vector<std::string> ids;
      EXPECT_FALSE(client.Pop3ListUidl(ids)) << c.what;
    }
    EXPECT_EQ(client.Error(), c.code) << c.what << ": " << client.Detail();
    EXPECT_LT(Clock::now() - start, kEndedByTheTimeouts) << c.what;
  }
}

// Sent as it stands, the first user name would become two lines, "USER u" and the command "DELE
// 1". The second login shows that a bare LF in the password is refused as well. The third runs on
// the same connection, so a refused text must leave it usable.
TEST(Pop3Peer, ALineEndInATextNeverReachesTheServer) {
  ScriptedPeer peer({{"+OK\r\n"}}, {{{"+OK\r\n"}}, {{"+OK\r\n"}}, {{"+OK\r\n"}}});
  Pop3Client client(kConnPlain, kPatient);
  ASSERT_TRUE(client.Pop3Connect(u"127.0.0.1", peer.Port()));
  EXPECT_FALSE(client.Pop3Login(u"u\r\nDELE 1", u"p"));
  EXPECT_EQ(client.Error(), kPop3ErrServer);
  EXPECT_FALSE(client.Pop3Login(u"u", u"p\nDELE 1"));
  // A login that is answered: the server has every line sent before it.
  EXPECT_TRUE(client.Pop3Login(u"u", u"p"));
  const std::vector<std::string> received = peer.Received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), "PASS p");
  for (const std::string& line : received) EXPECT_EQ(line.find("DELE"), std::string::npos) << line;
}

TEST(Pop3Peer, AReplyPastTheCapIsRefused) {
  // The flood is 1,500,000 bytes without a line end, and then a proper one. The reply is therefore
  // complete in the end, and the refusal has to come from its length, which the word "limit" in
  // the error confirms.
  std::vector<std::string> flood(3, std::string(500000, 'x'));
  flood.push_back("\r\n");
  ScriptedPeer peer({flood}, {});
  MailConnection connection(kConnPlain, kPatient);
  ASSERT_TRUE(connection.Connect(u"127.0.0.1", peer.Port()));
  std::string reply;
  EXPECT_EQ(connection.ReadReply(reply), -1);
  EXPECT_NE(connection.LastError().find("limit"), std::string::npos) << connection.LastError();
}

TEST(Pop3Peer, AStopFromAnotherThreadEndsAWaitAtOnce) {
  ScriptedPeer peer({}, {});
  // The signal is declared before the connection that keeps its address and before the future
  // whose thread uses it, so it is destroyed after both. The future of std::async waits for its
  // thread when destroyed, which covers an early return too.
  StopSignal stop;
  // Time-outs far past an event's deadline: only the stop ends the wait sooner.
  MailConnection connection(kConnPlain, {3 * plat::test::kEventDeadlineMs, 3 * plat::test::kEventDeadlineMs},
                            &stop);
  // This has to come before the stopper starts: once the signal is set, Connect refuses, and there
  // would be no wait to interrupt.
  ASSERT_TRUE(connection.Connect(u"127.0.0.1", peer.Port()));
  auto stopper = std::async(std::launch::async, [&stop] {
    // The time is the point here: the stop comes while the read waits (one
    // that came before it would end the read at once all the same).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.Stop();
  });
  const auto start = Clock::now();
  std::string reply;
  EXPECT_EQ(connection.ReadReply(reply), -1);
  EXPECT_LT(Clock::now() - start, plat::test::kEventDeadline) << "the stop, not the time-out, ended the wait";
  stopper.get();
  // The signal stays set after it has ended the read, so the same peer that was reachable above is
  // now turned down by the connection itself.
  EXPECT_FALSE(connection.Connect(u"127.0.0.1", peer.Port())) << "a stopped signal refuses new work";
}

}  // namespace
}  // namespace postolan
