#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/app.h"
#include "reader/core/desktop_open.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"

using namespace home;

namespace {

constexpr size_t kTitleMax = 256;
// A title longer than 80 characters is shown cut: 60 in the main window,
// 25 of those in the compact window.
constexpr size_t kTitleLong = 80;
constexpr size_t kTitleMainCut = 60;
constexpr size_t kTitleAppletCut = 25;
constexpr char kPodcastsFolder[] = "Lectavo Podcasts";
constexpr char kDocumentsFolder[] = "Lectavo Documents";
constexpr char kFolderIcon[] = "integr/lectavo_folder.ico";

void OpenWithDesktop(const HomeDependencies& deps, const std::string& target) {
  if (deps.openWithDesktop) {
    deps.openWithDesktop(target);
    return;
  }
  OpenWithDesktopOrTell(target, "main dialog");
}

}  // namespace

void CKalemoHomeDlg::OpenTabFile(int tab) {
  // A new panel and the start page have no document.
  const std::u16string path = Tabs().GetTabFilePath(tab);
  if (!path.empty()) OpenWithDesktop(m_deps, plat::ToNativePath(path));
}

void CKalemoHomeDlg::OpenHelp() { OpenWithDesktop(m_deps, HelpTopicPath(m_deps.programDir, nullptr)); }

void CKalemoHomeDlg::OpenOnDesktop(const std::string& target) { OpenWithDesktop(m_deps, target); }

void CKalemoHomeDlg::NewEmptyPanel() {
  if (m_tabsLocked) return;
  const std::u16string title =
      (LoadLanguageString(kStrNewDocument) + plat::Utf8ToU16(std::to_string(m_newDocumentNumber++)))
          .substr(0, kTitleMax);
  const int tab = Tabs().AddTab(title, {}, true);
  Tabs().ActivateTab(tab);
  UpdateDocumentTitle(tab);
  m_documentOpen = 0;
}

void CKalemoHomeDlg::UpdateDocumentTitle(int tab) {
  // The title shows what is being read while this dialog speaks.
  if (IsSpeakingOwnRequest()) return;
  if (tab == -1) tab = Tabs().GetCurSel();
  if (tab == -1) {
    m_mainWnd.SetDocumentTitle({});
    m_applet.SetDocumentName({});
    return;
  }
  const std::u16string title = Tabs().GetTabTitle(tab);
  if (title.size() > kTitleLong) {
    const std::u16string main = title.substr(0, kTitleMainCut) + u"...";
    m_mainWnd.SetDocumentTitle(main);
    m_applet.SetDocumentName(main.substr(0, kTitleAppletCut) + u"...");
  } else {
    m_mainWnd.SetDocumentTitle(title);
    m_applet.SetDocumentName(title);
  }
}

bool CKalemoHomeDlg::SaveTabAsText(int* tabIn) {
  const int tab = tabIn ? *tabIn : Tabs().GetCurSel();
  CReadingPanelModel* panel = PanelOf(tab);
  if (!panel) return false;
  const std::u16string docPath = Tabs().GetTabFilePath(tab);
  const std::u16string base =
      docPath.empty() ? Tabs().GetTabTitle(tab)
                      : plat::Utf8ToU16(plat::WithoutExtension(plat::BaseName(plat::ToNativePath(docPath))));
  const std::u16string defaultName = (base + u".txt").substr(0, kTitleMax);
  std::u16string chosen;
  if (!m_deps.dialogs->SaveFile(defaultName, u"txt", LoadLanguageString(kStrTextFilter), chosen))
    return false;
  // The dialog ran a loop of its own: the panel is looked up again.
  panel = PanelOf(tab);
  if (!panel) return false;

  const int mark = panel->GetReadPosition();
  const std::u16string text = panel->Text();
  Tabs().SetTabTitleAndPath(tab, plat::Utf8ToU16(plat::BaseName(plat::ToNativePath(chosen))), chosen);
  // A text file for other programs: UTF-16 with its mark and CR LF line ends.
  std::u16string lines;
  lines.reserve(text.size() + text.size() / 32);
  for (char16_t c : text) {
    lines.push_back(c);
    if (c == u'\r') lines.push_back(u'\n');
  }
  std::string error;
  if (!plat::WriteFileAtomic(plat::ToNativePath(chosen),
                             plat::EncodeBytes(lines, plat::ByteEncoding::Utf16LE, true), &error)) {
    plat::LogError("main dialog", "%s", error.c_str());
    return false;
  }
  m_documentOpen = 1;
  panel->SetModified(false);
  if (mark != -1 && m_recentDocs.Store().FindForFile(chosen) == -1) {
    std::u16string quotation;
    MakeQuotation(text, mark, &quotation);
    const int percent = text.empty() ? 0 : int(int64_t(mark) * 100 / int64_t(text.size()));
    m_recentDocs.Store().Save(chosen, mark, quotation, percent);
    m_recentDocs.Rebuild();
  }
  UpdateDocumentTitle(tab);
  return true;
}

int CKalemoHomeDlg::ConfirmCloseModifiedTabs() {
  const int selected = Tabs().GetCurSel();
  for (int tab = Tabs().GetItemCount() - 1; tab >= 0; --tab) {
    CReadingPanelModel* panel = PanelOf(tab);
    if (!panel || !panel->IsModified() || panel->IsReadOnlyLocked()) continue;
    Tabs().ActivateTab(tab);
    WindowProc(kMsgFaceCommand, SC_RESTORE, 0);
    CPrompt p = CPrompt::String(kStrSaveChanges, plat::MB_YESNOCANCEL | plat::MB_ICONWARNING,
                                Tabs().GetTabTitle(tab));
    p.captionId = kStrSaveChangesCaption;
    const int answer = Prompter().Show(p);
    if (answer == plat::IDCANCEL) return 1;
    if (answer == plat::IDYES) {
      int t = tab;
      if (!SaveTabAsText(&t)) return 1;
    }
  }
  if (selected != -1) Tabs().ActivateTab(selected);
  return 0;
}

void CKalemoHomeDlg::CloseActiveTab() { CloseTab(Tabs().GetCurSel()); }

void CKalemoHomeDlg::CloseTab(int tab) {
  if (m_tabsLocked) return;
  CReadingPanelModel* panel = PanelOf(tab);
  if (!panel) return;
  if (panel->IsModified() && !panel->IsReadOnlyLocked()) {
    CPrompt p = CPrompt::String(kStrSaveChanges, plat::MB_YESNOCANCEL | plat::MB_ICONWARNING,
                                Tabs().GetTabTitle(tab));
    p.captionId = kStrSaveChangesCaption;
    const int answer = Prompter().Show(p);
    if (answer == plat::IDCANCEL) return;
    int t = tab;
    if (answer == plat::IDYES && !SaveTabAsText(&t)) return;
  }
  Tabs().RemoveTab(tab);
}

plat::LRESULT CKalemoHomeDlg::OnTabRemoved(int removed) {
  int current = -1;
  if (m_speakSettings.IsValid() && m_speakSettings.GetInt(u"curTab", &current)) {
    if (current == removed) {
      if (m_speechThread) m_speechThread->Stop(this);
    } else if (current > removed) {
      m_speakSettings.SetInt(u"curTab", current - 1);
    }
  }
  const int sel = Tabs().GetCurSel();
  m_documentOpen = Tabs().GetTabFilePath(sel).empty() ? 0 : 1;
  m_mainWnd.EnableButton(kButtonSetReadingPosition, sel != -1 && sel != Tabs().GetStartPageTab());
  if (CReadingPanelModel* panel = Tabs().GetActivePanel()) m_mainWnd.SetReadTrackPressed(panel->ReadTrack());
  if (Tabs().GetItemCount() == 0) m_mainWnd.ShowReadTrackControls(false);
  if (sel == -1) plat::PostMessage(m_hwnd, kMsgStatus, kStatusCaretShare, 0);
  UpdateSpeakTabButton();
  UpdateDocumentTitle(-1);
  return 0;
}

bool CKalemoHomeDlg::GetPodcastsFolder(std::u16string* out) {
  const std::string documents = plat::GetKnownFolder(plat::KnownFolder::Documents);
  const std::string folder =
      plat::JoinPath(documents.empty() ? std::string("/") : documents, kPodcastsFolder) + "/";
  if (out) *out = plat::FromNativePath(folder);
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  if (!plat::MakeDirs(folder)) return false;
  if (!documents.empty()) {
    // The folder's icon, for file managers that read desktop.ini.
    std::u16string programFolder, program;
    GetExePath(programFolder, program);
    const std::string ini = "[.ShellClassInfo]\r\nIconFile=" + plat::ToNativePath(programFolder) +
                            kFolderIcon + "\r\nIconIndex=0";
    std::string error;
    if (!plat::WriteFileAtomic(plat::JoinPath(folder, "desktop.ini"), ini, &error))
      plat::LogWarning("main dialog", "%s", error.c_str());
  }
  return true;
}

void CKalemoHomeDlg::OpenDocumentsFolder() {
  const std::string documents = plat::GetKnownFolder(plat::KnownFolder::Documents);
  if (documents.empty()) return;
  OpenWithDesktop(m_deps, plat::JoinPath(documents, kDocumentsFolder));
}
