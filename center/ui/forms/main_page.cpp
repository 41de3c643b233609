/*
 * Drives the HTML page of the main window: it fills the page from the services and turns clicks
 * and ticks back into service calls. A refresh rebuilds the player button, voices, settings,
 * language mark and update status from current state, so it can be run at any time. The update
 * status is worked out by a pure table from install state, check state and result, then written to
 * the status bar, the sub-panel and the product list. The page itself holds the user's choices as
 * checkbox states; the members remember what the rows, the status bar and the open prompt
 * currently stand for.
 */
#include "center/ui/forms/main_page.h"

#include <algorithm>

#include "center/app/configuration.h"
#include "center/app/framework/text.h"
#include "center/app/update/service_replies.h"
#include "center/app/updates_window.h"
#include "center/ui/host/html_host.h"
#include "center/ui/phrases.h"

namespace center {

namespace {

const char16_t kVoiceStatus[] = u"voiceStatus";
const char16_t kVoiceList[] = u"voiceList";
const char16_t kWantAutoUpdates[] = u"wantAutoUpdates";
const char16_t kWantTrayIcon[] = u"wantTrayIcon";
const char16_t kUiLanguage[] = u"uiLanguage";
const char16_t kUiLanguageOption[] = u"uiLanguageOption-";
const char16_t kPlayerButton[] = u"activateKalemoPlayer";
const char16_t kOverlay[] = u"modalOverlay";
const char16_t kAutoUpdatesPrompt[] = u"wantAutoUpdateChangePromptBox";
const char16_t kTrayIconPrompt[] = u"wantTrayIconChangePromptBox";
const char16_t kStatusBar[] = u"updatesStatusBar";
const char16_t kAvailableSubPanel[] = u"updatesAvailableSubPanel";
const char16_t kDownloadSubPanel[] = u"updatesDownloadSubPanel";
const char16_t kUpdateList[] = u"productUpdateList";
const char16_t kTotalLabel[] = u"totalDownloadSizeValueLabel";
const char16_t kDownloadButton[] = u"downloadSelectedUpdates";
const char16_t kProgressBar[] = u"downloadProgressBar";
const char16_t kProgressPercentage[] = u"downloadProgressPercentage";
const char16_t kProgressDetails[] = u"downloadProgressDetails";
const char16_t kUpdatesNote[] = u"updatesNote";
const char16_t kRetryDownload[] = u"retryDownload";
const char16_t kCancelDownload[] = u"cancelDownload";

// Value of voiceAction_ that makes a click on the voice status open a link; refreshVoices stores 0
// instead when there are voices, and the click then does nothing.
constexpr int kOpenVoicesPage = 2;

// A null element, a failed lookup and an absent attribute all give an empty string, so callers can
// pass an unchecked element but cannot tell these cases apart.
std::u16string AttributeOf(HELEMENT he, const char* name) {
  const char16_t* value = nullptr;
  if (!he || HTMLayoutGetAttributeByName(he, name, &value) != HLDOM_OK || !value) return {};
  return value;
}

std::string Escaped(std::u16string_view text) { return HTMLayoutEscapeHtml(text, false); }
std::string EscapedAttribute(std::u16string_view text) { return HTMLayoutEscapeHtml(text, true); }

// The longest run of characters without a blank that a status line keeps
// whole: narrower than its box in any font the page uses. A longer run (a
// service's message without blanks) gets places to break at, so that it
// wraps inside the box instead of running past it.
constexpr size_t kLongestUnbrokenRun = 24;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Cuts the raw text first and escapes each piece afterwards, so a break never lands inside an
// escaped entity. A run of 30 characters becomes 24 characters, a break, then the remaining 6; a
// blank resets the count.
std::string BreakableMarkup(std::u16string_view text) {
  std::string html;
  size_t from = 0;
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsBlank(text[i])) {
      run = 0;
      continue;
    }
    // The two halves of a surrogate pair stay together.
    const bool secondHalf =
        text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
    // When the cut would fall on the second half of a pair, it waits one more unit, so that piece
    // is 25 units long.
    if (run >= kLongestUnbrokenRun && !secondHalf) {
      html += Escaped(text.substr(from, i - from)) + "<wbr>";
      from = i;
      run = 0;
    }
    ++run;
  }
  return html + Escaped(text.substr(from));
}

// Replacing with empty markup goes through the text call to clear the element. Appending leaves
// the existing children in place, which the lists need to keep their header row.
void SetHtml(HELEMENT he, const std::string& html, unsigned where = SIH_REPLACE_CONTENT) {
  if (!he) return;
  if (html.empty() && where == SIH_REPLACE_CONTENT) {
    HTMLayoutSetElementInnerText16(he, u"", 0);
    return;
  }
  HTMLayoutSetElementHtml(he, reinterpret_cast<const uint8_t*>(html.data()), html.size(), where);
}

// Deletes every child from the second on: the first is the list's header row.
void KeepHeaderOnly(HELEMENT list) {
  if (!list) return;
  unsigned count = 0;
  HTMLayoutGetChildrenCount(list, &count);
  // Deletes from the end and reads the count again after each deletion, so the indexes of the
  // remaining children do not shift under the loop.
  while (count > 1) {
    HELEMENT child = nullptr;
    HTMLayoutGetNthChild(list, count - 1, &child);
    HTMLayoutDeleteElement(child);
    HTMLayoutGetChildrenCount(list, &count);
  }
}

std::u16string ToUtf16(std::string_view utf8) { return ToWide(utf8, TextEncoding::kUtf8); }

}  // namespace

const char16_t* StatusIconName(int icon) {
  static const char16_t* const kNames[] = {
      u"OkSign", u"WarningSign", u"AbortSign", u"HourGlass", u"DownloadFromInternetSymbol", u"PackageSymbol"};
  // The names start at kIconOk, hence the index less one. Any icon outside the range gives null,
  // and setStatus then writes its text without an image.
  if (icon < kIconOk || icon > kIconPackage) return nullptr;
  return kNames[icon - 1];
}

// Decides in three stages: an install under way wins over the check state, and a check not yet
// done wins over its result. With Downloading and an old result of UpdatesAvailable, the row is
// therefore the download one. A first field of false tells refreshUpdateStatus to leave the status
// bar, sub-panel and click action as they are.
UpdateStatusRow UpdateStatusFor(InstallState install, CheckState check, CheckResult result) {
  namespace p = phrases;
  switch (install) {
    case InstallState::Downloading:
      return {true, p::kStatusDownloading, kIconDownload, kDownloadSubPanel, kStatusBarNothing};
    case InstallState::ReadyToInstall:
      return {true, p::kStatusClickToExecute, kIconPackage, u"", kStatusBarInstall};
    case InstallState::Installing:
      return {true, p::kStatusExecuting, kIconPackage, u"", kStatusBarNothing};
    case InstallState::Idle:
      break;
    default:
      return {false, nullptr, kIconNone, u"", kStatusBarNothing};
  }
  switch (check) {
    case CheckState::NotStarted:
      return {true, p::kStatusClickToCheck, kIconNone, u"", kStatusBarCheck};
    case CheckState::Checking:
      return {true, p::kStatusChecking, kIconHourGlass, u"", kStatusBarNothing};
    case CheckState::Finished:
    case CheckState::ConnectionFailed:
      // Both ways for a check to end are told apart by the result below, not by the check state.
      break;
    default:
      return {false, nullptr, kIconNone, u"", kStatusBarNothing};
  }
  switch (result) {
    case CheckResult::ConnectionProblem:
      return {true, p::kStatusFailedConnection, kIconAbort, u"", kStatusBarCheck};
    case CheckResult::Failed:
      return {true, p::kStatusFailed, kIconAbort, u"", kStatusBarCheck};
    case CheckResult::ServiceError:
      // The null phrase is deliberate: refreshUpdateStatus then shows the message carried by the
      // service's reply, or the general failure phrase when that is empty.
      return {true, nullptr, kIconAbort, u"", kStatusBarCheck};
    case CheckResult::NoUpdates:
      return {true, p::kStatusUnavailable, kIconOk, u"", kStatusBarCheck};
    case CheckResult::UpdatesAvailable:
      return {true, p::kStatusAvailable, kIconDownload, kAvailableSubPanel, kStatusBarCheck};
    default:
      return {false, nullptr, kIconNone, u"", kStatusBarNothing};
  }
}

const char16_t* CheckFailurePhrase(CheckFailure failure) {
  switch (failure) {
    case CheckFailure::ReplyTooLarge:
      return phrases::kStatusReplyTooLarge;
    case CheckFailure::TooSlow:
      return phrases::kStatusTooSlow;
    case CheckFailure::InsecureInstaller:
      return phrases::kStatusInsecureInstaller;
    case CheckFailure::InstallerTooLarge:
      return phrases::kStatusInstallerTooLarge;
    default:
      // Null means there is nothing more exact to say, and the caller keeps the phrase chosen from
      // the result.
      return nullptr;
  }
}

// The cast drops the fraction, so 999 of 1000 gives 99 and 100 appears only once everything is
// received. A total of zero or less counts as 1, which avoids dividing by zero: 0 of 0 gives 0.
int ProgressPercent(int64_t received, int64_t total) {
  if (total <= 0) total = 1;
  return static_cast<int>(static_cast<double>(received) / static_cast<double>(total) * 100.0);
}

MainPage::MainPage(HLVIEW view, IMainWindowServices& services) : view_(view), services_(services) {}

MainPage::~MainPage() = default;

// Looks the element up afresh on each call, so no handle is kept across a page reload. Gives null
// without a view or a root, and callers check for that or pass it to helpers that accept it.
HELEMENT MainPage::find(const std::u16string& id) const {
  HELEMENT root = nullptr;
  if (!view_ || HTMLayoutGetRootElement(view_, &root) != HLDOM_OK) return nullptr;
  return FindElementById(root, id);
}

bool MainPage::checked(const std::u16string& id) const {
  unsigned state = 0;
  HELEMENT he = find(id);
  return he && HTMLayoutGetElementState(he, &state) == HLDOM_OK && (state & STATE_CHECKED);
}

// Sets or clears the checked bit in a single call and leaves the other state bits alone. A null
// element is ignored, so the result of find can be passed directly.
void MainPage::setChecked(HELEMENT he, bool on) {
  if (he)
    HTMLayoutSetElementState(he, on ? unsigned(STATE_CHECKED) : 0u, on ? 0u : unsigned(STATE_CHECKED), 1);
}

// Reads the phrase from the attribute and writes only the visible text or title, so the source
// phrase survives and the page can be translated again. The visitors capture nothing, as the C
// callback requires, and get the page through param; returning 0 continues the walk.
void MainPage::translatePage() {
  HELEMENT root = nullptr;
  if (!view_ || HTMLayoutGetRootElement(view_, &root) != HLDOM_OK) return;
  HTMLayoutVisitElements(
      root, nullptr, "tr", nullptr,
      [](HELEMENT he, void* param) -> int {
        auto* self = static_cast<MainPage*>(param);
        const std::u16string text = self->services_.translate(AttributeOf(he, "tr"));
        HTMLayoutSetElementInnerText16(he, text.c_str(), static_cast<unsigned>(text.size()));
        return 0;
      },
      this, 0);
  HTMLayoutVisitElements(
      root, nullptr, "tr-title", nullptr,
      [](HELEMENT he, void* param) -> int {
        auto* self = static_cast<MainPage*>(param);
        const std::u16string text = self->services_.translate(AttributeOf(he, "tr-title"));
        HTMLayoutSetAttributeByName(he, "title", text.c_str());
        return 0;
      },
      this, 0);
}

// Returning true marks the event as handled and stops it there, which is done for hyperlinks;
// button events return false and stay available to other handlers.
bool MainPage::handleEvent(HELEMENT target, BEHAVIOR_EVENT_PARAMS& params) {
  // Caught while the event is still sinking towards its target, so the engine's own link handling
  // does not get to navigate the view.
  if (params.cmd == (HYPERLINK_CLICK | SINKING)) {
    if (AttributeOf(target, "target") == u"_blank") {
      // A link starting with tr:, in any letter case, holds a phrase whose translation is the real
      // address. The first three characters are cut off before translating, so each language can
      // have its own target.
      std::u16string href = AttributeOf(target, "href");
      if (ToLowerCopy(std::u16string_view(href).substr(0, 3)) == u"tr:")
        href = services_.translate(href.substr(3));
      services_.openLink(href);
    }
    return true;
  }
  const std::u16string id = AttributeOf(target, "id");
  if (params.cmd == BUTTON_STATE_CHANGED) {
    unsigned state = 0;
    HTMLayoutGetElementState(target, &state);
    const bool on = state & STATE_CHECKED;
    if (id == kWantAutoUpdates) {
      onAutoUpdatesToggled(on);
    } else if (id == kWantTrayIcon) {
      onTrayIconToggled(on);
    } else if (id.empty()) {
      // The checkboxes in the update rows are written without an id, so an empty id is taken as
      // one of them, and the total and download button follow the tick.
      refreshDownloadTotals();
    } else if (id.rfind(kUiLanguageOption, 0) == 0 && on) {
      // The language choice carries the ticked option's locale in its first child.
      HELEMENT first = nullptr;
      // For the option uiLanguageOption-de the stored value is de. It is only a pending choice:
      // applyUiLanguage reads it when the change button is clicked.
      if (HTMLayoutGetNthChild(find(kUiLanguage), 0, &first) == HLDOM_OK)
        HTMLayoutSetAttributeByName(first, "value",
                                    id.substr(std::char_traits<char16_t>::length(kUiLanguageOption)).c_str());
    }
    return false;
  }
  if (params.cmd != BUTTON_CLICK) return false;
  if (id == kVoiceStatus) {
    onVoiceStatusClicked();
  } else if (id == u"changeUILanguage") {
    applyUiLanguage();
  } else if (id == kPlayerButton) {
    services_.startPlayer();
  } else if (id == u"minimizeButton") {
    if (minimize) minimize();
  } else if (id == u"closeButton") {
    if (close) close();
  } else if (id == kStatusBar) {
    onStatusBarClicked();
  } else if (id == kDownloadButton) {
    downloadSelectedUpdates();
  } else if (id == kRetryDownload) {
    services_.retryDownloads();
  } else if (id == kCancelDownload) {
    services_.cancelDownloads();
  } else if (id == u"yesForWantAutoUpdateChange") {
    confirmAutoUpdatesOff();
  } else if (id == u"yesForWantTrayIconChange") {
    confirmTrayIconOff();
  } else if (id == u"noForWantAutoUpdateChange" || id == u"noForWantTrayIconChange") {
    // The user's click has already unticked the box by the time the prompt opens. Since nothing
    // was saved, loading the stored settings puts the tick back.
    loadSettings();
    hidePrompt();
  }
  return false;
}

// The order matters. The prompt is closed first so that prompt_ does not name a box of the old
// page. After the reload the new page is untranslated and has no sub-panel marked by this class,
// so the text is translated and subPanel_ cleared; with the old id kept, showSubPanel would return
// early and leave the panel inactive.
void MainPage::onLanguageChanged(const std::function<void()>& reloadPage) {
  if (!prompt_.empty()) hidePrompt();
  reloadPage();
  translatePage();
  subPanel_.clear();
  refresh();
  selectPanel(kSettingsPanel);
}

void MainPage::refresh() {
  refreshPlayerButton();
  refreshVoices();
  loadSettings();
  markUiLanguage();
  std::map<std::u16string, bool> selection;
  // The ticks are read before the update status is refreshed, because that step may rebuild the
  // rows with all of them ticked. They are put back by label afterwards, and the totals are then
  // computed from the restored ticks.
  readUpdateSelection(selection);
  refreshUpdateStatus();
  restoreUpdateSelection(selection);
  refreshDownloadTotals();
  HELEMENT root = nullptr;
  if (view_ && HTMLayoutGetRootElement(view_, &root) == HLDOM_OK) HTMLayoutUpdateElement(root, 0);
}

// Works by posting an activation to the panel's button, so the switch happens when the event is
// processed, not before this returns. An unknown panel number is ignored.
void MainPage::selectPanel(int panel) {
  const char16_t* id = panel == kVoicesPanel     ? u"voicesPanelButton"
                       : panel == kSettingsPanel ? u"settingsPanelButton"
                       : panel == kUpdatesPanel  ? u"updatesPanelButton"
                                                 : nullptr;
  if (!id) return;
  if (HELEMENT button = find(id)) HTMLayoutPostEvent(button, ACTIVATE_CHILD, button, 0);
}

void MainPage::setStatus(const std::u16string& id, int icon, const std::u16string& text) {
  HELEMENT he = find(id);
  if (!he) return;
  std::string html;
  if (const char16_t* name = StatusIconName(icon))
    html += "<img src=\"res:" + EscapedAttribute(name) + ".IMAGE\">";
  // The text can come from the update service, so it is escaped on its way into the markup by
  // BreakableMarkup.
  html += "<div>" + BreakableMarkup(text) + "</div>";
  SetHtml(he, html);
}

// Shows one box of the overlay and removes its siblings from the layout, so opening a second
// prompt replaces the first. Ids are compared without regard to case. Without an overlay prompt_
// stays unchanged.
void MainPage::showPrompt(const std::u16string& boxId) {
  HELEMENT overlay = find(kOverlay);
  if (!overlay) return;
  HTMLayoutSetStyleAttribute(overlay, "visibility", u"visible");
  unsigned count = 0;
  HTMLayoutGetChildrenCount(overlay, &count);
  const std::u16string wanted = ToLowerCopy(boxId);
  for (unsigned i = 0; i < count; ++i) {
    HELEMENT child = nullptr;
    HTMLayoutGetNthChild(overlay, i, &child);
    const std::u16string id = AttributeOf(child, "id");
    if (!id.empty() && ToLowerCopy(id) == wanted) {
      HTMLayoutSetStyleAttribute(child, "display", u"block");
      HTMLayoutSetStyleAttribute(child, "visibility", u"visible");
    } else {
      HTMLayoutSetStyleAttribute(child, "display", u"none");
    }
  }
  prompt_ = boxId;
}

void MainPage::hidePrompt() {
  if (HELEMENT overlay = find(kOverlay)) HTMLayoutSetStyleAttribute(overlay, "visibility", u"hidden");
  prompt_.clear();
}

// subPanel_ names a panel only if it was found and marked active; it is empty otherwise.
// refreshDownloadProgress relies on this to know whether the download panel is showing.
void MainPage::showSubPanel(const std::u16string& id) {
  if (id == subPanel_) return;
  if (!subPanel_.empty())
    if (HELEMENT old = find(subPanel_)) HTMLayoutSetAttributeByName(old, "class", nullptr);
  HELEMENT next = id.empty() ? nullptr : find(id);
  if (next) {
    HTMLayoutSetAttributeByName(next, "class", u"active");
    subPanel_ = id;
  } else {
    subPanel_.clear();
  }
}

void MainPage::refreshPlayerButton() {
  HELEMENT button = find(kPlayerButton);
  if (!button) return;
  const bool installed = services_.isPlayerInstalled();
  // Both the attribute and the runtime state are set so that they agree: an empty attribute value
  // still means disabled, and null removes the attribute.
  HTMLayoutSetAttributeByName(button, "disabled", installed ? nullptr : u"");
  HTMLayoutSetElementState(button, installed ? 0u : unsigned(STATE_DISABLED),
                           installed ? unsigned(STATE_DISABLED) : 0u, 1);
}

void MainPage::refreshVoices() {
  std::vector<InstalledVoice> voices = services_.installedVoices();
  // The stable sort keeps voices of the same language in the order the service gave them, so rows
  // do not change places between refreshes for that reason.
  std::stable_sort(voices.begin(), voices.end(), [](const InstalledVoice& a, const InstalledVoice& b) {
    return a.languageCode < b.languageCode;
  });
  std::u16string text;
  int icon;
  if (voices.empty()) {
    icon = kIconWarning;
    voiceAction_ = kOpenVoicesPage;
  } else {
    icon = kIconOk;
    voiceAction_ = 0;
  }
  if (HELEMENT status = find(kVoiceStatus)) {
    std::string html = "<img src=\"res:" + EscapedAttribute(StatusIconName(icon)) + ".IMAGE\"><div>";
    if (voices.empty()) {
      html += Escaped(services_.translate(phrases::kVoicesNone)) + "<br />" +
              Escaped(services_.translate(phrases::kVoicesVisitMakerSite));
    } else {
      html += Escaped(services_.translate(phrases::kVoicesInstalled));
    }
    SetHtml(status, html + "</div>");
  }
  HELEMENT list = find(kVoiceList);
  // Old rows go even when there are no voices now; otherwise a removed voice would stay listed.
  // The new rows are then appended after the header.
  KeepHeaderOnly(list);
  std::string rows;
  for (const InstalledVoice& voice : voices) {
    rows += "<tr voice=\"" + EscapedAttribute(voice.code) + "\"><td>";
    // A voice without a language code gets no image, as there would be no flag resource name to
    // build.
    if (!voice.languageCode.empty())
      rows += "<img class=\"flag\" src=\"res:FLAG-" + EscapedAttribute(voice.languageCode) + ".IMAGE\">";
    rows += "<div class=\"voice-name\">" + Escaped(voice.displayName) + "</div></td></tr>";
  }
  if (!rows.empty()) SetHtml(list, rows, SIH_APPEND_AFTER_LAST);
}

void MainPage::onVoiceStatusClicked() {
  if (voiceAction_ == kOpenVoicesPage) services_.openLink(services_.translate(phrases::kLinksKalemoVoices));
}

// Takes both settings from the page's boxes, whichever one was toggled, so both boxes must show
// the wanted state before this is called.
void MainPage::saveSettings() {
  const bool autoChecks = checked(kWantAutoUpdates);
  const bool tray = checked(kWantTrayIcon);
  services_.setAutoUpdateChecks(autoChecks);
  // One autorun entry serves both settings, and the tray icon takes precedence: tray on gives the
  // silent mode with or without automatic checks, checks alone give the stealth mode, and neither
  // removes the reason to start.
  SetAutorun(tray ? kAutorunSilent : autoChecks ? kAutorunStealth : kAutorunNone);
  services_.setTrayIconVisible(tray);
}

void MainPage::loadSettings() {
  AutorunMode mode = kAutorunNone;
  // Only an entry that cannot be read is replaced by the default; an entry the user removed
  // (mode 0) stays removed.
  if (!GetAutorun(mode)) SetAutorun(kAutorunSilent);
  // Reads again to pick up the default just written. If that fails too, the mode falls back to
  // none and the tray box is shown unticked.
  if (!GetAutorun(mode)) mode = kAutorunNone;
  // Only the silent mode ticks the tray box; the stealth mode, written for automatic checks alone,
  // leaves it clear.
  setChecked(find(kWantTrayIcon), mode == kAutorunSilent);
  setChecked(find(kWantAutoUpdates), services_.autoUpdateChecks());
}

// Turning on is saved at once and read back, so the box shows what was really stored. Turning off
// saves nothing until the prompt is confirmed.
void MainPage::onAutoUpdatesToggled(bool on) {
  if (on) {
    saveSettings();
    loadSettings();
  } else {
    showPrompt(kAutoUpdatesPrompt);
  }
}

void MainPage::onTrayIconToggled(bool on) {
  if (on) {
    saveSettings();
    loadSettings();
  } else {
    showPrompt(kTrayIconPrompt);
  }
}

void MainPage::confirmAutoUpdatesOff() {
  // Cleared again although the user already unticked it: a refresh while the prompt was open
  // reloads the stored settings and would have ticked the box, and saveSettings reads the box.
  setChecked(find(kWantAutoUpdates), false);
  saveSettings();
  loadSettings();
  hidePrompt();
}

void MainPage::confirmTrayIconOff() {
  // Same need as for the automatic updates: a refresh behind the prompt may have restored the
  // tick.
  setChecked(find(kWantTrayIcon), false);
  saveSettings();
  loadSettings();
  hidePrompt();
}

void MainPage::markUiLanguage() {
  const std::u16string name = services_.localeName(services_.language());
  if (name.empty()) return;
  HELEMENT option = find(kUiLanguageOption + name);
  if (!option) return;
  HELEMENT first = nullptr;
  if (HTMLayoutGetNthChild(find(kUiLanguage), 0, &first) != HLDOM_OK) first = nullptr;
  // Another language the user ticked and has not applied yet stays ticked and chosen: a refresh
  // (an update check's news, the products) comes at any time and must not undo it.
  if (first) {
    const std::u16string chosen = AttributeOf(first, "value");
    // With en in use and de chosen but not applied, this returns and leaves de ticked. An empty
    // value, or one equal to the current language, goes on to the marking below.
    if (!chosen.empty() && chosen != name) return;
  }
  setChecked(option, true);
  if (first) HTMLayoutSetAttributeByName(first, "value", name.c_str());
}

void MainPage::applyUiLanguage() {
  HELEMENT first = nullptr;
  if (HTMLayoutGetNthChild(find(kUiLanguage), 0, &first) != HLDOM_OK) return;
  const uint16_t langId = services_.localeLangId(AttributeOf(first, "value"));
  // A language id of 0 stands for no usable locale and is ignored, as is the language already in
  // use.
  if (langId != 0 && langId != services_.language()) services_.requestLanguage(langId);
}

// ---- Updates panel -----------------------------------------------------------------------------

std::u16string MainPage::productName(const std::u16string& label) {
  // Preset to the label, which remains as the display name if the lookup does not supply another.
  std::u16string name = label;
  VersionNumber version;
  services_.findInstalled(label, name, version);
  return name;
}

// "%1" of a phrase's text replaced by `name`.
static std::u16string WithName(std::u16string text, const std::u16string& name) {
  // Only the first placeholder is replaced, and a phrase without one is returned unchanged.
  if (const size_t at = text.find(u"%1"); at != std::u16string::npos) text.replace(at, 2, name);
  return text;
}

// Works from a single snapshot, so the status text, notes and rows all describe the same moment.
// The status row, failed installers and product list are handled separately: a row that does not
// change still lets the other two be brought up to date.
void MainPage::refreshUpdateStatus() {
  const UpdateSnapshot state = services_.updateState();
  const bool checkDone = state.check == CheckState::Finished || state.check == CheckState::ConnectionFailed;
  UpdateStatusRow row = UpdateStatusFor(state.install, state.check, state.result);
  // A failed check says why, where it knows more than its result.
  if (state.install == InstallState::Idle && checkDone &&
      (state.result == CheckResult::Failed || state.result == CheckResult::ConnectionProblem))
    if (const char16_t* why = CheckFailurePhrase(state.failure)) row.phrase = why;
  if (row.changes) {
    std::u16string text = row.phrase    ? services_.translate(row.phrase)
                          : state.reply ? state.reply->errorMessage()
                                        : std::u16string();
    // A service error without a message still says that the check failed.
    if (text.empty() && state.result == CheckResult::ServiceError)
      text = services_.translate(phrases::kStatusFailed);
    int icon = row.icon;
    // A download that failed says which and why, and the download panel offers to try again.
    const bool failed = state.install == InstallState::Downloading && !state.failedDownloads.empty();
    if (failed) {
      // With several failed downloads only the first is named in the status bar; the reason is
      // added after it when there is a phrase for it.
      const FailedDownload& first = state.failedDownloads.front();
      text = WithName(services_.translate(phrases::kStatusDownloadFailed), productName(first.label));
      if (const char16_t* why = DownloadFailurePhrase(first.failure)) text += u" " + services_.translate(why);
      icon = kIconAbort;
    }
    setStatus(kStatusBar, icon, text);
    showSubPanel(row.subPanel);
    // Remembered together with the text it belongs to, so a click does what the visible status
    // offers.
    statusBarAction_ = row.action;
    if (HELEMENT retry = find(kRetryDownload))
      HTMLayoutSetStyleAttribute(retry, "display", failed ? u"inline-block" : u"none");
  }
  // Installers that failed stay named until the next installation.
  if (HELEMENT note = find(kUpdatesNote)) {
    std::string html;
    for (const std::u16string& label : state.failedInstalls)
      html += "<div>" +
              Escaped(WithName(services_.translate(phrases::kUpdatesInstallFailed), productName(label))) +
              "</div>";
    // With no failed installers the markup is empty, which clears the note left from before, and
    // the box is hidden.
    SetHtml(note, html);
    HTMLayoutSetStyleAttribute(note, "display", html.empty() ? u"none" : u"block");
  }
  if (state.install == InstallState::Idle && checkDone && state.result == CheckResult::UpdatesAvailable &&
      state.reply) {
    HELEMENT list = find(kUpdateList);
    KeepHeaderOnly(list);
    // Labels are gathered in the same loop as the rows, so labels_[0] belongs to the first row
    // after the header. rowBoxes depends on this order.
    labels_.clear();
    std::string rows;
    for (const auto& product : state.reply->products()) {
      std::u16string name = product->label();
      std::u16string installed = u"-";
      VersionNumber version;
      // The name starts as the label and the version as a dash, which is what the row shows for a
      // product that is not installed.
      if (services_.findInstalled(product->label(), name, version)) installed = version.toString(3);
      rows += "<tr><td><div class=\"check\"><input type=\"checkbox\" checked></div></td><td>" +
              Escaped(name) + "</td><td>" + Escaped(FormatByteSize(product->size())) + "</td><td>" +
              Escaped(installed) + "</td><td>" + Escaped(product->version().toString(3)) + "</td></tr>";
      labels_.push_back(product->label());
    }
    // Kept with the rows so that refreshDownloadTotals can still find the product sizes on later
    // calls, when a box is ticked or the state has moved on.
    reply_ = state.reply;
    if (!rows.empty()) SetHtml(list, rows, SIH_APPEND_AFTER_LAST);
  }
  if (state.install == InstallState::Idle) services_.registerOfferedUpdates();
  if (state.install == InstallState::Downloading) refreshDownloadProgress();
  refreshDownloadTotals();
}

// Pairs each row's label with its checkbox. Child 0 is the header, so child 1 goes with
// labels_[0]. The loop stops at the shorter of the two, so a freshly reloaded page with only its
// header gives no boxes even while labels_ is still filled.
std::vector<std::pair<std::u16string, HELEMENT>> MainPage::rowBoxes() const {
  std::vector<std::pair<std::u16string, HELEMENT>> boxes;
  HELEMENT list = find(kUpdateList);
  if (!list) return boxes;
  unsigned count = 0;
  HTMLayoutGetChildrenCount(list, &count);
  for (unsigned i = 1; i < count && i - 1 < labels_.size(); ++i) {
    HELEMENT box = nullptr;
    HTMLayoutGetNthChild(list, i, &box);
    // Three steps through first children lead from the row to its cell, to the div and to the
    // input. Changing the row markup in refreshUpdateStatus means changing this depth as well.
    for (int depth = 0; depth < 3 && box; ++depth) {
      HELEMENT child = nullptr;
      HTMLayoutGetNthChild(box, 0, &child);
      box = child;
    }
    if (box) boxes.emplace_back(labels_[i - 1], box);
  }
  return boxes;
}

void MainPage::readUpdateSelection(std::map<std::u16string, bool>& selection) {
  for (const auto& [label, box] : rowBoxes()) {
    unsigned state = 0;
    HTMLayoutGetElementState(box, &state);
    // If a label occurs twice, emplace keeps the state of its first row.
    selection.emplace(label, (state & STATE_CHECKED) != 0);
  }
}

void MainPage::restoreUpdateSelection(const std::map<std::u16string, bool>& selection) {
  for (const auto& [label, box] : rowBoxes()) {
    const auto it = selection.find(label);
    // A product with no remembered choice is ticked, so new offers start out selected while an
    // earlier untick survives the rebuild.
    setChecked(box, it == selection.end() || it->second);
  }
}

// Adds the sizes of the ticked products: with 300 and 200 bytes offered and only the second
// ticked, the total is 200. The button is enabled by any tick, not by the total, so a ticked
// product of size 0 can still be downloaded.
void MainPage::refreshDownloadTotals() {
  std::map<std::u16string, bool> selection;
  readUpdateSelection(selection);
  int64_t total = 0;
  bool any = false;
  for (const std::u16string& label : labels_) {
    const auto it = selection.find(label);
    if (it == selection.end() || !it->second) continue;
    any = true;
    if (reply_)
      if (auto product = reply_->findProduct(label)) total += product->size();
  }
  SetHtml(find(kTotalLabel), Escaped(FormatByteSize(total)));
  if (HELEMENT button = find(kDownloadButton))
    HTMLayoutSetElementState(button, any ? 0u : unsigned(STATE_DISABLED), any ? unsigned(STATE_DISABLED) : 0u,
                             1);
}

void MainPage::downloadSelectedUpdates() {
  std::map<std::u16string, bool> selection;
  readUpdateSelection(selection);
  // The map holds the unticked products too, with false, so the service receives a decision for
  // each row and not just the accepted ones.
  services_.approveUpdates(selection);
}

// Acts on what the last status refresh stored; for a status that offers nothing, neither test
// matches and the click has no effect.
void MainPage::onStatusBarClicked() {
  if (statusBarAction_ == kStatusBarCheck) services_.startCheck(UpdateCheckFeedbackMode::Invasive);
  if (statusBarAction_ == kStatusBarInstall) services_.executeUpdates();
}

void MainPage::refreshDownloadProgress() {
  // Once another sub-panel or none is showing, the timer is stopped here, so progress updates end
  // by themselves when the download state is left.
  if (subPanel_ != kDownloadSubPanel) {
    if (stopProgressTimer) stopProgressTimer();
    return;
  }
  int64_t received = 0;
  int64_t total = 0;
  services_.downloadTotals(received, total);
  if (total <= 0) total = 1;
  // The same string serves as the bar's CSS width and as the label, so 45 of 100 bytes gives 45%
  // in both.
  const std::u16string percent = ToUtf16(std::to_string(ProgressPercent(received, total))) + u"%";
  if (HELEMENT bar = find(kProgressBar)) HTMLayoutSetStyleAttribute(bar, "width", percent.c_str());
  SetHtml(find(kProgressPercentage), Escaped(percent));
  SetHtml(find(kProgressDetails), Escaped(FormatByteSize(received) + u" / " + FormatByteSize(total)));
  if (startProgressTimer) startProgressTimer(kProgressIntervalMs);
}

}  // namespace center
