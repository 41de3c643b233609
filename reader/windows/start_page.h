// The start page as logic: the page shown in its own reading tab, made from
// the language pack's page template and this model: buttons that run reader
// commands or plug-in actions ("target::number" ids), state buttons that
// switch popups or a plug-in's muting, the tip of the day with "next" and
// "previous", a voice-upgrade banner and the "do not show at start-up"
// switch ("home" "startPage"). The window shows the page and hands clicks
// back as element ids.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "reader/core/xml_config.h"

class CTipsProvider;

// Commands of the start page's buttons; 98482 is command 32946 sent with
// notification code 1 (an accelerator's), so the shortcut's road runs it.
inline constexpr unsigned kStartPageClipboardCommand = 98482;
inline constexpr char16_t kStartPageTarget[] = u"lectavo";
inline constexpr char16_t kNewsPlugin[] = u"RSSRadozo.so";
inline constexpr char16_t kClockPlugin[] = u"Chronotal.so";
// The page's tables and elements.
inline constexpr char16_t kTableShortcuts[] = u"shortcuts";
inline constexpr char16_t kTableHowTo[] = u"howto";
// The pictures of the "do not show" check box, checked and clear: the
// window gives the page the images of these names.
inline constexpr char16_t kDontShowCheckedImage[] = u"checkbox:checked";
inline constexpr char16_t kDontShowClearImage[] = u"checkbox:clear";

// A text with the "%s" of a key combination filled in. Without a key the
// place goes with the brackets around it and the blank before it, so no
// empty "()" is shown.
std::u16string WithKeyText(const std::u16string& format, const std::u16string& key);

struct StartPageButton {
  std::u16string table;  // "shortcuts" or "howto"
  std::u16string id;     // "target::number"
  int image = 0;         // PNG resource
  std::u16string text, title;
};

struct StartPageHost {
  // WM_COMMAND with this wParam to the main dialog.
  std::function<void(unsigned)> sendCommand;
  // Plug-ins: the id of a plug-in file (-1 unknown), its mute, its actions.
  std::function<int(const std::u16string&)> pluginIdOfFile;
  std::function<bool(int)> isPluginMuted;
  std::function<void(int)> toggleMute;
  std::function<void(int, int)> postToPlugin;
  std::function<void(const std::u16string&)> openUrl;
  // Whether popups are off (command 32942's switch).
  std::function<bool()> popupsDisabled;
  // The display text of the shortcut bound to command 32946, or empty.
  std::function<std::u16string()> clipboardKeyText;
  // Plays a sound sample of the language pack (wave resource).
  std::function<void(int)> playSample;
  // The UI language's short code ("pl").
  std::function<std::u16string()> languageCode;
};

class CStartPageModel {
 public:
  // `random` picks the first tip (a number from a generator seeded with the
  // time, unless a test gives one).
  explicit CStartPageModel(std::function<int()> random = {});

  void SetHost(StartPageHost host) { host_ = std::move(host); }
  // "home" of the configuration; "pluginManager" of the in-memory document.
  void SetSettings(XmlConfig* config, XmlConfig* memory);
  // Where the shop lives (voice upgrades).
  void SetShopAddress(std::u16string base) { shop_ = std::move(base); }

  // ---- Tips ----
  // The program folder's "tipofday_<code>.txt" (UTF-16 lines), then the
  // provider's tips for the language; "-" when there are none.
  void LoadTips(const std::string& programDir, CTipsProvider* provider);
  void SetTips(std::vector<std::u16string> tips);
  const std::vector<std::u16string>& Tips() const { return tips_; }
  int TipIndex() const { return tipIndex_; }
  const std::u16string& CurrentTip() const { return tips_[size_t(tipIndex_)]; }
  // The tip as the page shows and reads it: without any tip ("-") a text
  // that says none could be fetched.
  std::u16string ShownTip() const;
  void NextTip();
  void PrevTip();
  // New tips were downloaded (6262): they are loaded again and the index
  // stays inside the new list. False when the download brought nothing usable.
  bool OnTipsDownloaded(const std::string& programDir, CTipsProvider* provider);

  // ---- Settings ----
  bool DontShow() const { return dontShow_; }
  void SetDontShow(bool on) { dontShow_ = on; }
  // The page closes: "startPage" = 1 unless "do not show" is set.
  void OnDestroy();
  bool UpgradeBannerShown() const;

  // ---- Buttons ----
  std::vector<StartPageButton> Buttons() const;
  // The page: the template's {{shortcuts}}, {{howto}}, {{tip}},
  // {{upgrade}} and {{dontshow}} filled in; `imageSource` gives the address
  // of a PNG resource.
  std::u16string BuildPage(const std::u16string& pageTemplate,
                           const std::function<std::u16string(int)>& imageSource) const;

  // A click on the element with this id. True when the page must be built
  // again (a tip or a state changed).
  bool OnClick(const std::u16string& id);

 private:
  bool PluginLoaded(const std::u16string& file, int* id) const;
  void StoreHome(const char16_t* name, int value);

  StartPageHost host_;
  XmlConfigElement home_, pluginManager_;
  std::vector<std::u16string> tips_{u"-"};
  int tipIndex_ = 0;
  std::function<int()> random_;
  bool dontShow_ = true;
  std::u16string shop_ = u"https://shop.lectavo.example";
};
