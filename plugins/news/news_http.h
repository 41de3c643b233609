// The plug-in's HTTP requests: feeds and site pages over libcurl (the
// reader's HTTP library), with the plug-in's user agent and form header,
// time-outs, a low-speed cut, a cap on the body, and an abort that the
// plug-in's stop sets.
#pragma once

#include <cstddef>
#include <string>

#include "reader/sources/http.h"

namespace radozo {

constexpr size_t kMaxFeedBytes = 4u << 20;
constexpr size_t kMaxPageBytes = 256u << 10;
constexpr long kConnectTimeoutMs = 15000;
constexpr long kTotalTimeoutMs = 60000;
// Less than this many bytes a second for this long ends a transfer.
constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedSeconds = 20;

struct FetchLimits {
  long connectTimeoutMs = kConnectTimeoutMs;
  long totalTimeoutMs = kTotalTimeoutMs;
  long lowSpeedSeconds = kLowSpeedSeconds;
};

// A GET of an http(s) address (an address without a path asks for "/"):
// the HTTP status with the body, or a negative HttpError (-5 name not
// resolved, -4 cannot connect, -3 TLS, -1 anything else: time-outs, a body
// over `maxBytes`, an abort).
int HttpFetch(const std::string& url, size_t maxBytes, HttpAbort* abort, std::string* body,
              const FetchLimits& limits = {});

}  // namespace radozo
