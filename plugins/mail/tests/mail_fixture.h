// What the mail monitor's tests against a real server share: a private
// Dovecot POP3 server in a scratch folder, trusted through SSL_CERT_FILE
// (the client verifies against the system store, which this replaces), and
// messages written as a mail program sends them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/testing/local_pop3.h"
#include "platform/testing/scratch.h"

namespace postolan::test {

// A message with Q- and B-encoded Polish sender and subject.
inline std::string PolishMessage(const std::string& subjectWords, const std::string& id) {
  return "Return-Path: <lukasz@example.pl>\r\n"
         "From: =?ISO-8859-2?Q?=A3ukasz_=AF=F3=B3w?= <lukasz@example.pl>\r\n"
         "To: ala@example.pl\r\n"
         "Subject: " +
         subjectWords +
         "\r\n"
         "Message-ID: <" +
         id +
         "@example.pl>\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=iso-8859-2\r\n"
         "Content-Transfer-Encoding: 8bit\r\n\r\n"
         "Tre\xB6\xE6 wiadomo\xB6"
         "ci.\r\n.kropka na pocz\xB1tku\r\n";
}
// "Zażółć gęślą jaźń" as a B word in UTF-8.
inline const char kPolishSubjectB[] = "=?UTF-8?B?WmHFvMOzxYLEhyBnxJnFm2zEhSBqYcW6xYQ=?=";
inline const char kPolishSubjectText[] = "Zażółć gęślą jaźń";
inline const char kPolishSender[] = "Łukasz Żółw";

class MailServerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::test::LocalPop3Server::Available()) << "dovecot is not installed (scripts/setup)";
    server_ = std::make_unique<plat::test::LocalPop3Server>(dir_.path());
    trust_ = std::make_unique<plat::test::ScopedEnv>("SSL_CERT_FILE", server_->CaFile());
  }
  plat::test::LocalPop3Server& Server() { return *server_; }

  plat::test::ScratchFolder dir_;
  std::unique_ptr<plat::test::LocalPop3Server> server_;
  std::unique_ptr<plat::test::ScopedEnv> trust_;
};

}  // namespace postolan::test
