// The integration page's rows and their apply.
#include <algorithm>

#include "platform/log.h"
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
  // The description when the installation does not ship what the target
  // needs (the browsers' extension); 0 for targets that need nothing.
  int notShippedId;
};
constexpr TargetText kTargetTexts[kIntegrTargetCount] = {
    {u"MS Word 2007", 0, 612, 0},    {u"MS Outlook (2003; 2007)", 0, 610, 0},
    {u"Outlook Express", 0, 608, 0}, {u"Firefox", 0, 369, 872},
    {u"Thunderbird", 0, 370, 873},   {u"Internet Explorer", 0, 371, 0},
    {nullptr, 312, 372, 0},          {nullptr, 313, 373, 0},
};
// The description of a browser older than the extension needs: "%s" the
// version needed, then the version installed.
constexpr int kStrHostTooOld = 311;
constexpr char16_t kOldestBrowser[] = u"1.5";
// Why a browser's row is greyed when the browser is not found: "%s" its name.
constexpr int kStrHostNotFound = 860;
constexpr int kTypePlugin = 9;
// Targets of programs that exist only on Windows (Word, Outlook, Outlook
// Express, Internet Explorer): the integration tool has nothing to install
// for them here, so their rows are greyed and their descriptions say so.
constexpr bool kWindowsOnly[kIntegrTargetCount] = {true, true, true, false, false, true, false, false};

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
    // A browser extension that this installation does not ship is not
    // available here, as the Windows-only targets are not.
    const bool available = !kWindowsOnly[t] && CIntegr::IsShipped(t, params_.programDir);
    row.description = LoadLanguageString(kWindowsOnly[t] || available ? kTargetTexts[t].descriptionId
                                                                      : kTargetTexts[t].notShippedId);
    const int state = available ? CIntegr::GetState(t, params_.extensionList) : kIntegrHostMissing;
    if (state == kIntegrHostTooOld)
      row.description =
          FillIn(FillIn(LoadLanguageString(kStrHostTooOld), kOldestBrowser), CIntegr::GetHostVersion(t));
    // A greyed row says why: a browser that is not found is named.
    if (state == kIntegrHostMissing && available)
      row.description += u"\n" + FillIn(LoadLanguageString(kStrHostNotFound), row.title);
    // A host that is missing or too old gives a greyed row the user cannot
    // change (no record is kept for it).
    row.enabled = state == kIntegrInstalled || state == kIntegrNotInstalled;
    row.checked = state == kIntegrInstalled;
    row.row = int(rows_.size());
    rows_.push_back(row);
  }
  saved_ = rows_;
}

bool CIntegrationPageModel::SetChecked(int row, bool checked) {
  if (row < 0 || row >= int(rows_.size()) || !rows_[row].enabled) return false;
  rows_[row].checked = checked;
  rows_[row].changed = true;
  return true;
}

bool CIntegrationPageModel::Modified() const {
  return std::any_of(rows_.begin(), rows_.end(), [](const IntegrationRow& r) { return r.changed; });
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
    plat::LogWarning("options", "integration not applied: %s", plat::U16ToUtf8(text).c_str());
    rows_ = saved_;
    return false;
  }
  for (IntegrationRow& r : rows_) {
    if (r.changed && r.type == kTypePlugin && params_.plugins)
      params_.plugins->SetLoaded(r.pluginId, r.checked);
    // A target shows what the tool left, found again as the page found it.
    if (r.changed && r.type >= 1 && r.type <= kIntegrTargetCount)
      r.checked = CIntegr::GetState(r.type - 1, params_.extensionList) == kIntegrInstalled;
    r.changed = false;
  }
  saved_ = rows_;
  plat::LogInfo("options", "integration applied");
  return true;
}
