// The fuzz target of the plug-in's handling of what a server sends: the
// bytes are read as a feed into a channel (then again as an update of it)
// and converted from HTML to text, both as UTF-8 and as wide text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "plugins/news/feed_parse.h"
#include "plugins/news/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  radozo::FeedChannel channel;
  radozo::FetchContext context;
  context.now = 1;
  radozo::ApplyFeed(channel, bytes, context);
  channel.ClearNewFlags();
  channel.countdown = 0;
  context.now = 2;
  radozo::ApplyFeed(channel, bytes, context);
  radozo::HtmlBytesToText(bytes);
  radozo::HtmlToText(plat::Utf8ToU16(bytes));
  return 0;
}
