/*
 * Keeps the fetch bookkeeping of a feed channel, the store that threads exchange the channel list
 * through, and the conversion of that list to and from text. The store copies whole lists in and
 * out under its mutex, so callers work on their copies without holding it, and a generation number
 * exposes a copy that has been overtaken. In the text form SplitTokens undoes what EscapeToken
 * does, and titles and languages are matched to channels by position alone.
 */
#include "plugins/news/channel.h"

#include <algorithm>

#include "platform/text.h"
#include "reader/sources/http.h"

namespace radozo {

// The last two addresses have no flag token, so ParseChannelList leaves them in the default state,
// enabled.
const char16_t kDefaultChannels[] =
    u"http://newsroom.tarn-software.example/rss.xml;0;"
    u"http://wiadomosci.example.pl/kraj/rss.xml;"
    u"http://wiadomosci.example.pl/moto/rss.xml;";

// The address and addedByHand are kept. Resetting the icon drops only this channel's reference;
// copies and items that share the picture still hold it.
void FeedChannel::Reset() {
  state = kStateEnabled;
  loaded = firstLoad = hasNewItems = false;
  failures = 0;
  lastError = {};
  title.clear();
  link.clear();
  description.clear();
  language.clear();
  lastUpdate = lastBuildDate = 0;
  items.clear();
  countdown = 0;
  icon.reset();
  faviconAttempts = 0;
}

FetchError FetchErrorOfStatus(int status) {
  switch (status) {
    case 200:
      return {};
    case kHttpNameNotResolved:
      return {FetchFailure::kNameNotFound};
    case kHttpCannotConnect:
      return {FetchFailure::kNoConnection};
    case kHttpSecureChannel:
      return {FetchFailure::kSecureChannel};
    case kHttpBadAddress:
      return {FetchFailure::kAddress};
  }
  // The named errors were picked out above; what remains below 100 is no HTTP status. A 404 goes
  // on to the next line and is the kind of result that keeps its number.
  if (status < 100) return {FetchFailure::kTransfer};
  return {FetchFailure::kStatus, status};
}

// Only counts the failure; the state is not changed here. A channel already failing waits
// kFailingRetry passes, others keep their countdown.
bool FeedChannel::OnFetchFailed(FetchError why) {
  ++failures;
  lastError = why;
  loaded = false;
  if (state == kStateFailing) countdown = kFailingRetry;
  return false;
}

// A good answer ends the failing state but does not enable a disabled channel. The spread gives
// waits of 300 to 399 passes, so channels do not all come due together.
bool FeedChannel::OnFeedUnchanged(int spread) {
  if (state == kStateFailing) state = kStateEnabled;
  failures = 0;
  lastError = {};
  countdown = kRefetchBase + spread;
  return true;
}

void FeedChannel::ClearNewFlags() {
  firstLoad = hasNewItems = false;
  for (FeedItem& item : items) item.isNew = false;
}

void FeedChannel::SortItems() {
  std::stable_sort(items.begin(), items.end(),
                   [](const FeedItem& a, const FeedItem& b) { return a.firstSeen > b.firstSeen; });
}

// Stops at zero: a countdown of 2 gives true, true, then false on the third call.
bool FeedChannel::TickCountdown() {
  if (countdown <= 0) return false;
  --countdown;
  return true;
}

// List, generation and flag are read under one lock, so they describe the same moment.
bool ChannelStore::CopyChannels(std::vector<FeedChannel>& out, uint64_t* generation) const {
  std::lock_guard<std::mutex> hold(lock_);
  out = channels_;
  if (generation) *generation = generation_;
  return changed_;
}

bool ChannelStore::HandBack(const std::vector<FeedChannel>& list, uint64_t generation) {
  std::lock_guard<std::mutex> hold(lock_);
  // A list copied at generation 4 is dropped once a marked SetChannels has raised the number to 5,
  // so the dialog's edits are not overwritten by older data.
  const bool current = generation == generation_;
  if (current) channels_ = list;
  changed_ = false;
  return current;
}

bool ChannelStore::SetChannels(const std::vector<FeedChannel>& list, bool mark) {
  std::lock_guard<std::mutex> hold(lock_);
  const bool wasClear = !changed_;
  if (mark) {
    changed_ = true;
    // Only marked replacements count; a list stored without mark leaves earlier copies current.
    ++generation_;
    channels_ = list;
  } else {
    if (wasClear) channels_ = list;
    changed_ = false;
  }
  return wasClear;
}

std::vector<ChannelLabel> ChannelStore::Labels() const {
  std::lock_guard<std::mutex> hold(lock_);
  return labels_;
}

void ChannelStore::SetLabels(std::vector<ChannelLabel> labels) {
  std::lock_guard<std::mutex> hold(lock_);
  labels_ = std::move(labels);
}

size_t ChannelStore::LabelCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return labels_.size();
}

void ChannelStore::AddPopupLink(PopupLink link) {
  std::lock_guard<std::mutex> hold(lock_);
  links_.push_back(std::move(link));
}

// A null link is allowed when only the kind of event matters. The close case copies the link
// before erasing it and returns at once, as the erase invalidates the iterator.
int ChannelStore::TakePopupEvent(int id, PopupLink* link) {
  std::lock_guard<std::mutex> hold(lock_);
  for (auto it = links_.begin(); it != links_.end(); ++it) {
    if (it->clickId == id) {
      if (link) *link = *it;
      return 1;
    }
    if (it->closeId == id) {
      if (link) *link = *it;
      links_.erase(it);
      return 2;
    }
  }
  return 0;
}

size_t ChannelStore::PopupLinkCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return links_.size();
}

std::vector<std::u16string> SplitTokens(const std::u16string& text) {
  std::vector<std::u16string> tokens;
  std::u16string current;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A backslash is dropped only before ";" or another backslash; elsewhere it is ordinary text.
    // So "a\;b;c" gives the single token "a;b".
    if (c == u'\\' && i + 1 < text.size() && (text[i + 1] == u';' || text[i + 1] == u'\\')) {
      current += text[++i];
    } else if (c == u';') {
      // Empty tokens are kept, because the label lists are paired by position.
      tokens.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // What follows the last ";" is not a token.
  return tokens;
}

std::u16string EscapeToken(const std::u16string& token) {
  std::u16string out;
  for (char16_t c : token) {
    if (c == u';' || c == u'\\') out += u'\\';
    out += c;
  }
  return out;
}

namespace {

bool StartsWithHttpNoCase(const std::u16string& t) {
  if (t.size() < 4) return false;
  static const char16_t kHttp[] = u"http";
  for (int i = 0; i < 4; ++i) {
    if (plat::AsciiLower(t[size_t(i)]) != kHttp[i]) return false;
  }
  return true;
}

}  // namespace

// A token starting with "http" opens a channel; any other token is a flag for the channel before
// it. Empty tokens, and flags ahead of the first address, are skipped.
std::vector<FeedChannel> ParseChannelList(const std::u16string& text) {
  std::vector<FeedChannel> channels;
  bool skipFlag = false;
  for (const std::u16string& token : SplitTokens(text)) {
    if (token.empty()) continue;
    const bool isAddress = StartsWithHttpNoCase(token);
    if (skipFlag) {
      // A repeated address takes its own flag with it, and nothing else.
      skipFlag = false;
      if (!isAddress) continue;
    }
    if (!isAddress) {
      if (channels.empty()) continue;
      const char16_t c = token[0];
      // Only the first character counts: "1" and "5x" enable, while "0" and "x" disable.
      const int value = c >= u'0' && c <= u'9' ? c - u'0' : 0;
      channels.back().state = value != 0 ? kStateEnabled : kStateDisabled;
      continue;
    }
    const bool duplicate = std::any_of(channels.begin(), channels.end(),
                                       [&](const FeedChannel& c) { return c.address == token; });
    if (duplicate) {
      skipFlag = true;
      continue;
    }
    FeedChannel channel;
    channel.address = token;
    channels.push_back(std::move(channel));
  }
  return channels;
}

StoredChannelList FormatChannelList(const std::vector<FeedChannel>& channels,
                                    const std::vector<ChannelLabel>& labels, bool useLabels) {
  StoredChannelList out;
  for (size_t i = 0; i < channels.size(); ++i) {
    const FeedChannel& c = channels[i];
    out.channels += EscapeToken(c.address) + u";";
    // A failing channel is stored as 1, so it is read back as enabled.
    out.channels += c.state <= kStateDisabled ? u"0;" : u"1;";
    if (!c.title.empty()) {
      out.descs += EscapeToken(c.title) + u";";
      // Both texts get an entry together, even an empty one, to stay parallel. A channel with
      // neither title nor usable label adds nothing to either.
      out.langs += EscapeToken(c.language) + u";";
    } else if (useLabels && i < labels.size()) {
      out.descs += EscapeToken(labels[i].title) + u";";
      out.langs += EscapeToken(labels[i].language) + u";";
    }
  }
  return out;
}

std::vector<ChannelLabel> ParseLabels(const std::u16string& descs, const std::u16string& langs,
                                      bool bothStored, size_t channelCount) {
  std::vector<ChannelLabel> labels;
  if (bothStored) {
    const std::vector<std::u16string> d = SplitTokens(descs), l = SplitTokens(langs);
    for (size_t i = 0; i < d.size() && i < l.size(); ++i) labels.push_back({d[i], l[i]});
    // With two labels for three channels nobody can tell which channel lacks one, so all are
    // dropped rather than shown at the wrong channel. The resize below then supplies blank ones.
    if (labels.size() != channelCount) labels.clear();
  }
  labels.resize(channelCount);
  return labels;
}

}  // namespace radozo
