/*
 * Performs one GET through HttpGet with the plug-in's fixed headers and the caller's limits, first
 * giving an address without a path a "/".
 */
#include "plugins/news/news_http.h"

namespace radozo {

int HttpFetch(const std::string& url, size_t maxBytes, HttpAbort* abort, std::string* body,
              const FetchLimits& limits) {
  std::string address = url;
  const size_t scheme = address.find("://");
  if (scheme != std::string::npos && address.find('/', scheme + 3) == std::string::npos) address += '/';
  HttpOptions options;
  options.connectTimeoutMs = limits.connectTimeoutMs;
  options.totalTimeoutMs = limits.totalTimeoutMs;
  options.lowSpeedBytes = kLowSpeedBytes;
  options.lowSpeedSeconds = limits.lowSpeedSeconds;
  options.maxBytes = maxBytes;
  options.abort = abort;
  options.userAgent = "Tarn XOV";
  options.header = "Content-Type: application/x-www-form-urlencoded";
  const int status = HttpGet(address, *body, options);
  // Folded into the general error so callers have one code less to tell apart.
  return status == kHttpBadAddress ? kHttpOtherError : status;
}

}  // namespace radozo
