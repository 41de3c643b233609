/*
 * Connects the host's callbacks to the channel store, the background worker and the windows.
 * OnEvent is the way in: the init event runs Start, which loads the channel list and settings
 * through Host and then starts the worker, and the destroy event runs Stop, which writes them
 * back. The worker calls back through hooks, which fetch a channel, tell the windows of changes or
 * show popups. A popup's ids are kept in the store with its item, so an id coming back later as an
 * event leads to the right channel and item.
 */
#include "plugins/news/radozo_app.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "platform/log.h"
#include "platform/text.h"
#include "plugins/news/news_http.h"
#include "plugins/news/news_model.h"
#include "plugins/news/news_texts.h"
#include "reader/sources/plugin_text.h"

namespace radozo {
namespace {

constexpr char kLog[] = "radozo";

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

RadozoApp::RadozoApp() = default;

RadozoApp::~RadozoApp() {
  // A host that never sent PLUGIN_DESTROY still gets its worker joined.
  if (worker_) worker_->Stop();
}

// Returns 0 when the plug-in number is negative or there is no command callback, so callers must
// take 0 as no answer.
int RadozoApp::Host(int code, void* a, void* b) {
  const int number = pluginNumber_.load();
  if (number < 0 || !command_) return 0;
  return command_(number, code, a, b);
}

// On failure *value is left alone, so a caller's default survives a missing key.
bool RadozoApp::ReadInt(const char16_t* key, int* value) {
  int v = 0;
  if (Host(PLUGIN_CMD_GET_INT, const_cast<char16_t*>(key), &v) <= 0) return false;
  *value = v;
  return true;
}

bool RadozoApp::ReadText(const char16_t* key, std::u16string* value) {
  return ReadPluginText([this](int code, void* a, void* b) { return Host(code, a, b); }, key, value);
}

void RadozoApp::Speak(const std::u16string& text) {
  const int number = pluginNumber_.load();
  if (tts_ && number >= 0 && !text.empty()) tts_(number, TTS_CMD_SPEAK, const_cast<char16_t*>(text.c_str()));
}

void RadozoApp::StopSpeaking() {
  const int number = pluginNumber_.load();
  if (tts_ && number >= 0) tts_(number, TTS_CMD_STOP, nullptr);
}

void RadozoApp::Refresh(const std::u16string& what) {
  if (!worker_) return;
  // The request is placed before the wake, so the woken worker finds it.
  worker_->RequestRefresh(what);
  worker_->Wake();
}

int RadozoApp::OnEvent(int pluginNumber, intptr_t, int event) {
  switch (event) {
    case PLUGIN_INIT:
      Start(pluginNumber);
      return 0;
    case PLUGIN_DESTROY:
      Stop();
      return 0;
    case kSettingsAction: {
      {
        // The lock covers only the flag, not the dialog's run. A second settings action while the
        // dialog is open therefore returns at once instead of waiting.
        std::lock_guard<std::mutex> hold(configLock_);
        if (configOpen_ || !windows_) return 0;
        configOpen_ = true;
      }
      const bool ok = windows_->RunConfigDialog();
      {
        std::lock_guard<std::mutex> hold(configLock_);
        configOpen_ = false;
      }
      if (ok) SaveChannelList();
      return 0;
    }
    case kShowFeedsAction:
      if (windows_) windows_->OpenNewsWindow(nullptr, nullptr);
      return 0;
    default:
      break;
  }
  if (event >= kFirstPopupId) {
    PopupLink link;
    // TakePopupEvent fills the link; a result other than 1 opens nothing.
    if (store_.TakePopupEvent(event, &link) == 1 && windows_)
      windows_->OpenNewsWindow(&link.address, &link.item);
  }
  return 0;
}

void RadozoApp::Start(int pluginNumber) {
  // The exchange lets one init through; a repeated one changes nothing until Stop clears the flag.
  if (started_.exchange(true)) return;
  // Must come before the first Host call, which needs the number.
  pluginNumber_.store(pluginNumber);
  const int language = Host(PLUGIN_CMD_GET_LANGUAGE, nullptr, nullptr);
  // An answer of 0 or less keeps the current language. Only the low 16 bits count: 0x10415 becomes
  // 0x0415.
  if (language > 0) language_.store(uint16_t(language & 0xFFFF));
  LoadChannelList();
  ReadSettings();
  if (registerAction_)
    registerAction_(pluginNumber, Text(kStrConfigAction, Language()).c_str(), kSettingsAction, nullptr);
  FeedWorker::Hooks hooks;
  hooks.fetch = [this](FeedChannel& c) { return FetchChannel(c); };
  hooks.feedsUpdated = [this](bool changed) {
    if (windows_) windows_->FeedsUpdated(changed);
  };
  hooks.dialogUpdated = [this] {
    if (windows_) windows_->DialogUpdated();
  };
  // Read at each call, so a changed option takes effect without restarting the worker.
  hooks.popupsOn = [this] { return popupOption.load() == 1; };
  hooks.showPopups = [this](const std::vector<FeedChannel>& channels, size_t index) {
    ShowNewItemPopups(channels, index);
  };
  hooks.showAddedPopup = [this](const std::vector<FeedChannel>& channels, size_t index) {
    ShowAddedChannelPopup(channels, index);
  };
  hooks.registerShowAction = [this, pluginNumber] {
    if (registerAction_)
      registerAction_(pluginNumber, Text(kStrShowFeedsAction, Language()).c_str(), kShowFeedsAction, nullptr);
  };
  // Created after the list and settings are loaded, so its thread starts with both in place.
  worker_ = std::make_unique<FeedWorker>(store_, std::move(hooks));
  worker_->Start();
}

void RadozoApp::Stop() {
  if (!started_.exchange(false)) return;
  WriteSettings();
  SaveChannelList();
  // The worker first: a transfer is aborted and the thread joined, so no
  // update reaches a window being destroyed.
  if (worker_) worker_->Stop();
  if (windows_) windows_->DestroyAll();
  worker_.reset();
}

bool RadozoApp::FetchChannel(FeedChannel& channel) {
  // One generator per thread, seeded from the clock at that thread's first fetch.
  thread_local std::minstd_rand generator{static_cast<unsigned>(Now())};
  FetchContext context;
  context.now = Now();
  // Gives 0 to kRefetchSpread - 1.
  context.spread = int(generator() % kRefetchSpread);
  context.pluginIcon = pluginIcon_;
  // Handed to each transfer below, so that stopping the worker can end one in progress.
  HttpAbort* abort = worker_ ? &worker_->Abort() : nullptr;
  context.fetchFavicon = [this, abort](FeedChannel& c) -> IconRef {
    if (!decode_) return nullptr;
    return FetchFavicon(
        c,
        [abort](const std::string& url, size_t max, std::string* body) {
          return HttpFetch(url, max, abort, body);
        },
        decode_);
  };
  return ParseRssFeed(
      channel,
      [abort](const std::string& url, std::string* body) {
        return HttpFetch(url, kMaxFeedBytes, abort, body);
      },
      context);
}

void RadozoApp::LoadChannelList() {
  std::u16string text;
  // An empty stored text counts as missing and also brings the default channels.
  if (!ReadText(u"Channel", &text) || text.empty()) text = kDefaultChannels;
  std::vector<FeedChannel> channels = ParseChannelList(text);
  store_.SetChannels(channels, false);
  std::u16string descs, langs;
  // If the descriptions cannot be read, the languages are not asked for and both is false.
  const bool both = ReadText(u"ChannelDescs", &descs) && ReadText(u"ChannelLangs", &langs);
  store_.SetLabels(ParseLabels(descs, langs, both, channels.size()));
}

void RadozoApp::SaveChannelList() {
  std::vector<FeedChannel> channels;
  store_.CopyChannels(channels);
  const std::vector<ChannelLabel> labels = store_.Labels();
  const StoredChannelList stored = FormatChannelList(channels, labels, !labels.empty());
  Host(PLUGIN_CMD_SET_STRING, const_cast<char16_t*>(u"Channel"),
       const_cast<char16_t*>(stored.channels.c_str()));
  Host(PLUGIN_CMD_SET_STRING, const_cast<char16_t*>(u"ChannelDescs"),
       const_cast<char16_t*>(stored.descs.c_str()));
  Host(PLUGIN_CMD_SET_STRING, const_cast<char16_t*>(u"ChannelLangs"),
       const_cast<char16_t*>(stored.langs.c_str()));
}

// The keys depend on each other, so their order matters. PopupOption sets both reading flags
// first, then ReadTitle and ReadContent may narrow them. With 1, 1, 0 the title is read without
// the content; with 1, 0 both are off and ReadContent is not asked. A PopupOption of 2 counts as 0
// and turns off all three.
NewsSettings ReadNewsSettings(const std::function<bool(const char16_t*, int*)>& readInt) {
  NewsSettings s;
  int v = 0;
  // A stored value at or below the default is ignored, so it cannot shorten the interval.
  if (readInt(u"RefreshSeconds", &v) && v > kDefaultRefreshSeconds) s.refreshSeconds = v;
  if (readInt(u"PopupOption", &v)) {
    s.popupOption = v == 1 ? 1 : 0;
    s.readTitle = s.readContent = v == 1;
  }
  if (s.popupOption == 1 && readInt(u"ReadTitle", &v)) {
    s.readTitle = v == 1;
    if (v != 1) s.readContent = false;
  }
  if (s.readTitle && readInt(u"ReadContent", &v)) s.readContent = v == 1;
  return s;
}

void RadozoApp::ReadSettings() {
  const NewsSettings s = ReadNewsSettings([this](const char16_t* key, int* v) { return ReadInt(key, v); });
  refreshSeconds_ = s.refreshSeconds;
  popupOption = s.popupOption;
  readTitle = s.readTitle;
  readContent = s.readContent;
}

void RadozoApp::WriteSettings() {
  int values[] = {refreshSeconds_, readTitle.load() ? 1 : 0, readContent.load() ? 1 : 0, popupOption.load()};
  // Paired with values by index; keep both arrays in the same order.
  const char16_t* keys[] = {u"RefreshSeconds", u"ReadTitle", u"ReadContent", u"PopupOption"};
  for (int i = 0; i < 4; ++i) Host(PLUGIN_CMD_SET_INT, const_cast<char16_t*>(keys[i]), &values[i]);
}

void RadozoApp::ShowNewItemPopups(const std::vector<FeedChannel>& channels, size_t index) {
  const FeedChannel& channel = channels[index];
  const size_t fresh = size_t(
      std::count_if(channel.items.begin(), channel.items.end(), [](const FeedItem& i) { return i.isNew; }));
  // Exactly kMaxItemPopups new items still get a popup each; one more gives a single summary.
  // Passing this test also means the list is not empty, as front() requires.
  if (fresh > kMaxItemPopups) {
    // Its click opens the channel's tab at its newest item.
    ShowItemPopup(channel.address, AddedChannelSummary(channel), channel.items.front());
    return;
  }
  for (const FeedItem& item : channel.items)
    if (item.isNew) ShowItemPopup(channel.address, item, item);
}

void RadozoApp::ShowAddedChannelPopup(const std::vector<FeedChannel>& channels, size_t index) {
  const FeedChannel& channel = channels[index];
  // Without an item there is nothing to open, and front() needs one.
  if (channel.items.empty()) return;
  // Its click opens the channel's tab at its newest item.
  ShowItemPopup(channel.address, AddedChannelSummary(channel), channel.items.front());
}

// The popup displays shown, while a click leads to target; they differ when shown is a channel
// summary.
void RadozoApp::ShowItemPopup(const std::u16string& address, const FeedItem& shown, const FeedItem& target) {
  // Takes two ids in one atomic step, so simultaneous popups never share one: from 500, this popup
  // gets 500 for click and 501 for close, the next 502 and 503.
  const int click = nextPopupId_.fetch_add(2);
  PopupLink link;
  link.clickId = click;
  link.closeId = click + 1;
  link.address = address;
  link.item.title = target.title;
  link.item.description = target.description;
  link.item.link = target.link;
  // Stored before the host shows the popup, so even an immediate click finds its link.
  store_.AddPopupLink(link);
  const std::u16string markup = BuildNewItemPopup(Text(kStrNewFeed, Language()), shown, click, click + 1,
                                                  readTitle.load(), readContent.load());
  if (Host(PLUGIN_CMD_SHOW_POPUP, const_cast<char16_t*>(markup.c_str()), nullptr) != 1)
    plat::LogWarning(kLog, "a popup was not shown");
}

}  // namespace radozo
