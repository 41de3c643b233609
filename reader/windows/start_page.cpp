/*
 * Builds the start page as markup and acts on the links clicked in it. Settings, tips and the
 * host's callbacks feed Buttons and BuildPage, which fill the markers of a template. Each link
 * carries an id that OnClick takes apart again, so the ids written here and the ones tested there
 * must agree. OnClick changes the tip, a switch or a setting itself, or passes the click to the
 * main window, a plugin or the browser. SetSettings comes before anything that reads or stores
 * settings, and OnDestroy stores the start-up switch at the end.
 */
#include "reader/windows/start_page.h"
#include "reader/core/reader_ids.h"

#include <chrono>
#include <random>

#include "platform/files.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/sources/tips.h"
#include "reader/windows/popup_markup.h"

namespace {

// Language strings of the page.
constexpr int kStrOpenText = 582, kStrOpenTitle = 594;
constexpr int kStrTasksText = 583, kStrTasksTitle = 596;
constexpr int kStrClipboardText = 584, kStrClipboardTitle = 595;
constexpr int kStrUpdateText = 585, kStrUpdateTitle = 597;
constexpr int kStrFolderText = 599, kStrFolderTitle = 600;
constexpr int kStrDocumentsText = 603;
constexpr int kStrNewsText = 586;
constexpr int kStrPopupsOn = 588, kStrPopupsOff = 589;
constexpr int kStrNewsOn = 591, kStrNewsOff = 590;
constexpr int kStrClockOn = 592, kStrClockOff = 593;
// Texts of this page beyond the design's.
constexpr int kStrDontShow = 920, kStrNextTip = 921, kStrPrevTip = 922, kStrTipTitle = 923;
constexpr int kStrUpgradeText = 924, kStrUpgradeMore = 925, kStrUpgradeClose = 926;
// Shown in place of the tip when there is none ("-": no tips file and
// nothing downloaded).
constexpr int kStrNoTip = 861;
// Pictures of the buttons.
constexpr int kPngOpen = 562, kPngTasks = 560, kPngClipboard = 561, kPngUpdate = 567, kPngFolder = 570,
              kPngNews = 559;
// The mute pictures show the state: kPngMuteOff goes with a plugin that speaks, kPngMuteOn with a
// silenced one.
constexpr int kPngPopupsOn = 566, kPngPopupsOff = 568, kPngMuteOff = 563, kPngMuteOn = 564;
// Travels in the news button's id and reaches the plugin through postToPlugin when the button is
// clicked.
constexpr int kNewsAction = 10;
// The sound samples of the upgrade banner.
constexpr int kWaveVoice16 = 591, kWaveVoice22 = 590;

// The fallback keeps the page readable when the language has no text for the id.
std::u16string String(int id, const char16_t* fallback) {
  std::u16string s = LoadLanguageString(id);
  return s.empty() ? std::u16string(fallback) : s;
}

// OnClick splits this form at the first "::", so a target must not contain one itself. The number
// is a command or plugin action, or -1 to toggle the plugin's mute.
std::u16string ButtonId(const std::u16string& target, long long number) {
  return plat::FormatU16(u"%s::%lld", target.c_str(), number);
}

std::u16string Escaped(const std::u16string& s) { return plat::EscapeMarkup(s); }

void ReplaceAll(std::u16string& text, std::u16string_view key, const std::u16string& value) {
  // The search goes on behind the inserted value, so a value that contains the key is not expanded
  // again and the loop ends.
  for (size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
}

}  // namespace

// Puts the key's name into the text, or takes the placeholder out cleanly when there is no key.
// "Read the clipboard (%s)" without a key becomes "Read the clipboard": the brackets go first,
// then the space left at the end. The text serves as a format string with one argument, so a
// translation may hold no placeholder but a single %s.
std::u16string WithKeyText(const std::u16string& format, const std::u16string& key) {
  if (!key.empty()) return plat::FormatU16(format.c_str(), key.c_str());
  const size_t at = format.find(u"%s");
  if (at == std::u16string::npos) return format;
  std::u16string before = format.substr(0, at), after = format.substr(at + 2);
  if (!before.empty() && !after.empty() && before.back() == u'(' && after.front() == u')') {
    before.pop_back();
    after.erase(0, 1);
  }
  // Spaces go only where the rest is empty or starts with a space, full stop or comma; otherwise
  // two words would run together. "Press %s to read" becomes "Press to read".
  while (!before.empty() && before.back() == u' ' &&
         (after.empty() || after.front() == u' ' || after.front() == u'.' || after.front() == u','))
    before.pop_back();
  return before + after;
}

CStartPageModel::CStartPageModel(std::function<int()> random) : random_(std::move(random)) {
  if (!random_) {
    // A std::function may be copied, and the shared engine lets the copies continue one sequence.
    // The mask in the lambda clears the top bit, so the result is never negative.
    auto engine =
        std::make_shared<std::mt19937>(uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
    random_ = [engine] { return int((*engine)() & 0x7FFFFFFF); };
  }
}

void CStartPageModel::SetSettings(XmlConfig* config, XmlConfig* memory) {
  // Without a settings file the element stays a default one, which StoreHome checks for before it
  // writes.
  home_ = config ? config->GetRoot().GetElement(u"home", false) : XmlConfigElement();
  pluginManager_ = memory ? memory->GetRoot().GetElement(u"pluginManager", false) : XmlConfigElement();
  int startPage = 0;
  // Only a startPage that is present and equal to 1 leaves the switch clear; a missing value
  // counts as "do not show".
  dontShow_ = !(home_.GetInt(u"startPage", &startPage) && startPage == 1);
}

// ---- Tips ----------------------------------------------------------------------

void CStartPageModel::SetTips(std::vector<std::u16string> tips) {
  tips_ = std::move(tips);
  // The list must never be empty: the clamp needs an upper bound of at least 0, and NextTip and
  // PrevTip divide by the size.
  if (tips_.empty()) tips_.push_back(u"-");
  // The index stays inside the list, however it changed.
  tipIndex_ = std::clamp(tipIndex_, 0, int(tips_.size()) - 1);
}

// Collects the tips of the language's file first and the provider's after them, then replaces the
// whole list through SetTips. A file that cannot be read is no error; the provider may still have
// tips.
void CStartPageModel::LoadTips(const std::string& programDir, CTipsProvider* provider) {
  std::vector<std::u16string> tips;
  const std::u16string code = host_.languageCode ? host_.languageCode() : GetUiLanguageCode();
  const std::string file = plat::JoinPath(programDir, "tipofday_" + plat::U16ToUtf8(code) + ".txt");
  std::string bytes;
  if (plat::ReadWholeFile(file, bytes)) {
    // The file is decoded as UTF-16 little endian, one tip to a line.
    const std::u16string text = plat::DecodeBytes(bytes, plat::ByteEncoding::Utf16LE);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(u'\n', start);
      if (end == std::u16string::npos) end = text.size();
      // A tip is cut at 2047 characters. The rest of a longer line is dropped, since the next
      // search starts after its line break.
      std::u16string line = text.substr(start, std::min<size_t>(end - start, 2047));
      // Removes what a Windows line end leaves, so that a blank line counts as empty and is
      // skipped.
      if (!line.empty() && line.back() == u'\r') line.pop_back();
      if (!line.empty()) tips.push_back(line);
      start = end + 1;
    }
  }
  if (tips.empty()) tips.push_back(u"-");
  std::u16string tip;
  if (provider && provider->FirstTip(tip, code)) {
    // The provider's tips follow; a lone "-" stands only for none.
    if (tips.size() == 1 && tips[0] == u"-") tips.clear();
    // FirstTip has already filled in a tip, so it is stored before NextTip overwrites it.
    do tips.push_back(tip);
    while (provider->NextTip(tip));
  }
  SetTips(std::move(tips));
}

std::u16string CStartPageModel::ShownTip() const {
  const std::u16string& tip = CurrentTip();
  return tip == u"-"
             ? String(kStrNoTip, u"No tip could be fetched. The tips of the day come from the Internet.")
             : tip;
}

// Wraps round: after index 2 of 3 tips comes 0.
void CStartPageModel::NextTip() { tipIndex_ = (tipIndex_ + 1) % int(tips_.size()); }

// The size is added first because the remainder of a negative number is negative in C++: from
// index 0 of 3 tips, (0 + 3 - 1) % 3 gives 2.
void CStartPageModel::PrevTip() { tipIndex_ = (tipIndex_ + int(tips_.size()) - 1) % int(tips_.size()); }

bool CStartPageModel::OnTipsDownloaded(const std::string& programDir, CTipsProvider* provider) {
  if (!provider || !provider->OnDownloaded()) return false;
  // The user keeps the place in the list: index 4 stays 4 while the new list is long enough and
  // becomes 1 when only two tips are left.
  const int keep = tipIndex_;
  LoadTips(programDir, provider);
  tipIndex_ = std::clamp(keep, 0, int(tips_.size()) - 1);
  return true;
}

// ---- Settings ---------------------------------------------------------------------

void CStartPageModel::StoreHome(const char16_t* name, int value) {
  // Without a home element the change is dropped and lasts only as far as the model itself
  // remembers it.
  if (home_.IsValid()) home_.SetInt(name, value);
}

// A click on the switch only flips dontShow_; the value is stored here, inverted, because
// startPage says whether to show the page.
void CStartPageModel::OnDestroy() { StoreHome(u"startPage", dontShow_ ? 0 : 1); }

bool CStartPageModel::UpgradeBannerShown() const {
  // Starts at 1 so that a missing setting shows the banner; only a stored 0, as the banner's Close
  // link writes, hides it.
  int shown = 1;
  return !(home_.GetInt(u"startPageUpgrade", &shown) && shown == 0);
}

// A plugin counts as loaded when the host knows an id for its file and the pluginManager element
// has a child with that id and a loaded value above 0. The id is written only on success, and a
// caller that does not need it may pass null.
bool CStartPageModel::PluginLoaded(const std::u16string& file, int* id) const {
  const int pluginId = host_.pluginIdOfFile ? host_.pluginIdOfFile(file) : -1;
  if (pluginId < 0 || !pluginManager_.IsValid()) return false;
  for (int i = 0; i < pluginManager_.GetChildCount(); ++i) {
    const XmlConfigElement child = pluginManager_.GetChild(i);
    int childId = 0, loaded = 0;
    if (child.GetInt(u"id", &childId) && childId == pluginId && child.GetInt(u"loaded", &loaded) &&
        loaded > 0) {
      if (id) *id = pluginId;
      return true;
    }
  }
  return false;
}

// ---- Buttons and the page ------------------------------------------------------------

std::vector<StartPageButton> CStartPageModel::Buttons() const {
  std::vector<StartPageButton> out;
  auto add = [&](const char16_t* table, std::u16string id, int image, std::u16string text,
                 std::u16string title) {
    out.push_back({table, std::move(id), image, std::move(text), std::move(title)});
  };
  const std::u16string me = kStartPageTarget;
  add(kTableShortcuts, ButtonId(me, kCmdOpenDocumentButton), kPngOpen,
      String(kStrOpenText, u"Open a document"), String(kStrOpenTitle, u"Open a document to read it aloud"));
  add(kTableShortcuts, ButtonId(me, kCmdTaskMonitor), kPngTasks,
      String(kStrTasksText, u"Speak-to-file tasks"), String(kStrTasksTitle, u"Show the speak-to-file tasks"));
  // An empty key text makes WithKeyText drop the brackets from the two clipboard texts.
  const std::u16string key = host_.clipboardKeyText ? host_.clipboardKeyText() : std::u16string();
  add(kTableShortcuts, ButtonId(me, kStartPageClipboardCommand), kPngClipboard,
      WithKeyText(String(kStrClipboardText, u"Read the clipboard (%s)"), key),
      WithKeyText(String(kStrClipboardTitle, u"Reads the copied text (%s)"), key));
  add(kTableShortcuts, ButtonId(me, kCmdCheckForUpdates), kPngUpdate,
      String(kStrUpdateText, u"Check for updates"), String(kStrUpdateTitle, u"Look for a newer Lectavo"));
  add(kTableShortcuts, ButtonId(me, kCmdSoundFilesFolder), kPngFolder, String(kStrFolderText, u"Sound files"),
      String(kStrFolderTitle, u"Open the folder of the sound files"));
  add(kTableShortcuts, ButtonId(me, kCmdDocumentsFolderStartPage), kPngFolder,
      String(kStrDocumentsText, u"Documents"), String(kStrDocumentsText, u"Documents"));
  if (PluginLoaded(kNewsPlugin, nullptr))
    add(kTableShortcuts, ButtonId(kNewsPlugin, kNewsAction), kPngNews, String(kStrNewsText, u"News"),
        String(kStrNewsText, u"News"));
  // A missing callback counts as popups not disabled.
  const bool popupsOn = !(host_.popupsDisabled && host_.popupsDisabled());
  add(kTableHowTo, ButtonId(me, kCmdPopupsOnOff), popupsOn ? kPngPopupsOn : kPngPopupsOff,
      popupsOn ? String(kStrPopupsOn, u"Popups are on") : String(kStrPopupsOff, u"Popups are off"), {});
  // PluginLoaded fills this in before each mute query below, so the news and the clock can share
  // it.
  int id = -1;
  if (PluginLoaded(kNewsPlugin, &id)) {
    const bool on = !(host_.isPluginMuted && host_.isPluginMuted(id));
    // The -1 makes OnClick toggle the plugin's mute, unlike the news button above, which sends an
    // action.
    add(kTableHowTo, ButtonId(kNewsPlugin, -1), on ? kPngMuteOff : kPngMuteOn,
        on ? String(kStrNewsOn, u"The news is read aloud") : String(kStrNewsOff, u"The news is silent"), {});
  }
  if (PluginLoaded(kClockPlugin, &id)) {
    const bool on = !(host_.isPluginMuted && host_.isPluginMuted(id));
    add(kTableHowTo, ButtonId(kClockPlugin, -1), on ? kPngMuteOff : kPngMuteOn,
        on ? String(kStrClockOn, u"The clock speaks") : String(kStrClockOff, u"The clock is silent"), {});
  }
  return out;
}

// Sorts the button rows into the two tables and replaces the template's markers. Texts, ids and
// picture sources are escaped before they enter the markup, since a quote or an angle bracket in a
// translation or tip would break it. The imageSource function must be set, as it is called for
// each button.
std::u16string CStartPageModel::BuildPage(const std::u16string& pageTemplate,
                                          const std::function<std::u16string(int)>& imageSource) const {
  std::u16string shortcuts, howto;
  for (const StartPageButton& b : Buttons()) {
    const std::u16string row =
        u"<tr><td class=\"icon\"><img id=\"img_" + Escaped(b.id) + u"\" src=\"" +
        Escaped(imageSource(b.image)) + u"\"/></td><td class=\"btn\"><a href=\"action:" + Escaped(b.id) +
        u"\" title=\"" + Escaped(b.title) + u"\">" + Escaped(b.text) + u"</a></td></tr>\n";
    (b.table == kTableShortcuts ? shortcuts : howto) += row;
  }
  // Works on a copy, so the same template can serve again after a click has changed the state.
  std::u16string page = pageTemplate;
  ReplaceAll(page, u"{{shortcuts}}", shortcuts);
  ReplaceAll(page, u"{{howto}}", howto);
  ReplaceAll(page, u"{{tip}}", Escaped(ShownTip()));
  ReplaceAll(page, u"{{tiptitle}}", Escaped(String(kStrTipTitle, u"Tip of the day")));
  ReplaceAll(page, u"{{nexttip}}",
             u"<a href=\"action:nexttip\">" + Escaped(String(kStrNextTip, u"Next tip")) + u"</a>");
  ReplaceAll(page, u"{{prevtip}}",
             u"<a href=\"action:prevtip\">" + Escaped(String(kStrPrevTip, u"Previous tip")) + u"</a>");
  // Stays empty when the banner is hidden, which then just removes the marker.
  std::u16string upgrade;
  if (UpgradeBannerShown())
    upgrade = u"<table class=\"upgrade\" width=\"100%\"><tr><td>" +
              Escaped(String(kStrUpgradeText, u"Better voices for Lectavo")) +
              u" <a href=\"action:voice_upgrade_more\">" + Escaped(String(kStrUpgradeMore, u"More...")) +
              u"</a></td><td align=\"right\"><a href=\"action:voice_upgrade_close\">" +
              Escaped(String(kStrUpgradeClose, u"Close")) + u"</a></td></tr></table>";
  ReplaceAll(page, u"{{upgrade}}", upgrade);
  // The switch is a check box: the box's picture (the window draws it as its
  // style draws check boxes) and its text, one link.
  ReplaceAll(page, u"{{dontshow}}",
             u"<a href=\"action:dontshow\"><img src=\"" +
                 std::u16string(dontShow_ ? kDontShowCheckedImage : kDontShowClearImage) +
                 u"\" style=\"vertical-align: middle\"/> " +
                 Escaped(String(kStrDontShow, u"Do not show this page at start-up")) + u"</a>");
  return page;
}

// Returns true for clicks that may change what BuildPage produces, such as another tip, a switch,
// a mute or a command, and false for those that only play a sample, open an address or reach a
// plugin. The fixed names are tested first, then ids of the form target::number, and last the
// links with an address.
bool CStartPageModel::OnClick(const std::u16string& id) {
  if (id == u"nexttip") {
    NextTip();
    return true;
  }
  if (id == u"prevtip") {
    PrevTip();
    return true;
  }
  if (id == u"dontshow") {
    // Changes the model only; OnDestroy writes it to the settings.
    dontShow_ = !dontShow_;
    return true;
  }
  if (id == u"hear_16" || id == u"hear_22") {
    if (host_.playSample) host_.playSample(id == u"hear_16" ? kWaveVoice16 : kWaveVoice22);
    return false;
  }
  if (id == u"voice_upgrade_close") {
    StoreHome(u"startPageUpgrade", 0);
    return true;
  }
  if (id == u"voice_upgrade" || id == u"voice_upgrade_more") {
    const std::u16string language = host_.languageCode ? host_.languageCode() : GetUiLanguageCode();
    if (host_.openUrl)
      host_.openUrl(plat::FormatU16(u"%s/index.php?upgrade=1&lang=%s", shop_.c_str(), language.c_str()));
    return false;
  }
  const size_t sep = id.find(u"::");
  // At least one character must stand before the separator, since an empty target names neither
  // the page nor a plugin.
  if (sep != std::u16string::npos && sep >= 1) {
    const std::u16string target = id.substr(0, sep);
    // Text that is no number gives 0, so it is never mistaken for the -1 of a mute button.
    const long long n = std::atoll(plat::U16ToUtf8(id.substr(sep + 2)).c_str());
    // Tested before the target is compared, so -1 is always read as a mute toggle and never sent
    // as a command.
    if (n == -1) {
      const int plugin = host_.pluginIdOfFile ? host_.pluginIdOfFile(target) : -1;
      if (plugin >= 0 && host_.toggleMute) host_.toggleMute(plugin);
      return true;
    }
    if (plat::EqualsNoCaseAscii(target, kStartPageTarget)) {
      // 98482 carries command 32946 with notification code 1 in its high word.
      if (host_.sendCommand) host_.sendCommand(unsigned(n));
      return true;
    }
    const int plugin = host_.pluginIdOfFile ? host_.pluginIdOfFile(target) : -1;
    // A file without a plugin id gets nothing, and the click has no effect.
    if (plugin >= 0 && host_.postToPlugin) host_.postToPlugin(plugin, int(n));
    return false;
  }
  // A link whose address follows "#" opens in the browser (web addresses only).
  const size_t hash = id.find(u'#');
  if (hash != std::u16string::npos && host_.openUrl) {
    // Everything after the first "#" is the address, so a further "#" inside it is kept.
    const std::u16string url = id.substr(hash + 1);
    if (IsOpenablePopupUrl(url)) host_.openUrl(url);
  }
  return false;
}
