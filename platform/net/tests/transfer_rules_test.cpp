// The suite's transfer rules on real transfers: a local HTTPS server and a plain-HTTP one
// (platform/testing/https_server.py), libcurl as the reader and the control center use it.
#include "platform/net/transfer_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/local_https.h"
#include "platform/testing/scratch.h"

namespace plat::net {
namespace {

size_t Keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

class TransferRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    secure_.Put("/page.txt", "secure page");
    plain_.Put("/page.txt", "plain page");
    rules_.caFile = secure_.CaFile();
  }

  // Performs one GET of `url` under `rules`; the body in `body`.
  CURLcode get(const std::string& url, const TransferRules& rules, std::string& body) {
    CURL* curl = curl_easy_init();
    ApplyTransferRules(curl, url, rules);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return code;
  }

  plat::test::ScratchFolder scratch_;
  plat::test::LocalHttpsServer secure_{scratch_ / "secure"};
  plat::test::LocalHttpsServer plain_{scratch_ / "plain", true};
  TransferRules rules_;
};

TEST_F(TransferRulesTest, VerifiedHttpsIsSpokenAndFollowedWithinHttps) {
  std::string body;
  EXPECT_EQ(get(secure_.Url("/redirect/2/page.txt"), rules_, body), CURLE_OK);
  EXPECT_EQ(body, "secure page");
  TransferRules untrusted = rules_;
  untrusted.caFile.clear();
  body.clear();
  EXPECT_EQ(get(secure_.Url("/page.txt"), untrusted, body), CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(body, "");
}

TEST_F(TransferRulesTest, HostileAddressesAndRedirectsThatLeaveHttpsAreRefused) {
  struct Case {
    const char* what;
    std::string url;
    bool httpsOnly;
  };
  const Case cases[] = {
      {"plain address under https only", plain_.Url("/page.txt"), true},
      {"redirect from https to http", secure_.Url("/to?" + plain_.Url("/page.txt")), false},
      {"redirect from https to http, https only", secure_.Url("/to?" + plain_.Url("/page.txt")), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferRules rules = rules_;
    rules.httpsOnly = c.httpsOnly;
    std::string body;
    EXPECT_NE(get(c.url, rules, body), CURLE_OK);
    EXPECT_EQ(body, "");
  }
  EXPECT_EQ(plain_.Requests(), "") << "the plain server was never asked";
  // A plain address is still spoken where the caller allows it.
  TransferRules plainAllowed = rules_;
  plainAllowed.httpsOnly = false;
  std::string body;
  EXPECT_EQ(get(plain_.Url("/page.txt"), plainAllowed, body), CURLE_OK);
  EXPECT_EQ(body, "plain page");
}

TEST_F(TransferRulesTest, HostileRepliesEndAtTheirBounds) {
  // A length beyond the cap is refused before its body.
  TransferRules capped = rules_;
  capped.maxBytes = 1000;
  std::string body;
  EXPECT_EQ(get(secure_.Url("/big/5000"), capped, body), CURLE_FILESIZE_EXCEEDED);
  EXPECT_EQ(body, "");
  // A reply that trickles in longer than the deadline ends at the deadline,
  // with only the part that came before it.
  secure_.Put("/slowly.txt", std::string(20, 'x'));
  TransferRules hurried = rules_;
  hurried.deadlineMs = 1000;
  body.clear();
  EXPECT_EQ(get(secure_.Url("/trickle/500/slowly.txt"), hurried, body), CURLE_OPERATION_TIMEDOUT);
  EXPECT_LT(body.size(), 20u) << "the whole reply came";
}

TEST(TransferRules, AllowedAddressesAndCaps) {
  TransferRules secure;
  TransferRules plain;
  plain.httpsOnly = false;
  EXPECT_TRUE(IsAllowedAddress("https://h/x", secure));
  EXPECT_FALSE(IsAllowedAddress("http://h/x", secure));
  EXPECT_TRUE(IsAllowedAddress("http://h/x", plain));
  for (const char* bad : {"", "https://", "https:///x", "file:///etc/hostname", "ftp://h/x", "HTTPS//h"}) {
    EXPECT_FALSE(IsAllowedAddress(bad, plain)) << bad;
  }
  EXPECT_TRUE(FitsCap(10, 5, 15));
  EXPECT_FALSE(FitsCap(10, 6, 15));
  EXPECT_FALSE(FitsCap(0, ~uint64_t(0), 15)) << "no overflow";
  EXPECT_TRUE(FitsCap(1000, 1000, 0)) << "no cap";
}

}  // namespace
}  // namespace plat::net
