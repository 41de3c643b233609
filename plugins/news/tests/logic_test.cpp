// The news plug-in's records and logic without a network or a display: the
// stored channel list and its round trip, the integer settings, the store's
// hand-over rules, the worker's schedule over sequences of fetch results,
// the window's tabs, merge and read-aloud texts, the popup markup, and the
// configuration dialog's edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>

#include "platform/testing/timing.h"
#include "platform/text.h"
#include "plugins/news/config_model.h"
#include "plugins/news/feed_worker.h"
#include "plugins/news/news_model.h"
#include "plugins/news/news_texts.h"
#include "plugins/news/radozo_app.h"
#include "reader/sources/http.h"

namespace radozo {
namespace {

using plat::U16;

// Writes a list as "address=state " pairs with a space after each pair, the last included. The
// states show as numbers: 0 is disabled, 1 enabled and 2 failing.
std::string Describe(const std::vector<FeedChannel>& channels) {
  std::string out;
  for (const FeedChannel& c : channels)
    out += plat::U16ToUtf8(c.address) + "=" + std::to_string(c.state) + " ";
  return out;
}

TEST(ChannelList, GrammarTable) {
  const struct {
    const char16_t* stored;
    const char* channels;
  } cases[] = {
      {u"http://a/x;http://b/y;", "http://a/x=1 http://b/y=1 "},
      {u"http://a/x;0;", "http://a/x=0 "},
      {u"http://a/x;1;http://a/x;0;http://b/y;", "http://a/x=1 http://b/y=1 "},
      {u"http://a/x;http://b/y", "http://a/x=1 "},
      {u"http://a/x;ftp://c/z;", "http://a/x=0 "},
      {u"0;http://a/x;", "http://a/x=1 "},
      {u";;http://a/x;;0;", "http://a/x=0 "},
      {u"HTTP://A/X;7;", "HTTP://A/X=1 "},
      // A repeated address without a flag keeps the next address.
      {u"http://a/x;http://a/x;http://b/y;0;", "http://a/x=1 http://b/y=0 "},
      // Escaped ";" and "\" belong to the address.
      {u"http://a/x\\;y;http://b/c\\\\d;0;", "http://a/x;y=1 http://b/c\\d=0 "},
      {u"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Describe(ParseChannelList(c.stored)), c.channels) << plat::U16ToUtf8(c.stored);
}

TEST(ChannelList, RoundTripKeepsAddressesStatesAndLabels) {
  std::vector<FeedChannel> channels(4);
  channels[0].address = u"http://a/x;semi";
  channels[0].title = u"Tytuł; z średnikiem";
  channels[0].language = u"pl";
  channels[1].address = u"http://b/back\\slash";
  channels[1].state = kStateDisabled;
  channels[2].address = u"http://c/";
  // Failing is a state of the running worker and isn't stored: this channel is written with flag 1
  // and comes back enabled.
  channels[2].state = kStateFailing;
  channels[3].address = u"http://d/";
  // A label stands in where the channel has no title of its own. Channel 0 has a title and an
  // empty label, so its title is written; channel 1 has no title, so "Saved" is.
  const std::vector<ChannelLabel> labels = {{}, {u"Saved", u"en"}, {u"C", u"ro"}, {u"D", u""}};
  const StoredChannelList stored = FormatChannelList(channels, labels, true);
  EXPECT_EQ(stored.channels, u"http://a/x\\;semi;1;http://b/back\\\\slash;0;http://c/;1;http://d/;1;");
  const std::vector<FeedChannel> again = ParseChannelList(stored.channels);
  EXPECT_EQ(Describe(again), "http://a/x;semi=1 http://b/back\\slash=0 http://c/=1 http://d/=1 ");
  // The channel count is passed in because labels are matched to channels by position. A caption
  // containing ";" must therefore survive as one entry, or the ones after it would shift.
  const std::vector<ChannelLabel> read = ParseLabels(stored.descs, stored.langs, true, again.size());
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].title, u"Tytuł; z średnikiem");
  EXPECT_EQ(read[1].title, u"Saved");
  EXPECT_EQ(read[3].title, u"D");
  EXPECT_EQ(read[3].language, u"");
  // Without labels a channel without a title writes nothing: the counts
  // then differ and the next load drops the labels.
  const StoredChannelList bare = FormatChannelList(channels, {}, false);
  // Channel 0 alone has a title, so one caption is stored for four channels. The result still has
  // four entries, all empty, so it can be indexed alongside the channel list.
  const std::vector<ChannelLabel> dropped = ParseLabels(bare.descs, bare.langs, true, channels.size());
  ASSERT_EQ(dropped.size(), 4u);
  for (const ChannelLabel& l : dropped) EXPECT_TRUE(l.title.empty());
}

TEST(ChannelList, DefaultsHaveTheFirstChannelDisabled) {
  const std::vector<FeedChannel> channels = ParseChannelList(kDefaultChannels);
  ASSERT_EQ(channels.size(), 3u);
  EXPECT_EQ(channels[0].state, kStateDisabled);
  EXPECT_EQ(channels[1].state, kStateEnabled);
  EXPECT_EQ(channels[2].state, kStateEnabled);
}

// A refresh time of 20 falls back to 300, while 301 is kept. The switches depend on each other:
// with popups off both reading switches are false even when stored as 1, and without the title the
// content isn't read either. Values other than 0 and 1 count as off, as the popup option 2 and the
// content switch 5 show.
TEST(Settings, ReadRulesTable) {
  const struct {
    std::map<std::u16string, int> stored;
    int refresh, popup;
    bool title, content;
  } cases[] = {
      {{}, 300, 1, true, true},
      {{{u"RefreshSeconds", 300}}, 300, 1, true, true},
      {{{u"RefreshSeconds", 301}}, 301, 1, true, true},
      {{{u"RefreshSeconds", 20}}, 300, 1, true, true},
      {{{u"PopupOption", 0}, {u"ReadTitle", 1}, {u"ReadContent", 1}}, 300, 0, false, false},
      {{{u"PopupOption", 2}}, 300, 0, false, false},
      {{{u"PopupOption", 1}, {u"ReadTitle", 0}, {u"ReadContent", 1}}, 300, 1, false, false},
      {{{u"PopupOption", 1}, {u"ReadTitle", 1}, {u"ReadContent", 0}}, 300, 1, true, false},
      {{{u"ReadContent", 5}}, 300, 1, true, false},
  };
  for (const auto& c : cases) {
    // Stands in for the stored settings. Returning false for a missing key leaves the value
    // untouched, which is how the empty map in the first row yields the defaults.
    const NewsSettings s = ReadNewsSettings([&](const char16_t* key, int* v) {
      auto it = c.stored.find(key);
      if (it == c.stored.end()) return false;
      *v = it->second;
      return true;
    });
    EXPECT_EQ(s.refreshSeconds, c.refresh);
    EXPECT_EQ(s.popupOption, c.popup);
    EXPECT_EQ(s.readTitle, c.title);
    EXPECT_EQ(s.readContent, c.content);
  }
}

// An unknown language falls back to English, while an unknown text number gives an empty string.
// In mnemonic removal "&&" stands for one literal "&", so "R&&D (&&x)" becomes "R&D (&x)" with its
// brackets kept. A menu text keeps its marker.
TEST(Texts, InterfaceLanguagesAndTheEnglishFallback) {
  EXPECT_EQ(Text(kStrAll, kLangEnglish), u"All");
  EXPECT_EQ(Text(kStrAll, kLangRomanian), u"Totul");
  EXPECT_EQ(Text(kStrAll, kLangJapanese), u"すべて");
  EXPECT_EQ(Text(kStrAll, 1031), u"All") << "German has no table: English, as everywhere in the suite";
  EXPECT_EQ(Text(999, kLangEnglish), u"");
  EXPECT_EQ(WithoutMnemonic(Text(kStrPluginName, kLangPolish)), u"Wiadomości RSS");
  EXPECT_EQ(WithoutMnemonic(Text(kStrPluginName, kLangJapanese)), u"RSS Radozo");
  EXPECT_EQ(WithoutMnemonic(u"R&&D (&&x)"), u"R&D (&x)");
  EXPECT_EQ(MenuText(kCmdRefresh, kLangPolish), u"&Odśwież teraz");
}

// CopyChannels also hands out a stamp of the list it copied, and HandBack compares that stamp with
// the current one. Replacing the list changes the stamp, so a pass that began earlier can't
// overwrite the newer list. The sizes 2, 5 and 3 tell which list is stored at each step.
TEST(ChannelStore, APassOverAnOlderListIsRefused) {
  ChannelStore store;
  std::vector<FeedChannel> out;
  uint64_t before = 0, after = 0;
  store.CopyChannels(out, &before);
  store.SetChannels(std::vector<FeedChannel>(2), true);
  EXPECT_TRUE(store.CopyChannels(out, &after));
  EXPECT_NE(before, after);
  EXPECT_FALSE(store.HandBack(std::vector<FeedChannel>(5), before)) << "copied before the dialog's list";
  store.CopyChannels(out);
  EXPECT_EQ(out.size(), 2u);
  // The copy made just before doesn't alter the stamp, so the one taken after the replacement
  // still fits. A list handed back isn't reported as a change by the next copy.
  EXPECT_TRUE(store.HandBack(std::vector<FeedChannel>(3), after)) << "copied after it";
  EXPECT_FALSE(store.CopyChannels(out));
  EXPECT_EQ(out.size(), 3u);
}

// The second argument of SetChannels marks a list as coming from the dialog. Unmarked lists
// replace one another freely and raise no changed flag.
TEST(ChannelStore, DialogChangesWinOverAWorkerPass) {
  ChannelStore store;
  std::vector<FeedChannel> worker(1), dialog(2), out;
  worker[0].address = u"http://w/";
  EXPECT_TRUE(store.SetChannels(worker, false));
  EXPECT_FALSE(store.CopyChannels(out));
  EXPECT_TRUE(store.SetChannels(dialog, true));
  EXPECT_TRUE(store.CopyChannels(out)) << "the changed flag";
  // The copy made just above doesn't lift the refusal: the first unmarked list after a dialog
  // change is still turned away, and the stored size stays 2. The next one is accepted, which
  // brings the size to 1.
  EXPECT_FALSE(store.SetChannels(worker, false)) << "the worker's pass is refused";
  store.CopyChannels(out);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_TRUE(store.SetChannels(worker, false)) << "the flag was consumed";
  store.CopyChannels(out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(ChannelStore, IconsAreSharedByCopiesAndLiveWhileUsed) {
  std::vector<FeedChannel> list(1);
  list[0].icon = std::make_shared<FeedIcon>(FeedIcon{"png"});
  // A weak pointer doesn't keep the icon alive, so its expiry shows the moment the last channel
  // copy lets go.
  std::weak_ptr<const FeedIcon> watch = list[0].icon;
  std::vector<FeedChannel> copy = list;
  // Resetting a channel gives up its own reference and nothing more; the icon in the copied list
  // must stay usable.
  list[0].Reset();
  EXPECT_FALSE(list[0].icon);
  ASSERT_FALSE(watch.expired()) << "the copy still shows it";
  EXPECT_EQ(copy[0].icon->png, "png");
  copy.clear();
  EXPECT_TRUE(watch.expired());
}

// A popup carries two ids. TakePopupEvent returns 1 for the click id, 2 for the close id and 0 for
// an unknown one, and fills in the link for a click. A click can come again while the popup is
// open, so the link stays until the close, after which its click id is unknown as well.
TEST(ChannelStore, PopupClickKeepsTheLinkCloseRemovesIt) {
  ChannelStore store;
  PopupLink link;
  link.clickId = 300;
  link.closeId = 301;
  link.address = u"http://a/";
  link.item.title = u"T";
  store.AddPopupLink(link);
  PopupLink found;
  EXPECT_EQ(store.TakePopupEvent(300, &found), 1);
  EXPECT_EQ(found.item.title, u"T");
  EXPECT_EQ(store.PopupLinkCount(), 1u);
  EXPECT_EQ(store.TakePopupEvent(299, &found), 0);
  EXPECT_EQ(store.TakePopupEvent(301, &found), 2);
  EXPECT_EQ(store.PopupLinkCount(), 0u);
  EXPECT_EQ(store.TakePopupEvent(300, &found), 0);
}

// ---- The worker's schedule ----

// Drives the worker's passes with fetch results from a script per channel
// ('s' success, 'n' success with new items, 'f' failure, 'h' a failure of
// another kind, 'l' success that is the channel's first load when it was not
// loaded before).
class Schedule {
 public:
  // Sets up a worker whose passes the test calls directly. No thread is started, so the running
  // state is set by hand. The list goes in unmarked, as the list of the start, with one empty
  // label per channel, and the labels are noted before the first pass. The hooks keep a pointer to
  // this object, so it must stay in place while the worker exists.
  explicit Schedule(std::vector<FeedChannel> channels) {
    store_.SetChannels(channels, false);
    store_.SetLabels(std::vector<ChannelLabel>(channels.size()));
    FeedWorker::Hooks hooks;
    hooks.fetch = [this](FeedChannel& c) {
      // The count goes up before the script is read, so fetch n takes letter n - 1. Past the end
      // the last letter repeats: with "ffffs" the fifth fetch and the ones after it succeed. An
      // address without a script succeeds each time.
      ++fetches_[c.address];
      if (auto during = std::move(duringFetch_)) during();
      const std::string& script = scripts_[c.address];
      const char r = script.empty() ? 's' : script[std::min(fetches_[c.address] - 1, int(script.size()) - 1)];
      if (r == 'f') return c.OnFetchFailed({FetchFailure::kNoConnection});
      if (r == 'h') return c.OnFetchFailed({FetchFailure::kStatus, 404});
      if (r == 'n') c.hasNewItems = true;
      // A first load fills in a title and two new items and sets both marks. Once the channel is
      // loaded, the same letter takes the other branch, which clears the first-load mark, so later
      // passes don't see a first load again.
      if (r == 'l' && !c.loaded) {
        c.firstLoad = c.hasNewItems = true;
        c.title = u"Kanał " + c.address;
        for (const char16_t* t : {u"Pierwsza", u"Druga"}) {
          FeedItem item;
          item.title = t;
          item.isNew = true;
          c.items.push_back(item);
        }
      } else {
        c.firstLoad = false;
      }
      c.loaded = true;
      // The letters "s", "n" and "l" all end here. New items are told to the worker through the
      // mark set above, not through this call.
      return c.OnFeedUnchanged(0);
    };
    // Keeps the argument as well as the number of calls: true says that the channel list itself
    // changed.
    hooks.feedsUpdated = [this](bool changed) { updates_.push_back(changed); };
    hooks.popupsOn = [] { return true; };
    hooks.showPopups = [this](const std::vector<FeedChannel>& list, size_t i) {
      popups_.push_back(plat::U16ToUtf8(list[i].address));
    };
    hooks.showAddedPopup = [this](const std::vector<FeedChannel>& list, size_t i) {
      added_.push_back(plat::U16ToUtf8(list[i].address));
    };
    hooks.registerShowAction = [this] { ++registered_; };
    worker_ = std::make_unique<FeedWorker>(store_, std::move(hooks));
    worker_->SetRunningForPasses(true);
    worker_->NoteLabelsAtStart();
  }
  void Script(const std::u16string& address, std::string results) { scripts_[address] = std::move(results); }
  void Passes(int n) {
    for (int i = 0; i < n; ++i) worker_->RunPass();
  }
  // Reads the list as the store holds it now, so it shows what a finished pass handed back. The
  // index must lie within that list; it isn't checked.
  FeedChannel Channel(size_t i) {
    std::vector<FeedChannel> out;
    store_.CopyChannels(out);
    return out[i];
  }
  // An address that was never fetched reads as 0, since the lookup creates its entry with that
  // value.
  int Fetches(const std::u16string& address) { return fetches_[address]; }

  // Declared before the worker built on it, so it is destroyed after that worker.
  ChannelStore store_;
  std::unique_ptr<FeedWorker> worker_;
  std::map<std::u16string, std::string> scripts_;
  std::map<std::u16string, int> fetches_;
  std::vector<bool> updates_;
  std::vector<std::string> popups_, added_;
  int registered_ = 0;
  // Runs once, inside the next fetch.
  std::function<void()> duringFetch_;
};

// Sets the address and leaves the other fields at their defaults, so the channels start enabled,
// untitled and not yet loaded.
std::vector<FeedChannel> Channels(std::initializer_list<const char16_t*> addresses) {
  std::vector<FeedChannel> list;
  for (const char16_t* a : addresses) {
    FeedChannel c;
    c.address = a;
    list.push_back(c);
  }
  return list;
}

// A pass fetches a channel whose countdown is 0 and otherwise lowers the countdown by one. After a
// success at 300, pass 301 reaches 0 and pass 302 fetches again. The first three failures leave
// the countdown at 0, so the next pass retries at once. The fourth makes the channel failing and
// sets kFailingRetry, so the fifth fetch comes at pass 4 + kFailingRetry + 1. A success there
// brings back the enabled state, no failures and 300.
TEST(Schedule, ResultSequencesToStateCountdownAndFailures) {
  const struct {
    std::string script;
    int passes;
    int fetches, state, failures, countdown;
  } cases[] = {
      {"s", 1, 1, kStateEnabled, 0, 300},
      {"s", 301, 1, kStateEnabled, 0, 0},
      {"s", 302, 2, kStateEnabled, 0, 300},
      {"f", 3, 3, kStateEnabled, 3, 0},
      {"f", 4, 4, kStateFailing, 4, kFailingRetry},
      {"f", 5, 4, kStateFailing, 4, kFailingRetry - 1},
      {"f", 4 + kFailingRetry + 1, 5, kStateFailing, 5, kFailingRetry},
      {"ffffs", 4 + kFailingRetry + 1, 5, kStateEnabled, 0, 300},
  };
  for (const auto& c : cases) {
    Schedule s(Channels({u"http://a/"}));
    s.Script(u"http://a/", c.script);
    s.Passes(c.passes);
    const FeedChannel ch = s.Channel(0);
    // Names the row in a failure message, as the checks below it are the same for each case.
    SCOPED_TRACE(c.script + " x" + std::to_string(c.passes));
    EXPECT_EQ(s.Fetches(u"http://a/"), c.fetches);
    EXPECT_EQ(ch.state, c.state);
    EXPECT_EQ(ch.failures, c.failures);
    EXPECT_EQ(ch.countdown, c.countdown);
  }
}

TEST(Schedule, TheWindowsHearOfAChannelThatStartsFailingOrFailsAnotherWay) {
  Schedule s(Channels({u"http://a/"}));
  // The two letters fail with different errors, no connection and then status 404. An update is
  // expected when the error differs from the last one, not for each failure.
  s.Script(u"http://a/", "ffhh");
  const struct {
    const char* what;
    // A running total over the passes, so an unchanged number means that the pass reported
    // nothing.
    size_t updates;
  } passes[] = {
      {"fails", 1},
      {"fails the same way", 1},
      {"fails another way", 2},
      {"fails that way again", 2},
  };
  for (const auto& pass : passes) {
    s.Passes(1);
    EXPECT_EQ(s.updates_.size(), pass.updates) << pass.what;
  }
  EXPECT_EQ(s.Channel(0).lastError, (FetchError{FetchFailure::kStatus, 404}));
}

TEST(Schedule, RefreshRequestsDisabledChannelsAndLabels) {
  std::vector<FeedChannel> list = Channels({u"http://a/", u"http://b/", u"http://c/"});
  list[1].state = kStateDisabled;
  list[2].state = kStateDisabled;
  Schedule s(list);
  s.store_.SetLabels({{}, {u"Saved B", u"pl"}, {}});
  // The constructor has already noted the labels, when they were still empty. They are noted again
  // so that channel b counts as having a caption before the first pass.
  s.worker_->NoteLabelsAtStart();
  s.Passes(1);
  EXPECT_EQ(s.Fetches(u"http://a/"), 1);
  EXPECT_EQ(s.Fetches(u"http://b/"), 0) << "a disabled channel with a caption is not fetched at start";
  EXPECT_EQ(s.Fetches(u"http://c/"), 1) << "one without is fetched once for its title";
  EXPECT_EQ(s.registered_, 1);
  // Five passes stay well inside the countdown of 300, so another fetch of channel a here would be
  // a mistake in the schedule.
  s.Passes(5);
  EXPECT_EQ(s.Fetches(u"http://a/"), 1);
  EXPECT_EQ(s.Fetches(u"http://c/"), 1) << "disabled channels are skipped later";
  s.worker_->RequestRefresh(u"http://a/");
  s.Passes(1);
  EXPECT_EQ(s.Fetches(u"http://a/"), 2);
  // A request lasts for one pass. If it stayed set, the channel would be fetched in each pass that
  // follows.
  EXPECT_TRUE(s.worker_->RefreshRequest().empty());
  s.worker_->RequestRefresh(kRefreshAll);
  s.Passes(1);
  EXPECT_EQ(s.Fetches(u"http://a/"), 3);
  // Asking for a refresh of everything still passes over disabled channels: c stays at the one
  // fetch it had for its title.
  EXPECT_EQ(s.Fetches(u"http://c/"), 1);
  EXPECT_EQ(s.registered_, 1);
}

TEST(Schedule, PopupsOnlyAfterTheFirstPassAndADialogEditDiscardsAPass) {
  Schedule s(Channels({u"http://a/"}));
  s.Script(u"http://a/", "nn");
  s.Passes(1);
  EXPECT_TRUE(s.popups_.empty()) << "never for the first pass";
  // Without a request the second pass would merely count down from 300, and the new items in the
  // script wouldn't be fetched.
  s.worker_->RequestRefresh(kRefreshAll);
  s.Passes(1);
  EXPECT_EQ(s.popups_, std::vector<std::string>{"http://a/"});

  // The dialog replaces the list while a pass runs: the pass is refused,
  // the next one fetches the new list and reports the change.
  s.duringFetch_ = [&] {
    // Runs inside the fetch of channel a, when the pass already works on its own copy of the list.
    // The label list is replaced together with the channels, so both hold one entry.
    s.store_.SetLabels({{}});
    s.store_.SetChannels(Channels({u"http://b/"}), true);
  };
  s.worker_->RequestRefresh(kRefreshAll);
  s.Passes(1);
  EXPECT_EQ(s.Channel(0).address, u"http://b/");
  // The refused pass had copied the old list and so fetched a, not b. The new list gets its first
  // fetch in the pass after it.
  EXPECT_EQ(s.Fetches(u"http://b/"), 0);
  s.Passes(1);
  EXPECT_EQ(s.Fetches(u"http://b/"), 1);
  ASSERT_FALSE(s.updates_.empty());
  EXPECT_TRUE(s.updates_.back()) << "the update after a refused pass says the list changed";

  // A list replaced between passes is taken by the next pass at once: a
  // channel added there is fetched once, not twice.
  const size_t updates = s.updates_.size();
  s.store_.SetLabels({{}, {}});
  s.store_.SetChannels(Channels({u"http://b/", u"http://c/"}), true);
  // Channel c is fetched in the first of these passes and then waits out its countdown. A second
  // fetch within three passes would mean that its new countdown was lost when the list was handed
  // back.
  s.Passes(3);
  EXPECT_EQ(s.Fetches(u"http://c/"), 1);
  ASSERT_GT(s.updates_.size(), updates);
  EXPECT_TRUE(s.updates_[updates]) << "the list changed";
}

// The first load of a channel the user added in the configuration dialog
// is announced, once; the first loads of the channels the plug-in started
// with, and later loads, are not.
TEST(Schedule, AChannelAddedByHandIsAnnouncedAtItsFirstLoadOnce) {
  Schedule s(Channels({u"http://a/"}));
  s.Script(u"http://a/", "l");
  s.Script(u"http://b/", "l");
  // The second pass is there to show that the first load isn't announced late either.
  s.Passes(2);
  EXPECT_EQ(s.Fetches(u"http://a/"), 1);
  EXPECT_TRUE(s.added_.empty()) << "a channel of the start is not announced";
  ConfigModel m(
      s.store_, kLangEnglish, [] {}, [](const std::u16string&) {});
  // Adding through the dialog's model, not straight into the store, is what marks the channel as
  // added by hand.
  ASSERT_EQ(m.Add(u"http://b/"), ConfigModel::AddResult::kAdded);
  s.Passes(1);
  ASSERT_EQ(s.Fetches(u"http://b/"), 1);
  EXPECT_EQ(s.added_, std::vector<std::string>{"http://b/"});
  // The mark has to be cleared in the stored list too, not just in the pass's copy, or the next
  // copy would bring it back.
  EXPECT_FALSE(s.Channel(1).addedByHand) << "the list handed back no longer marks it";
  s.worker_->RequestRefresh(kRefreshAll);
  s.Passes(3);
  EXPECT_EQ(s.added_.size(), 1u) << "announced once";
  EXPECT_TRUE(s.popups_.empty()) << "no popups of single items for a first load";
  // What the popup shows: the channel's title and its items' titles.
  const FeedItem summary = AddedChannelSummary(s.Channel(1));
  EXPECT_EQ(summary.title, u"Kanał http://b/");
  EXPECT_EQ(summary.description, u"Pierwsza\nDruga");
  // Works on a copy of the loaded channel with its title removed. Nine more items bring it to
  // eleven, enough to reach the limit on the titles shown.
  FeedChannel many = s.Channel(1);
  many.title.clear();
  for (int i = 0; i < 9; ++i) many.items.push_back(many.items.front());
  const FeedItem cut = AddedChannelSummary(many);
  EXPECT_EQ(cut.title, u"http://b/") << "the address while it has no title";
  // Lines joined by breaks have one break fewer than lines, hence the limit less one.
  EXPECT_EQ(std::count(cut.description.begin(), cut.description.end(), u'\n'), int(kAddedPopupItems) - 1);
}

// The one test here that runs the worker on its own thread. It waits for the first pass to end,
// stops the worker during the long wait that follows, and measures how long the stop takes.
TEST(Worker, StopEndsTheWaitAndJoins) {
  ChannelStore store;
  store.SetChannels(Channels({u"http://a/"}), false);
  store.SetLabels({{}});
  // Both values are atomic because the hooks change them on the worker's thread while the test
  // reads them on its own.
  std::atomic<int> fetches{0};
  std::atomic<bool> passDone{false};
  FeedWorker::Hooks hooks;
  hooks.fetch = [&](FeedChannel& c) {
    ++fetches;
    return c.OnFeedUnchanged(0);
  };
  hooks.registerShowAction = [&] { passDone = true; };  // at the first pass's end
  FeedWorker worker(store, hooks);
  // The wait between passes outlasts an event's deadline: a stop that let
  // it run out would take longer than that.
  worker.SetPassWait(3 * plat::test::kEventDeadline);
  worker.Start();
  ASSERT_TRUE(plat::test::Until([&] { return passDone.load(); }));
  const auto t0 = std::chrono::steady_clock::now();
  worker.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, plat::test::kEventDeadline)
      << "the stop waited out the wait";
  // Stop has joined the thread by now, so the fetch count read next can't change any more. It is 1
  // because the stop came before a second pass.
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(fetches.load(), 1);
}

// ---- The window's logic ----

FeedItem Item(const char16_t* title, int64_t seen, const char16_t* description = u"") {
  FeedItem i;
  i.title = title;
  i.description = description;
  i.firstSeen = seen;
  return i;
}

// Joins the titles in order, so one comparison checks both the order and the number of items.
std::string Titles(const std::vector<FeedItem>& items) {
  std::string out;
  for (const FeedItem& i : items) out += plat::U16ToUtf8(i.title) + " ";
  return out;
}

// Puts a full stop and a space after the last character that isn't blank, even after "!". They
// take the place of the first trailing blank and further ones stay: "Title  " becomes "Title.  "
// and "a\n" becomes "a. ". Empty or blank text stays as it is, so nothing is read as a lone full
// stop.
TEST(NewsModel, SentenceEnds) {
  const struct {
    const char16_t *in, *out;
  } cases[] = {{u"Title", u"Title. "}, {u"Title  ", u"Title.  "}, {u"Done!", u"Done!. "}, {u"", u""},
               {u"  \t", u"  \t"},     {u"a\n", u"a. "}};
  for (const auto& c : cases) EXPECT_EQ(AppendSentenceEnd(c.in), c.out) << plat::U16ToUtf8(c.in);
}

// Both lists come in newest first and the result keeps that order: 90, 50, 40, 30, 10. An empty
// target takes over the other list unchanged.
TEST(NewsModel, MergeByTimeKeepsEveryItemInOrder) {
  std::vector<FeedItem> target = {Item(u"t5", 50), Item(u"t3", 30)};
  MergeItemsByTime(target, {Item(u"s9", 90), Item(u"s4", 40), Item(u"s1", 10)});
  EXPECT_EQ(Titles(target), "s9 t5 s4 t3 s1 ");
  std::vector<FeedItem> empty;
  MergeItemsByTime(empty, {Item(u"a", 2), Item(u"b", 1)});
  EXPECT_EQ(Titles(empty), "a b ");
}

TEST(NewsModel, TabsCaptionsAndTheAllTab) {
  std::vector<FeedChannel> list(4);
  const char16_t* titles[] = {u"Ten chars!", u"Eleven chars", u"Off", u"Failing"};
  // Gives the channels one item each with falling times 100, 99, 98 and 97, so the merged order
  // can be told from the titles n0 to n3.
  for (size_t i = 0; i < 4; ++i) {
    list[i].address = u"http://" + std::u16string(1, char16_t(u'a' + i)) + u"/";
    list[i].title = titles[i];
    list[i].loaded = true;
    list[i].items = {Item((u"n" + std::u16string(1, char16_t(u'0' + i))).c_str(), 100 - int64_t(i))};
  }
  // Much older than n1 of the next channel, so the merged tab has to place that item between the
  // two of this channel.
  list[0].items.push_back(Item(u"old", 1));
  list[2].state = kStateDisabled;
  list[3].failures = 1;
  list[3].lastError = {FetchFailure::kStatus, 404};
  // Failing before it ever had a title; and a disabled one that failed.
  list.push_back(FeedChannel());
  list[4].address = u"http://e/";
  list[4].failures = 5;
  list[4].state = kStateFailing;
  list[4].lastError = {FetchFailure::kNoConnection};
  // A disabled channel with a failure on record must not appear among the failed ones.
  list[2].failures = 1;
  const std::vector<NewsTab> tabs = BuildTabs(list, u"All");
  // The tab for everything, then channels 0 and 1. The disabled channel gets no tab, and neither
  // do the two that failed, although one of those is loaded. Their items n2 and n3 are missing
  // from the first tab as well.
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[0].caption, u"All");
  EXPECT_EQ(Titles(tabs[0].items), "n0 n1 old ");
  const std::vector<FailedChannel> failed = {
      {u"Failing", u"http://d/", {FetchFailure::kStatus, 404}},
      {u"http://e/", u"http://e/", {FetchFailure::kNoConnection}},
  };
  EXPECT_EQ(tabs[0].failed, failed) << "the enabled channels that failed, in list order";
  EXPECT_TRUE(tabs[1].failed.empty());
  // Ten characters still fit. A longer title is cut to its first ten with "..." after them, and
  // then the full title is kept beside the caption; for an uncut one it stays empty.
  EXPECT_EQ(tabs[1].caption, u"Ten chars!");
  EXPECT_TRUE(tabs[1].fullTitle.empty());
  EXPECT_EQ(tabs[2].caption, u"Eleven cha...");
  EXPECT_EQ(tabs[2].fullTitle, u"Eleven chars");
  EXPECT_EQ(FindTabByAddress(tabs, u"http://b/"), 2);
  EXPECT_EQ(FindTabByAddress(tabs, u"http://c/"), -1);
  // The item searched for has time 0 and the stored one time 1, yet it is found at row 1: the time
  // takes no part in the comparison.
  EXPECT_EQ(FindItemRow(tabs[1], Item(u"old", 0)), 1);
}

// A message is a common opening followed by the reason, both in the asked language. Status errors
// add the number the server sent, and no error gives an empty text, without the opening.
TEST(NewsModel, EachFailureIsSaidInTheLanguage) {
  const struct {
    FetchError error;
    uint16_t language;
    const char16_t* text;
  } cases[] = {
      {{FetchFailure::kStatus, 404}, kLangEnglish, u"Load error: The server answered with error 404"},
      {{FetchFailure::kStatus, 500}, kLangPolish, u"Błąd ładowania kanału: Serwer odpowiedział błędem 500"},
      {{FetchFailure::kNoConnection},
       kLangRomanian,
       u"Eroare de încărcare a canalului: Serverul nu poate fi contactat"},
      {{FetchFailure::kNameNotFound}, kLangEnglish, u"Load error: No server has this name"},
      {{FetchFailure::kSecureChannel}, kLangEnglish, u"Load error: The secure connection failed"},
      {{FetchFailure::kTransfer}, kLangEnglish, u"Load error: The download did not finish"},
      {{FetchFailure::kNotAFeed}, kLangPolish, u"Błąd ładowania kanału: Pod tym adresem nie ma kanału RSS"},
      {{FetchFailure::kAddress},
       kLangEnglish,
       u"Load error: The address does not begin with http:// or https://"},
      {{FetchFailure::kNone}, kLangEnglish, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::U16ToUtf8(FetchErrorText(c.error, c.language)), plat::U16ToUtf8(c.text));
  // What each answer of a request counts as.
  EXPECT_EQ(FetchErrorOfStatus(200), FetchError{});
  EXPECT_EQ(FetchErrorOfStatus(404), (FetchError{FetchFailure::kStatus, 404}));
  // A redirect status that gets this far counts as an error like 404 and keeps its number. Of the
  // answers tried here, 200 alone counts as success.
  EXPECT_EQ(FetchErrorOfStatus(301), (FetchError{FetchFailure::kStatus, 301}));
  EXPECT_EQ(FetchErrorOfStatus(kHttpNameNotResolved), FetchError{FetchFailure::kNameNotFound});
  EXPECT_EQ(FetchErrorOfStatus(kHttpCannotConnect), FetchError{FetchFailure::kNoConnection});
  EXPECT_EQ(FetchErrorOfStatus(kHttpSecureChannel), FetchError{FetchFailure::kSecureChannel});
  EXPECT_EQ(FetchErrorOfStatus(kHttpOtherError), FetchError{FetchFailure::kTransfer});
  EXPECT_EQ(FetchErrorOfStatus(0), FetchError{FetchFailure::kTransfer});
}

TEST(NewsModel, ReadAloudTexts) {
  // Title and description both get a sentence end, and an empty line closes each item. The second
  // item has no description, so nothing stands between "Two!. " and its line breaks. For a single
  // item the description gets no full stop.
  EXPECT_EQ(ReadTabText({Item(u"One", 2, u"First"), Item(u"Two!", 1, u"")}), u"One. First. \n\nTwo!. \n\n");
  EXPECT_EQ(ReadItemText(Item(u"One", 2, u"First")), u"One. First");
}

// Quotes, apostrophes, "&" and angle brackets are escaped in each text, or a feed title could end
// its attribute early. The two ids go into the markup as the click and close ids, the pair that a
// popup link carries in the store.
TEST(NewsModel, PopupMarkupEscapesAndReadsAsAsked) {
  const FeedItem item = Item(u"Say \"hi\" & <go>", 1, u"It's <b>");
  EXPECT_EQ(
      BuildNewItemPopup(u"New RSS feed!", item, 300, 301, true, true),
      u"<CAPTION text=\"New RSS feed!\" /><TITLE text=\"Say &quot;hi&quot; &amp; &lt;go&gt;\" "
      u"OnClickId=\"300\"/><EVENT OnCloseId=\"301\"/><CONTENT text=\"It&apos;s &lt;b&gt;\"/>"
      u"<READ_TEXT text=\"Say &quot;hi&quot; &amp; &lt;go&gt;. It&apos;s &lt;b&gt;\" replayButton=\"1\"/>");
  // With neither part to read, the reading element is left out altogether instead of being written
  // with an empty text. With the content alone, the title and its full stop are missing from it.
  const std::u16string none = BuildNewItemPopup(u"C", item, 302, 303, false, false);
  EXPECT_EQ(none.find(u"READ_TEXT"), std::u16string::npos);
  const std::u16string content = BuildNewItemPopup(u"C", item, 302, 303, false, true);
  EXPECT_NE(content.find(u"<READ_TEXT text=\"It&apos;s &lt;b&gt;\""), std::u16string::npos);
}

// ---- The configuration dialog's edits ----

TEST(ConfigModel, EditsReachTheStoreMarkedAndWakeTheWorker) {
  ChannelStore store;
  std::vector<FeedChannel> list = Channels({u"http://a/x", u"http://b/y"});
  list[0].title = u"A";
  list[0].loaded = true;
  // A failing channel without a title, so that its row has to show the error text where a name
  // would stand.
  list[1].failures = 2;
  list[1].state = kStateFailing;
  store.SetChannels(list, false);
  store.SetLabels({{}, {}});
  int commits = 0;
  std::vector<std::u16string> refreshed;
  ConfigModel m(
      store, kLangEnglish, [&] { ++commits; }, [&](const std::u16string& a) { refreshed.push_back(a); });

  std::vector<ConfigRow> rows = m.Rows();
  EXPECT_EQ(rows[0].name, u"A");
  EXPECT_EQ(rows[1].name, u"Load error");
  EXPECT_TRUE(rows[1].failed);

  // Addresses are compared without regard to case. A refused address changes nothing, so the
  // commit count stays 0 after both attempts.
  EXPECT_EQ(m.Add(u"HTTP://A/X"), ConfigModel::AddResult::kDuplicate);
  EXPECT_EQ(m.Add(u""), ConfigModel::AddResult::kEmpty);
  EXPECT_EQ(commits, 0);
  EXPECT_EQ(m.Add(u"http://c/z"), ConfigModel::AddResult::kAdded);
  EXPECT_EQ(commits, 1);
  std::vector<FeedChannel> out;
  EXPECT_TRUE(store.CopyChannels(out)) << "marked as changed";
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(m.Rows()[2].name, u"Loading...");

  // The moves return the row's new index, or -1 when it is already at the edge.
  EXPECT_EQ(m.MoveUp(0), -1);
  EXPECT_EQ(m.MoveDown(2), -1);
  EXPECT_EQ(m.MoveDown(0), 1);
  store.CopyChannels(out);
  EXPECT_EQ(Describe(out), "http://b/y=2 http://a/x=1 http://c/z=1 ");

  m.SetChecked(1, false);
  store.CopyChannels(out);
  EXPECT_EQ(out[1].state, kStateDisabled);
  EXPECT_TRUE(out[1].title.empty()) << "switching off resets the channel";
  m.SetChecked(1, true);
  // The title went with the reset, so the row waits for a new load, and the worker is asked to
  // fetch this very address.
  EXPECT_EQ(m.Rows()[1].name, u"Loading...");
  EXPECT_EQ(refreshed.back(), u"http://a/x");

  EXPECT_TRUE(m.Change(2, u"http://a/x"));
  store.CopyChannels(out);
  EXPECT_EQ(out[2].address, u"http://a/x") << "a changed address is not compared";

  EXPECT_TRUE(m.Delete(0));
  store.CopyChannels(out);
  EXPECT_EQ(out.size(), 2u);
  // The labels must shrink together with the channels, because they are matched by position.
  EXPECT_EQ(store.LabelCount(), 2u);
}

// The first sort by a column ascends and the next one by the same column turns round. The names
// compared are Alpha for c, Beta for b and, from its label, Gamma for a: first c, b, a, then a, b,
// c.
TEST(ConfigModel, SortingFlipsDirectionPerColumn) {
  ChannelStore store;
  std::vector<FeedChannel> list = Channels({u"http://b/", u"http://c/", u"http://a/"});
  list[0].title = u"Beta";
  list[1].title = u"Alpha";
  list[2].state = kStateDisabled;
  store.SetChannels(list, false);
  store.SetLabels({{}, {}, {u"Gamma", u"pl"}});
  ConfigModel m(store, kLangEnglish, nullptr, nullptr);
  std::vector<FeedChannel> out;
  m.SortBy(0);
  store.CopyChannels(out);
  EXPECT_EQ(Describe(out), "http://c/=1 http://b/=1 http://a/=0 ") << "a disabled channel sorts by its label";
  m.SortBy(0);
  store.CopyChannels(out);
  EXPECT_EQ(Describe(out), "http://a/=0 http://b/=1 http://c/=1 ");
  // Another column begins with a direction of its own: its first sort gives a, b, c again and
  // doesn't carry on the reversal of column 0.
  m.SortBy(2);
  store.CopyChannels(out);
  EXPECT_EQ(Describe(out), "http://a/=0 http://b/=1 http://c/=1 ");
  // Labels move with their channels. This one began at index 2 and has to stand at 0 now, or the
  // caption would belong to another channel.
  EXPECT_EQ(store.Labels()[0].title, u"Gamma");
}

}  // namespace
}  // namespace radozo
