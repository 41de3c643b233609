/*
 * Turns the channel list into what the news window and popups show and speak, with no window code.
 * BuildTabs copies the items into one tab per channel and merges them all into tab 0. The two Find
 * functions carry a selection over from one set of tabs to the next. The spoken texts all rest on
 * AppendSentenceEnd, which puts a pause between title and description.
 */
#include "plugins/news/news_model.h"

#include "platform/text.h"

namespace radozo {
namespace {

bool IsWhite(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

}  // namespace

void TabCaption(const std::u16string& title, std::u16string* caption, std::u16string* fullTitle) {
  // A title of 10 characters stays whole; one of 11 becomes its first 10 and "...", and only then
  // is fullTitle filled.
  if (title.size() > kTabCaptionLength) {
    *caption = title.substr(0, kTabCaptionLength) + u"...";
    *fullTitle = title;
  } else {
    *caption = title;
    fullTitle->clear();
  }
}

void MergeItemsByTime(std::vector<FeedItem>& target, const std::vector<FeedItem>& source) {
  size_t from = 0;
  for (const FeedItem& item : source) {
    // Both lists must be newest first, as the search never goes back. Times 7, 5 merged into 9, 5,
    // 3 give 9, 7, 5, 5, 3: on equal times the source item goes behind the target's.
    size_t at = from;
    while (at < target.size() && target[at].firstSeen >= item.firstSeen) ++at;
    target.insert(target.begin() + long(at), item);
    from = at + 1;
  }
}

std::vector<NewsTab> BuildTabs(const std::vector<FeedChannel>& channels, const std::u16string& allCaption) {
  std::vector<NewsTab> tabs(1);
  tabs[0].caption = allCaption;
  for (const FeedChannel& c : channels) {
    if (c.state > kStateDisabled && c.failures > 0)
      tabs[0].failed.push_back({c.title.empty() ? c.address : c.title, c.address, c.lastError});
    // This check stands before the merge, so the items of a failing channel are missing from tab 0
    // as well; there it appears only in the failed list.
    if (c.state <= kStateDisabled || !c.loaded || c.items.empty() || c.failures > 0) continue;
    NewsTab tab;
    tab.address = c.address;
    TabCaption(c.title, &tab.caption, &tab.fullTitle);
    tab.icon = c.icon;
    tab.items = c.items;
    MergeItemsByTime(tabs[0].items, c.items);
    tabs.push_back(std::move(tab));
  }
  // A temporary channel lends its SortItems to the merged list; the items are moved in and back
  // out, not copied.
  FeedChannel all;
  all.items = std::move(tabs[0].items);
  all.SortItems();
  tabs[0].items = std::move(all.items);
  return tabs;
}

int FindTabByAddress(const std::vector<NewsTab>& tabs, const std::u16string& address) {
  for (size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].address == address) return int(i);
  return -1;
}

int FindItemRow(const NewsTab& tab, const FeedItem& item) {
  for (size_t i = 0; i < tab.items.size(); ++i)
    if (tab.items[i].SameAs(item)) return int(i);
  return -1;
}

std::u16string AppendSentenceEnd(std::u16string text) {
  // Ends as the index behind the last character that is not white space. "News" becomes "News. ";
  // with a trailing line break, that break is overwritten by the full stop instead.
  size_t last = text.size();
  while (last > 0 && IsWhite(text[last - 1])) --last;
  if (last == 0) return text;
  if (last < text.size())
    text[last] = u'.';
  else
    text += u'.';
  text += u' ';
  return text;
}

std::u16string ReadItemText(const FeedItem& item) { return AppendSentenceEnd(item.title) + item.description; }

std::u16string ReadTabText(const std::vector<FeedItem>& items) {
  std::u16string text;
  for (const FeedItem& item : items)
    text += AppendSentenceEnd(item.title) + AppendSentenceEnd(item.description) + u"\n\n";
  return text;
}

FeedItem AddedChannelSummary(const FeedChannel& channel) {
  FeedItem summary;
  summary.title = channel.title.empty() ? channel.address : channel.title;
  summary.link = channel.link;
  for (size_t i = 0; i < channel.items.size() && i < kAddedPopupItems; ++i) {
    // The line break goes before each title but the first, so the text has none at its end.
    if (i) summary.description += u'\n';
    summary.description += channel.items[i].title;
  }
  return summary;
}

std::u16string BuildNewItemPopup(const std::u16string& caption, const FeedItem& item, int clickId,
                                 int closeId, bool readTitle, bool readContent) {
  std::u16string read;
  if (readTitle) read = AppendSentenceEnd(item.title);
  if (readContent) read += item.description;
  std::u16string m = u"<CAPTION text=\"" + plat::EscapeMarkup(caption) + u"\" /><TITLE text=\"" +
                     plat::EscapeMarkup(item.title) + u"\" OnClickId=\"" +
                     plat::U16(std::to_string(clickId)) + u"\"/><EVENT OnCloseId=\"" +
                     plat::U16(std::to_string(closeId)) + u"\"/><CONTENT text=\"" +
                     plat::EscapeMarkup(item.description) + u"\"/>";
  // With both flags off, or nothing but empty texts to read, the element is left out and the popup
  // carries no speech.
  if (!read.empty()) m += u"<READ_TEXT text=\"" + plat::EscapeMarkup(read) + u"\" replayButton=\"1\"/>";
  return m;
}

}  // namespace radozo
