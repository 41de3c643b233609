// The suite's one set of rules for HTTP(S) transfers made with libcurl, used by the reader's
// requests and by the control center's downloads alike, so that the two cannot drift apart:
// certificates are always verified (peer and host name); only http and https are spoken, or
// https alone; a redirect never leaves https once the address is https; every transfer has a
// connect time-out, ends when it stalls, and may have a deadline for the whole of it and a cap on
// the size a reply may announce. What a caller keeps of a body is bounded by its own sink (see
// FitsCap).
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::net {

struct TransferRules {
  // Only https, for the address and every redirect. Otherwise http is spoken too, but never
  // after a redirect from an https address.
  bool httpsOnly = true;
  long maxRedirects = 5;
  long connectTimeoutMs = 30000;
  // The whole transfer, from its start to its last byte; 0: no deadline.
  long deadlineMs = 0;
  // A transfer that moves less than stallBytesPerSecond for stallSeconds has stalled and fails;
  // 0 seconds: no such limit.
  long stallBytesPerSecond = 1;
  long stallSeconds = 60;
  // A reply whose announced length is larger is refused before its body; 0: no cap. A body that
  // announces nothing is bounded by the caller's sink.
  int64_t maxBytes = 0;
  // A PEM file of authorities trusted in place of the system's store (the tests' local server);
  // empty: the system's store.
  std::string caFile;
};

// True when `url` is an address the rules let a transfer begin with: "https://" and a host, or
// with httpsOnly false also "http://" and a host.
bool IsAllowedAddress(std::string_view url, const TransferRules& rules);

// Sets the rules on an easy handle about to ask for `url` (the address itself is set here too):
// protocols and redirect protocols, verification, time-outs, the stall limit, the deadline and
// the size cap, and no signals (transfers run on worker threads).
void ApplyTransferRules(CURL* curl, const std::string& url, const TransferRules& rules);

// True when `adding` more bytes to the `have` already kept stay within `cap` (0: no cap).
inline bool FitsCap(uint64_t have, uint64_t adding, uint64_t cap) {
  return cap == 0 || (adding <= cap && have <= cap - adding);
}

// The SHA-256 of a regular file as lower-case hexadecimal; empty when it cannot be read.
std::string FileSha256(const std::string& path);

}  // namespace plat::net
