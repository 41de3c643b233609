// The integration page's rows and their apply, and the start of the control
// center.
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "reader/sources/plugin_manager.h"
#include "reader/windows/integration.h"
#include "reader/windows/options/page_models.h"

namespace {

// Titles and descriptions of the target rows, in target order.
struct TargetText {
  const char16_t* title;  // a fixed title, or null for the string `titleId`
  int titleId;
  int descriptionId;
};
constexpr TargetText kTargetTexts[kIntegrTargetCount] = {
    {u"MS Word 2007", 0, 612},    {u"MS Outlook (2003; 2007)", 0, 610},
    {u"Outlook Express", 0, 608}, {u"Firefox", 0, 369},
    {u"Thunderbird", 0, 370},     {u"Internet Explorer", 0, 371},
    {nullptr, 312, 372},          {nullptr, 313, 373},
};
// The description of a browser older than the extension needs: "%s" the
// version needed, then the version installed.
constexpr int kStrHostTooOld = 311;
constexpr char16_t kOldestBrowser[] = u"1.5";
constexpr int kTypePlugin = 9;

// The control center's registry keys and the oldest version the reader uses.
constexpr char16_t kCenterKey[] = u"Software\\Kalemo\\Kalemo RerizadOdizuz";
constexpr char16_t kFamilyKey[] = u"Software\\Kalemo";
constexpr char16_t kCenterOldest[] = u"1.0.2";
constexpr int kStrCenterMissing = 615;
constexpr int kStrCenterNotStarted = 616;

}  // namespace

void CIntegrationPageModel::Build() {
  rows_.clear();
  const XmlConfigElement list =
      params_.memory ? params_.memory->GetRoot().GetElement(u"pluginManager", false) : XmlConfigElement();
  for (int i = 0; list.IsValid() && i < list.GetChildCount(); ++i) {
    const XmlConfigElement e = list.GetChild(i);
    int mode = 0, loaded = 0, config = 0;
    e.GetInt(u"mode", &mode);
    if (mode != 1) continue;
    IntegrationRow row;
    row.type = kTypePlugin;
    e.GetInt(u"id", &row.pluginId);
    e.GetInt(u"loaded", &loaded);
    e.GetInt(u"config", &config);
    row.checked = loaded == 1;
    row.configurable = config == 1;
    std::u16string name, version, vendor;
    e.GetString(u"name", &name);
    e.GetString(u"version", &version);
    e.GetString(u"vendor", &vendor);
    e.GetString(u"description", &row.description);
    row.title = !version.empty() && !vendor.empty() ? name + u" - v" + version + u" (" + vendor + u")" : name;
    row.row = int(rows_.size());
    rows_.push_back(row);
  }
  for (int t = 0; t < kIntegrTargetCount; ++t) {
    IntegrationRow row;
    row.type = t + 1;
    row.title = kTargetTexts[t].title ? kTargetTexts[t].title : LoadLanguageString(kTargetTexts[t].titleId);
    row.description = LoadLanguageString(kTargetTexts[t].descriptionId);
    const int state = CIntegr::GetState(t, params_.extensionList);
    if (state == kIntegrHostTooOld)
      row.description =
          FillIn(FillIn(LoadLanguageString(kStrHostTooOld), kOldestBrowser), CIntegr::GetHostVersion(t));
    // A host that is missing or too old gives a greyed row the user cannot
    // change (no record is kept for it).
    row.enabled = state == kIntegrInstalled || state == kIntegrNotInstalled;
    row.checked = state == kIntegrInstalled;
    row.row = int(rows_.size());
    rows_.push_back(row);
  }
  saved_ = rows_;
}

void CIntegrationPageModel::SetChecked(int row, bool checked) {
  if (row < 0 || row >= int(rows_.size()) || !rows_[row].enabled) return;
  rows_[row].checked = checked;
  rows_[row].changed = true;
}

IntegrationRequest CIntegrationPageModel::Requests() const {
  IntegrationRequest request;  // every target -1
  for (const IntegrationRow& r : rows_)
    if (r.changed && r.type >= 1 && r.type <= kIntegrTargetCount)
      request.targets[r.type - 1] = r.checked ? 1 : 0;
  return request;
}

bool CIntegrationPageModel::Apply(const std::function<void()>& pump) {
  // The requests are made anew for every apply, from this apply's changes
  // only: a change applied before is not run again.
  CIntegr integr(Requests());
  int code = 0;
  std::u16string caption, text;
  if (!integr.Apply(params_.programDir, params_.extensionList, &code, &caption, &text, pump)) {
    Prompter().Show([&] {
      CPrompt p = CPrompt::Text(text, plat::MB_OK | plat::MB_ICONERROR);
      p.captionId = 0;
      p.caption = caption;
      return p;
    }());
    rows_ = saved_;
    return false;
  }
  for (IntegrationRow& r : rows_) {
    if (r.changed && r.type == kTypePlugin && params_.plugins)
      params_.plugins->SetLoaded(r.pluginId, r.checked);
    r.changed = false;
  }
  saved_ = rows_;
  return true;
}

// ---- Control center -------------------------------------------------------

void ParseVersion(int parts[4], const std::u16string& text) {
  for (int i = 0; i < 4; ++i) parts[i] = 0;
  int n = 0;
  size_t start = 0;
  while (start <= text.size() && n < 4) {
    const size_t end = std::min(text.find(u'.', start), text.size());
    if (end > start) {
      long value = 0;
      for (size_t i = start; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<long>(value * 10 + (text[i] - u'0'), 0x7FFFFFFF);
      parts[n++] = int(value);
    }
    start = end + 1;
  }
}

int CompareVersionParts(const int a[4], const int b[4]) {
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

bool FindControlCenter(std::u16string& path) {
  plat::Registry& reg = plat::Registry::Default();
  std::u16string version;
  if (reg.GetString(plat::RegRoot::LocalMachine, kCenterKey, u"install_dir", path) != plat::ERROR_SUCCESS)
    return false;
  if (reg.GetString(plat::RegRoot::LocalMachine, kCenterKey, u"version", version) != plat::ERROR_SUCCESS)
    return false;
  int installed[4], oldest[4];
  ParseVersion(installed, version);
  ParseVersion(oldest, kCenterOldest);
  return CompareVersionParts(installed, oldest) >= 0;
}

COutcome LaunchControlCenter(int action, const std::u16string& languageName) {
  std::u16string path;
  if (action != 1 || !FindControlCenter(path))
    return COutcome::Failure(kStrCenterMissing,
                             CPrompt::String(kStrCenterMissing, plat::MB_OK | plat::MB_ICONINFORMATION));
  plat::Registry& reg = plat::Registry::Default();
  if (reg.KeyExists(plat::RegRoot::LocalMachine, kFamilyKey))
    reg.SetString(plat::RegRoot::LocalMachine, kFamilyKey, u"language", languageName);
  std::string error;
  auto process = plat::Process::Start({plat::U16ToUtf8(path), "action=check-updates"}, {}, &error);
  if (!process) {
    return COutcome::Failure(
        kStrCenterNotStarted,
        CPrompt::String(kStrCenterNotStarted, plat::MB_OK | plat::MB_ICONERROR, plat::Utf8ToU16(error)));
  }
  // The control center is a tray program that keeps running: the reader
  // lets it go, and only a start that ends at once with a failure counts.
  const std::optional<int> early = process->Wait(std::chrono::milliseconds(300));
  if (early && *early != 0)
    return COutcome::Failure(kStrCenterNotStarted,
                             CPrompt::String(kStrCenterNotStarted, plat::MB_OK | plat::MB_ICONERROR,
                                             plat::Utf8ToU16("exit code " + std::to_string(*early))));
  return COutcome::Success();
}
