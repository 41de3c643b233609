/*
 * The open documents are written to the configuration as children of one element, and later read
 * back as jobs that open them in tabs. Save reads the tabs directly, while Restore only queues
 * jobs and starts the queue once after the last. The file's digest links the two: a saved
 * selection and track flag are used only if the file still has the digest it was saved with.
 */
#include "reader/home/home_session.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/md5.h"
#include "reader/core/prompter.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/home/home_jobs.h"

using namespace home;

namespace {

constexpr char16_t kSaveState[] = u"saveState";
constexpr char16_t kPanel[] = u"panel";

// Ignoring ASCII case lets a saved digest match even if its letters were written in the other
// case.
bool EqualsNoCase(const std::u16string& a, const std::u16string& b) { return plat::EqualsNoCaseAscii(a, b); }

}  // namespace

CHomeSession::CHomeSession(const HomeDependencies& deps, CHomeFaces& faces, CDocumentJobs& jobs)
    : deps_(deps), faces_(faces), jobs_(jobs) {}

bool CHomeSession::Save() {
  XmlConfigElement root = deps_.config->GetRoot();
  if (!root.IsValid()) return false;
  CReadingTabsModel& tabs = faces_.Tabs();
  const XmlConfigElement state = root.GetElement(kSaveState, true);
  // The previous session's entries go first, because the loop below only adds children and would
  // otherwise pile up sessions.
  while (state.RemoveChildAt(0)) {
  }
  const int temporary = tabs.FindTemporaryPanel();
  int active = tabs.GetCurSel();
  for (int i = 0; i < tabs.GetItemCount(); ++i) {
    const std::u16string path = tabs.GetTabFilePath(i);
    // Filled by the last test of the condition below, so a file is read only for a tab that has a
    // path and is not the temporary panel.
    std::u16string digest;
    // A tab left out moves the saved selection's index down, so that it
    // still names the same document (a file that cannot be read too).
    if (path.empty() || i == temporary || !MD5OfFile(path, digest)) {
      if (active >= i) --active;
      continue;
    }
    CReadingPanelModel* panel = tabs.GetTabPanel(i);
    XmlConfigElement child;
    state.AddChild(kPanel, &child);
    child.SetString(u"md5", digest);
    child.SetString(u"file", path);
    child.SetInt(u"track", panel && panel->ReadTrack() ? 1 : 0);
    int start = 0, end = 0;
    // Offsets in an edited text need not fit the file on disk, whose digest is saved, so a
    // modified panel is saved with 0 and 0.
    if (panel && !panel->IsModified()) panel->GetSelection(&start, &end);
    child.SetInt(u"curPosMin", start);
    child.SetInt(u"curPosMax", end);
  }
  state.SetInt(u"activePanel", active);
  return true;
}

bool CHomeSession::Restore(bool noActivate) {
  XmlConfigElement root = deps_.config->GetRoot();
  if (!root.IsValid()) return false;
  const XmlConfigElement state = root.GetElement(kSaveState, false);
  if (!state.IsValid()) return false;
  // The default -1 equals no child's index, so without the attribute no document is activated.
  const int activePanel = IntOr(state, u"activePanel", -1);
  const int count = state.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlConfigElement child = state.GetChild(i);
    std::u16string file, saved, digest;
    if (!child.GetString(u"file", &file)) {
      // A damaged session is kept for the user, not silently dropped.
      const std::u16string aside = KeepAsideFile(deps_.settingsDir, "session");
      XmlConfig copy;
      copy.Create(kSaveState);
      // Every entry is copied, the sound ones too, so the kept file holds the whole session.
      for (int k = 0; k < count; ++k) copy.GetRoot().AppendCopy(state.GetChild(k));
      const std::u16string kept = aside.empty() ? std::u16string() : copy.SaveAside(aside);
      if (!kept.empty()) {
        plat::LogWarning("session", "a damaged session was kept in %s", plat::U16ToUtf8(kept).c_str());
        Prompter().Show(CPrompt::String(kStrDamagedKeptAside, plat::MB_OK | plat::MB_ICONWARNING, kept));
      }
      return false;
    }
    // A file that cannot be read, or an entry without a digest, is passed over. The index still
    // counts it, so `activePanel` is compared with positions among the saved entries.
    if (!MD5OfFile(file, digest) || !child.GetString(u"md5", &saved)) continue;
    ReaderJob job;
    job.kind = kJobOpenInTab;
    job.path = file;
    job.mode = kOpenSilent;
    job.restoreSelection = true;
    if (EqualsNoCase(saved, digest)) {
      job.readTrack = IntOr(child, u"track", 0) > 0;
      // A negative saved offset, such as -5, becomes 0.
      job.selectionStart = std::max(IntOr(child, u"curPosMin", 0), 0);
      job.selectionEnd = std::max(IntOr(child, u"curPosMax", 0), 0);
    } else {
      // The file changed: it opens at its start, following the reading.
      job.readTrack = true;
    }
    job.activateAtEnd = !noActivate && i == activePanel;
    jobs_.Queue(job);
  }
  if (count == 0) return false;
  jobs_.ProcessNextJob();
  return true;
}
