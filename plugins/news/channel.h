// The news plug-in's records: a feed channel with its items, the store the
// feed worker and the windows exchange the channel list through, and the
// stored form of the channel list ("Channel", "ChannelDescs",
// "ChannelLangs" in the host's settings).
//
// Both threads work on copies of the list. A channel's icon is shared by
// the copies (and by every item of the channel) through a reference count,
// so no copy ever sees it destroyed while another still shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace radozo {

// A 16x16 picture of a channel as PNG bytes.
struct FeedIcon {
  std::string png;
};
using IconRef = std::shared_ptr<const FeedIcon>;

// Channel states.
enum ChannelState : int { kStateDisabled = 0, kStateEnabled = 1, kStateFailing = 2 };

// Scheduling figures, in worker passes (one pass lasts about a second).
constexpr int kRefetchBase = 300;
constexpr int kRefetchSpread = 100;
constexpr int kFailingRetry = 1800;
constexpr int kFailuresBeforeFailing = 3;

// Why a channel's last fetch failed.
enum class FetchFailure : int {
  kNone,
  kAddress,        // neither an http:// nor an https:// address
  kNameNotFound,   // the server's name does not resolve
  kNoConnection,   // nothing answers at the server's address
  kSecureChannel,  // the secure connection could not be made
  kTransfer,       // the answer broke off, came too slowly or grew too large
  kStatus,         // the server answered with a status other than 200
  kNotAFeed,       // the answer is no RSS feed the plug-in reads
};

struct FetchError {
  FetchFailure failure = FetchFailure::kNone;
  int status = 0;  // the HTTP status of kStatus
  bool operator==(const FetchError&) const = default;
};

// The failure of a fetch whose request gave `status` (an HTTP status, or a
// negative error of the HTTP layer); kNone for 200.
FetchError FetchErrorOfStatus(int status);

struct FeedItem {
  bool isNew = false;
  std::u16string title, description, link;
  int64_t firstSeen = 0;
  IconRef icon;
  bool seen = false;

  bool SameAs(const FeedItem& o) const {
    return title == o.title && description == o.description && link == o.link;
  }
};

struct FeedChannel {
  int faviconAttempts = 0;
  IconRef icon;
  int state = kStateEnabled;
  bool loaded = false;
  bool firstLoad = true;
  bool hasNewItems = false;
  // Added (or given a new address) by the user in the configuration dialog
  // of this run: its first load is announced, unlike the first loads of the
  // channels the plug-in starts with. Not saved.
  bool addedByHand = false;
  int failures = 0;
  // Why the last fetch failed; kept while failures are counted.
  FetchError lastError;
  std::u16string address;
  std::u16string title, link, description, language;
  int64_t lastUpdate = 0;
  int64_t lastBuildDate = 0;
  std::vector<FeedItem> items;  // newest first
  int countdown = 0;

  // Back to a fresh, enabled channel with the same address; the first-load
  // flag is cleared.
  void Reset();
  void SetAddress(const std::u16string& a) {
    Reset();
    address = a;
  }
  // The worker's bookkeeping of one fetch (the random part of the next
  // countdown is given, 0..kRefetchSpread-1).
  bool OnFetchFailed(FetchError why);
  bool OnFeedUnchanged(int spread);
  void ClearNewFlags();
  // Stable: items seen at the same time keep the order the feed gave them.
  void SortItems();
  // True when the countdown was positive (and is now one less).
  bool TickCountdown();
};

// {caption, language} kept in the settings for a channel not fetched yet.
struct ChannelLabel {
  std::u16string title, language;
};

// A shown popup: the ids the host reports back, and the item it announced,
// named by its channel's address and its identity, so that a click opens
// that item wherever it sits by then.
struct PopupLink {
  int clickId = 0, closeId = 0;
  std::u16string address;
  FeedItem item;  // only title, description and link matter
};

class ChannelStore {
 public:
  // Copies the list out; returns the changed flag. `generation`, when
  // given, receives the number of the list's last replacement by the
  // dialog.
  bool CopyChannels(std::vector<FeedChannel>& out, uint64_t* generation = nullptr) const;
  // With `mark` (the dialog): stores the flag and the list. Without (the
  // worker): takes the list only while the flag is clear, and clears it.
  // True when the flag was clear on entry.
  bool SetChannels(const std::vector<FeedChannel>& list, bool mark);
  // The worker's hand-back of a pass over the list it copied at
  // `generation`: taken (and the changed flag cleared) unless the dialog
  // replaced the list since; false when refused.
  bool HandBack(const std::vector<FeedChannel>& list, uint64_t generation);

  std::vector<ChannelLabel> Labels() const;
  void SetLabels(std::vector<ChannelLabel> labels);
  size_t LabelCount() const;

  void AddPopupLink(PopupLink link);
  // The link whose click id is `id` (kept) or whose close id is `id`
  // (removed). 1: a click, 2: a close, 0: no link.
  int TakePopupEvent(int id, PopupLink* link);
  size_t PopupLinkCount() const;

 private:
  mutable std::mutex lock_;
  std::vector<FeedChannel> channels_;
  bool changed_ = false;
  uint64_t generation_ = 0;
  std::vector<ChannelLabel> labels_;
  std::vector<PopupLink> links_;
};

// ---- The stored channel list ----

// Parses "Channel": addresses and flag tokens separated by ";". The text
// after the last ";" is ignored; ";" and "\" inside an address are written
// "\;" and "\\".
std::vector<FeedChannel> ParseChannelList(const std::u16string& text);
// Cuts a ";"-terminated list into its tokens (the same escapes).
std::vector<std::u16string> SplitTokens(const std::u16string& text);
std::u16string EscapeToken(const std::u16string& token);

struct StoredChannelList {
  std::u16string channels, descs, langs;
};
// The three texts for the channels; `labels` are used for channels without
// a title when `useLabels`.
StoredChannelList FormatChannelList(const std::vector<FeedChannel>& channels,
                                    const std::vector<ChannelLabel>& labels, bool useLabels);
// The labels from the two parallel texts; empty when their count differs
// from `channelCount`; then padded to `channelCount`.
std::vector<ChannelLabel> ParseLabels(const std::u16string& descs, const std::u16string& langs,
                                      bool bothStored, size_t channelCount);

// The addresses of a fresh installation, the first one disabled.
extern const char16_t kDefaultChannels[];

}  // namespace radozo
