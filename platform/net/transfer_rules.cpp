/*
 * Checks addresses against a set of rules, writes those rules onto a libcurl handle, and hashes
 * files. ApplyTransferRules doesn't call IsAllowedAddress, so a caller that wants the host check
 * has to make it first. Nothing is kept between calls: the handle carries the settings into a
 * transfer that is run elsewhere.
 */
#include "platform/net/transfer_rules.h"

#include <openssl/evp.h>

#include <cstdio>

#include "platform/files.h"

namespace plat::net {

namespace {

bool HasHostAfter(std::string_view url, std::string_view scheme) {
  if (url.substr(0, scheme.size()) != scheme) return false;
  const std::string_view rest = url.substr(scheme.size());
  return !rest.empty() && rest.front() != '/' && rest.front() != ':';
}

}  // namespace

bool IsAllowedAddress(std::string_view url, const TransferRules& rules) {
  if (HasHostAfter(url, "https://")) return true;
  return !rules.httpsOnly && HasHostAfter(url, "http://");
}

void ApplyTransferRules(CURL* curl, const std::string& url, const TransferRules& rules) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  const bool secure = url.rfind("https://", 0) == 0;
  const char* protocols = rules.httpsOnly ? "https" : "http,https";
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  // Once on https, a redirect may only go to https.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : protocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, rules.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!rules.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, rules.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, rules.connectTimeoutMs);
  if (rules.deadlineMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, rules.deadlineMs);
  if (rules.stallSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, rules.stallBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, rules.stallSeconds);
  }
  if (rules.maxBytes > 0)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(rules.maxBytes));
}

std::string FileSha256(const std::string& path) {
  FILE* f = plat::OpenRegularFileStream(path);
  if (!f) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  char buffer[65536];
  size_t n = 0;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) ok = EVP_DigestUpdate(ctx, buffer, n) == 1;
  // fread returns 0 both at the end and on an error; without this check, the hash of a partly read
  // file would pass as the whole file's.
  ok = ok && !std::ferror(f);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
  EVP_MD_CTX_free(ctx);
  std::fclose(f);
  if (!ok) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // SHA-256 gives 32 bytes, so 64 digits; byte 0xAF becomes "af", high half first.
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace plat::net
