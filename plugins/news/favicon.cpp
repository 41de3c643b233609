/*
 * Finds and loads the icon of a channel's site. FetchFavicon cuts the channel's link to its site
 * base, downloads that page, has FindIconReference look for an icon link and asks IconAddress
 * where to download from; the bytes then go through the decoder. The network and the decoder come
 * in as functions.
 */
#include "plugins/news/favicon.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"
#include "plugins/news/news_http.h"

namespace radozo {
namespace {

std::string Upper(std::string_view s) { return plat::AsciiUpper(s); }

}  // namespace

std::string SiteBase(const std::string& link) {
  if (link.size() <= 8) return link;
  const size_t slash = link.find('/', 8);
  return slash == std::string::npos ? link : link.substr(0, slash);
}

std::string FindIconReference(std::string_view page) {
  // Only ASCII letters change, so offsets found in the upper-case copy also fit the page.
  const std::string upper = Upper(page);
  const size_t headEnd = upper.find("</HEAD>");
  if (headEnd == std::string::npos) return {};
  size_t at = upper.find("<LINK REL=\"SHORTCUT ICON\"");
  if (at == std::string::npos || at > headEnd) at = upper.find("<LINK REL=\"ICON\"");
  if (at == std::string::npos || at > headEnd) return {};
  const size_t href = upper.find("HREF=\"", at);
  if (href == std::string::npos) return {};
  const size_t start = href + 6;
  const size_t end = upper.find('"', start);
  if (end == std::string::npos) return {};
  return std::string(page.substr(start, end - start));
}

std::string IconAddress(const std::string& siteBase, const std::string& reference) {
  if (reference.empty()) return siteBase + "/favicon.ico";
  if (reference.size() >= 4 && plat::EqualsNoCaseAscii(std::string_view(reference).substr(0, 4), "http"))
    return reference;
  return siteBase + "/" + reference;
}

IconRef FetchFavicon(FeedChannel& channel, const PageGetter& get, const IconDecoder& decode) {
  if (!channel.loaded || channel.link.empty()) return nullptr;
  if (channel.icon) return channel.icon;
  const std::string link = plat::U16ToUtf8(channel.link);
  if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0) return nullptr;
  const std::string base = SiteBase(link);
  ++channel.faviconAttempts;
  std::string page;
  std::string reference;
  // A page that fails to load only leaves the reference empty, which leads to /favicon.ico.
  if (get(base, kMaxPageBytes, &page) == 200) reference = FindIconReference(page);
  std::string bytes;
  if (get(IconAddress(base, reference), kMaxPageBytes, &bytes) != 200 || bytes.empty()) return nullptr;
  auto icon = std::make_shared<FeedIcon>();
  if (!decode(bytes, &icon->png)) return nullptr;
  return icon;
}

}  // namespace radozo
