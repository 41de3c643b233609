/*
 * Downloads a feed and merges it into a channel. ParseRssFeed checks the countdown and the
 * address, fetches the body and passes it to ApplyFeed, which converts it to UTF-8, parses the XML
 * and builds the new state in a copy of the channel. Items are matched by hash against those
 * already stored, so that known ones are kept, unknown ones become new and vanished ones go. The
 * copy replaces the channel only at the end; ApplyFeed's earlier ways out go through OnFetchFailed
 * or OnFeedUnchanged on the original.
 */
#include "plugins/news/feed_parse.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "platform/text.h"
#include "platform/xml/guarded_parse.h"
#include "plugins/news/html_text.h"
#include "reader/core/charset_table.h"

namespace radozo {
namespace {

// The encoding named in a leading XML declaration ("" when none).
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  const size_t end = bytes.find("?>");
  // Without a "?>" end is npos and the whole text is searched.
  const std::string_view decl = bytes.substr(0, end);
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t i = at + 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const char quote = decl[i];
  const size_t close = decl.find(quote, i + 1);
  if (close == std::string_view::npos) return {};
  return plat::AsciiLower(decl.substr(i + 1, close - i - 1));
}

// Compares with exact case, on the name DeclaredEncoding has lower-cased; 0 means that it is not
// in the table.
int CodePageOfCharset(const std::string& name) {
  for (size_t i = 0; i < CharsetCodePageTableSize; ++i)
    if (name == CharsetCodePageTable[i].name) return CharsetCodePageTable[i].codePage;
  return 0;
}

// The first child element of `node` named exactly `name`.
const TiXmlElement* Child(const TiXmlNode* node, const char* name) {
  return node ? node->FirstChildElement(name) : nullptr;
}

// The text of an element's first child, as wide text; false when the
// element is missing.
bool TextOf(const TiXmlElement* e, std::u16string* out) {
  // A missing element leaves `out` as it was; an empty one succeeds with empty text, so callers
  // can tell the two apart.
  if (!e) return false;
  out->clear();
  const TiXmlNode* first = e->FirstChild();
  if (first && first->Value()) *out = plat::Utf8ToU16(first->Value());
  return true;
}

bool ReadNumber(std::u16string_view text, int* out) {
  // Leading white space and a sign allowed; no digits give 0.
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long v = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    v = v * 10 + (text[i++] - u'0');
    // The cap keeps a long run of digits from overflowing: 99999999 comes out as 1000000.
    if (v > 1000000) v = 1000000;
  }
  *out = int(negative ? -v : v);
  return true;
}

// Items by their title, description and link, as FeedItem::SameAs compares
// them: a feed of a hundred thousand items is matched against the channel's
// in time linear in their number.
struct ItemTextHash {
  size_t operator()(const FeedItem* item) const {
    const std::hash<std::u16string_view> hash;
    size_t h = hash(item->title);
    // The multiplication makes the order of the texts count, so a title and description swapped
    // hash differently as a rule.
    h = h * 1000003u ^ hash(item->description);
    return h * 1000003u ^ hash(item->link);
  }
};
thread_local uint64_t g_readingSteps = 0;

struct ItemTextEqual {
  bool operator()(const FeedItem* a, const FeedItem* b) const {
    ++g_readingSteps;
    return a->SameAs(*b);
  }
};

}  // namespace

bool FeedBytesToUtf8(std::string_view bytes, std::string* utf8) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    *utf8 = std::string(bytes.substr(3));
    return true;
  }
  // Without a mark, "<" beside a zero byte gives UTF-16 and its byte order away.
  const bool le =
      bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '<' && bytes[1] == 0));
  const bool be =
      bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == 0 && bytes[1] == '<'));
  if (le || be) {
    *utf8 = plat::U16ToUtf8(
        plat::DecodeBytes(bytes, le ? plat::ByteEncoding::Utf16LE : plat::ByteEncoding::Utf16BE));
    return true;
  }
  const std::string name = DeclaredEncoding(bytes);
  const int codePage = name.empty() ? 65001 : CodePageOfCharset(name);
  if (codePage == 65001 || codePage == 1200 || codePage == 1201) {
    // UTF-16 named over bytes without zeros is a wrong declaration: the
    // bytes are taken as they are.
    *utf8 = std::string(bytes);
    return true;
  }
  std::u16string wide;
  if (codePage == 0 || !plat::IsCodePageSupported(codePage) || !plat::NarrowToWide(bytes, codePage, wide)) {
    *utf8 = std::string(bytes);
    return false;
  }
  *utf8 = plat::U16ToUtf8(wide);
  return true;
}

int MonthFromName(std::u16string_view name) {
  static const char16_t* const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  for (int i = 0; i < 12; ++i)
    if (name == kMonths[i]) return i + 1;
  return -1;
}

// Works by position: in 'Wed, 02 Oct 2002 13:00:00 GMT' the spaces at 4, 7, 11 and 16 bound the
// day 2, month 10 and year 2002, and the colons split 13, 0 and 0. Text that ends too soon leaves
// the later fields at 0, and a day, month or year of 0 is refused below.
bool ParseRfc822Date(std::u16string_view text, int64_t* out) {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  // The weekday is passed over; each later field ends at a space.
  size_t s1 = text.find(u' ');
  if (s1 != std::u16string_view::npos) {
    const size_t s2 = text.find(u' ', s1 + 1);
    if (s2 != std::u16string_view::npos) {
      ReadNumber(text.substr(s1 + 1, s2 - s1 - 1), &day);
      const size_t s3 = text.find(u' ', s2 + 1);
      if (s3 != std::u16string_view::npos) {
        month = MonthFromName(text.substr(s2 + 1, s3 - s2 - 1));
        const size_t s4 = text.find(u' ', s3 + 1);
        if (s4 != std::u16string_view::npos) {
          ReadNumber(text.substr(s3 + 1, s4 - s3 - 1), &year);
          const std::u16string_view time = text.substr(s4 + 1);
          const size_t c1 = time.find(u':');
          if (c1 != std::u16string_view::npos) {
            ReadNumber(time.substr(0, c1), &hour);
            const size_t c2 = time.find(u':', c1 + 1);
            if (c2 != std::u16string_view::npos) {
              ReadNumber(time.substr(c1 + 1, c2 - c1 - 1), &minute);
              const size_t end = time.find(u' ', c2 + 1);
              ReadNumber(time.substr(c2 + 1, end == std::u16string_view::npos ? end : end - c2 - 1), &second);
            }
          }
        }
      }
    }
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1900 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // With -1 mktime works out itself whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  const time_t t = std::mktime(&tm);
  if (t == time_t(-1)) return false;
  *out = int64_t(t);
  return true;
}

uint64_t FeedReadingSteps() { return g_readingSteps; }

bool ApplyFeed(FeedChannel& channel, std::string_view bytes, const FetchContext& context) {
  constexpr FetchError kNotAFeed{FetchFailure::kNotAFeed};
  std::string text;
  // An unknown encoding is no failure here: the bytes go on as they are to the parser, which
  // decides.
  FeedBytesToUtf8(bytes, &text);
  TiXmlDocument doc;
  if (!ParseXmlGuarded(doc, text, TIXML_ENCODING_UTF8)) return channel.OnFetchFailed(kNotAFeed);
  const TiXmlElement* root = doc.RootElement();
  const TiXmlElement* ch = Child(root, "channel");
  if (!ch) return channel.OnFetchFailed(kNotAFeed);

  // Everything goes into a copy first; only a sound feed replaces the record.
  FeedChannel next = channel;
  std::u16string dateText;
  int64_t buildDate = 0;
  if (TextOf(Child(ch, "lastBuildDate"), &dateText) && ParseRfc822Date(dateText, &buildDate)) {
    // The same build date means nothing to merge, but only once a feed has been loaded; before
    // that the document is read in full.
    if (buildDate == channel.lastBuildDate && channel.loaded) return channel.OnFeedUnchanged(context.spread);
    next.lastBuildDate = buildDate;
  }
  std::u16string title, link;
  // Both elements must be there, but may be empty.
  if (!TextOf(Child(ch, "title"), &title) || !TextOf(Child(ch, "link"), &link))
    return channel.OnFetchFailed(kNotAFeed);
  next.title = title;
  next.link = link;
  std::u16string value;
  if (TextOf(Child(ch, "description"), &value)) next.description = value.empty() ? value : HtmlToText(value);
  if (TextOf(Child(ch, "language"), &value)) next.language = value;

  for (FeedItem& item : next.items) item.seen = false;
  // The channel's items, each under the first of its kind.
  std::unordered_map<const FeedItem*, FeedItem*, ItemTextHash, ItemTextEqual> stored;
  stored.reserve(next.items.size());
  // emplace keeps the first of equal items. The keys point into next.items, so that vector must
  // not grow or be reordered while the map is looked up.
  for (FeedItem& item : next.items) stored.emplace(&item, &item);
  std::deque<FeedItem> fresh;  // in document order; a deque keeps the set's pointers valid
  std::unordered_set<const FeedItem*, ItemTextHash, ItemTextEqual> freshTexts;
  for (const TiXmlElement* e = ch->FirstChildElement(); e; e = e->NextSiblingElement()) {
    ++g_readingSteps;
    if (!plat::EqualsNoCaseAscii(std::string_view(e->Value()), std::string_view("item"))) continue;
    FeedItem item;
    const bool hasTitle = TextOf(Child(e, "title"), &item.title);
    const bool hasDescription = TextOf(Child(e, "description"), &item.description);
    // One item with neither title nor description rejects the whole feed; the channel keeps its
    // old items.
    if (!hasTitle && !hasDescription) return channel.OnFetchFailed(kNotAFeed);
    // Converted before the lookup, since the stored items hold converted texts and would not match
    // raw HTML.
    if (!item.title.empty()) item.title = HtmlToText(item.title);
    if (!item.description.empty()) item.description = HtmlToText(item.description);
    TextOf(Child(e, "link"), &item.link);
    item.firstSeen = context.now;
    if (const auto known = stored.find(&item); known != stored.end()) {
      known->second->seen = true;
      continue;
    }
    if (freshTexts.count(&item)) continue;
    item.isNew = true;
    item.seen = true;
    fresh.push_back(std::move(item));
    // Inserted only after the move, as the set must point at the item in the deque and not at the
    // local one.
    freshTexts.insert(&fresh.back());
  }
  std::vector<FeedItem> kept;
  // Items absent from the document go, unless they are still flagged new. Stored A, B, C without
  // flags and a feed of B, D keep B and put D before it.
  for (FeedItem& item : next.items)
    if (item.seen || item.isNew) kept.push_back(std::move(item));
  if (fresh.empty() && kept.empty()) return channel.OnFetchFailed(kNotAFeed);
  next.hasNewItems = next.hasNewItems || !fresh.empty();
  std::vector<FeedItem> items;
  items.reserve(fresh.size() + kept.size());
  for (FeedItem& item : fresh) items.push_back(std::move(item));
  for (FeedItem& item : kept) items.push_back(std::move(item));
  next.items = std::move(items);
  next.SortItems();
  next.lastUpdate = context.now;
  // Set only when the channel was not loaded before; the worker shows no new-item popups for such
  // a channel.
  if (!next.loaded) next.firstLoad = true;
  next.loaded = true;
  if (!next.icon) {
    // The channel already counts as loaded here, as the hook expects. While the plug-in's icon
    // fills the gap, later feeds do not ask for a site icon again.
    if (context.fetchFavicon) next.icon = context.fetchFavicon(next);
    if (!next.icon) next.icon = context.pluginIcon;
  }
  for (FeedItem& item : next.items) item.icon = next.icon;
  // A good feed ends the failing state and its slow retries.
  if (next.state == kStateFailing) next.state = kStateEnabled;
  next.failures = 0;
  next.lastError = {};
  next.countdown = kRefetchBase + context.spread;
  channel = std::move(next);
  return true;
}

bool ParseRssFeed(FeedChannel& channel, const FeedGetter& get, const FetchContext& context) {
  // A running countdown is no failure, hence true with nothing fetched.
  if (channel.countdown > 0) return true;
  const std::string url = plat::U16ToUtf8(channel.address);
  // Anything else is never fetched, and fails as a fetch would: left
  // uncounted, its channel showed as loading for ever.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
    return channel.OnFetchFailed({FetchFailure::kAddress});
  std::string body;
  int status = 0;
  try {
    status = get(url, &body);
  } catch (...) {
    // A getter that throws counts as a failed fetch, so that the exception does not leave the
    // worker's thread.
    status = -1;
  }
  if (status != 200) return channel.OnFetchFailed(FetchErrorOfStatus(status));
  return ApplyFeed(channel, body, context);
}

}  // namespace radozo
