// The news plug-in as the host drives it: its settings in the host's store,
// the channel list loaded at start and saved at the end, the worker
// started and stopped, the actions registered, new items announced in
// popups, and the popups' clicks and closes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin.h"
#include "plugins/news/channel.h"
#include "plugins/news/favicon.h"
#include "plugins/news/feed_worker.h"

namespace radozo {

constexpr int kSettingsAction = 3;
constexpr int kShowFeedsAction = 10;
constexpr int kFirstPopupId = 300;
constexpr int kDefaultRefreshSeconds = 300;

// The integer settings as the host's store gives them (`readInt` false for
// a missing key): RefreshSeconds taken only above 300; ReadContent only on
// with ReadTitle, ReadTitle only with PopupOption 1.
struct NewsSettings {
  int refreshSeconds = kDefaultRefreshSeconds;
  int popupOption = 1;
  bool readTitle = true, readContent = true;
};
NewsSettings ReadNewsSettings(const std::function<bool(const char16_t* key, int* value)>& readInt);

// The windows, on the reader's interface thread; the module binds them.
class NewsWindows {
 public:
  virtual ~NewsWindows() = default;
  // Opens (or shows) the news window on the tab of `address` at the row of
  // `item` (null: the first tab).
  virtual void OpenNewsWindow(const std::u16string* address, const FeedItem* item) = 0;
  // Runs the configuration dialog; true when it ended with Close.
  virtual bool RunConfigDialog() = 0;
  virtual void FeedsUpdated(bool listChanged) = 0;
  virtual void DialogUpdated() = 0;
  virtual void DestroyAll() = 0;
};

class RadozoApp {
 public:
  RadozoApp();
  ~RadozoApp();

  void SetHost(PluginRegisterActionW registerAction, PluginCommandW command, PluginTtsCommandW tts) {
    registerAction_ = registerAction;
    command_ = command;
    tts_ = tts;
  }
  void SetWindows(NewsWindows* windows) { windows_ = windows; }
  void SetIconDecoder(IconDecoder decoder) { decode_ = std::move(decoder); }
  void SetPluginIcon(IconRef icon) { pluginIcon_ = std::move(icon); }
  void SetLanguage(uint16_t language) { language_.store(language); }
  uint16_t Language() const { return language_.load(); }

  int OnEvent(int pluginNumber, intptr_t param, int event);

  // Shared with the windows.
  ChannelStore& Store() { return store_; }
  FeedWorker* Worker() { return worker_.get(); }
  void Speak(const std::u16string& text);
  void StopSpeaking();
  void Refresh(const std::u16string& what);
  void SaveChannelList();
  // The popup settings, changed live by the dialog.
  std::atomic<int> popupOption{1};
  std::atomic<bool> readTitle{true}, readContent{true};
  int RefreshSeconds() const { return refreshSeconds_; }

  // The new-item popups of channel `index` (the worker's thread).
  void ShowNewItemPopups(const std::vector<FeedChannel>& channels, size_t index);
  // One popup for channel `index`, which the user added and which has just
  // been loaded: its title and newest items; a click opens its tab.
  void ShowAddedChannelPopup(const std::vector<FeedChannel>& channels, size_t index);
  bool Started() const { return started_.load(); }

 private:
  void Start(int pluginNumber);
  void Stop();
  void LoadChannelList();
  void ReadSettings();
  void WriteSettings();
  int Host(int code, void* a, void* b);
  bool ReadInt(const char16_t* key, int* value);
  bool ReadText(const char16_t* key, std::u16string* value);
  bool FetchChannel(FeedChannel& channel);
  // A popup showing `shown`, whose click opens the tab of `address` at
  // the row of `target`.
  void ShowItemPopup(const std::u16string& address, const FeedItem& shown, const FeedItem& target);

  PluginRegisterActionW registerAction_ = nullptr;
  PluginCommandW command_ = nullptr;
  PluginTtsCommandW tts_ = nullptr;
  NewsWindows* windows_ = nullptr;
  IconDecoder decode_;
  IconRef pluginIcon_;
  std::atomic<int> pluginNumber_{-1};
  std::atomic<uint16_t> language_{kDefaultLanguage};
  std::atomic<bool> started_{false};
  std::atomic<int> nextPopupId_{kFirstPopupId};
  int refreshSeconds_ = kDefaultRefreshSeconds;
  ChannelStore store_;
  std::unique_ptr<FeedWorker> worker_;
  std::mutex configLock_;
  bool configOpen_ = false;

  static constexpr uint16_t kDefaultLanguage = 1045;
};

}  // namespace radozo
