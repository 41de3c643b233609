#include <algorithm>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/core/md5.h"
#include "reader/speech/dictionaries/wide_ctype.h"

using namespace home;

namespace {

// A quotation: up to 60 characters from the position, cut at a blank from
// its 30th character on.
constexpr size_t kQuotationMax = 60;
constexpr size_t kQuotationCutFrom = 30;

bool HasLetterOrDigit(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return speech::IsAlnumChar(c); });
}

}  // namespace

bool CKalemoHomeDlg::IsSpeakingOwnRequest() {
  return m_speechThread && m_speechThread->IsClientSpeaking(this, -1);
}

bool CKalemoHomeDlg::SpeakTab(int mode, int tab) {
  if (tab == -1) tab = Tabs().GetCurSel();
  CReadingPanelModel* panel = PanelOf(tab);
  if (!panel) return false;
  int start = 0, end = 0;
  panel->GetSelection(&start, &end);
  const bool selection = start != end;
  if (!selection) {
    end = -1;
    if (mode == 1) start = 0;
  }
  std::u16string text = panel->GetText(start, end);
  if (text.empty()) return true;
  // Reading from a caret after the last word starts again at the beginning.
  // The text then starts at 0, and so do the offsets of its words.
  if (!selection && !HasLetterOrDigit(text)) {
    start = 0;
    text = panel->GetText(0, end);
  }
  if (text.empty()) return true;
  m_readBase = start;
  m_speakSettings.SetString(u"fileName", Tabs().GetTabTitle(tab));
  m_speakSettings.SetInt(u"curTab", tab);
  if (m_speechThread) {
    int speed = 0;
    m_synth.GetInt(u"speed", &speed);
    m_speechThread->SetParam(kParamSpeed, speed, this);
    m_speechThread->SetMasterVolume(GetVolume(), this);
  }
  if (mode == 1) {
    const std::u16string path = Tabs().GetTabFilePath(tab);
    m_deps.speakToFile->AddFileTask(path.empty() ? Tabs().GetTabTitle(tab) : path, text,
                                    Tabs().GetTabTitle(tab), true);
  } else if (m_speechThread) {
    int pause = 1, silentMode = 0;
    const XmlConfigElement synth = Config().GetRoot().GetElement(u"synth", false);
    synth.GetInt(u"silentMode", &silentMode);
    if (silentMode == 1) pause = IntOr(synth, u"silentShortTime", kDefaultSilentShortMs);
    if (silentMode == 2) pause = IntOr(synth, u"silentLongTime", kDefaultSilentLongMs);
    m_noContinue = selection ? 1 : 0;
    m_speechThread->SetMasterVolume(GetVolume(), this);
    m_lastRequestId = m_speechThread->Speak(text, this, &m_dictionarySet, &m_abbreviations, pause,
                                            m_lastRequestId, nullptr);
    plat::LogDebug("words", "tab %d: %zu characters from %d handed over as request %d", tab, text.size(),
                   start, m_lastRequestId);
    m_mainWnd.SetBusyCursor(true);
    m_applet.SetBusyCursor(true);
    plat::SetTimer(m_hwnd, kTimerBusyCursor, kBusyCursorMs);
  }
  return true;
}

int CKalemoHomeDlg::SpeakCurrentTab() {
  CReadingPanelModel* panel = Tabs().GetActivePanel();
  const int sel = Tabs().GetCurSel();
  if (!panel || Tabs().IsTabHidden(sel)) return -1;
  if (panel->HasEmbeddedPage()) {
    // The start page reads its tip of the day.
    const std::u16string tip = panel->EmbeddedTip();
    m_speakSettings.SetInt(u"curTab", sel);
    if (m_speechThread) {
      int speed = 0;
      m_synth.GetInt(u"speed", &speed);
      m_speechThread->SetParam(kParamSpeed, speed, this);
      m_speechThread->SetMasterVolume(GetVolume(), this);
      m_lastRequestId =
          m_speechThread->Speak(tip, this, &m_dictionarySet, &m_abbreviations, 1, m_lastRequestId, nullptr);
    }
    return -1;
  }
  if (Tabs().TakeSelectionChange()) {
    m_segmentedText = panel->Text();
    if (m_segmentedText.empty()) return 0;
    m_textSegments.Segment(m_segmentedText);
  }
  SpeakTab(0, -1);
  return 0;
}

namespace {

enum class Unit { kSentence, kParagraph };

}  // namespace

static int MoveBy(CKalemoHomeDlg& dlg, Unit unit, int delta) {
  CReadingPanelModel* panel = dlg.Tabs().GetActivePanel();
  if (!panel || dlg.Tabs().IsTabHidden(dlg.Tabs().GetCurSel()) || panel->HasEmbeddedPage()) return -1;
  if (unit == Unit::kSentence && dlg.m_speechThread && dlg.m_speechThread->IsSpeaking()) {
    dlg.m_speechThread->Stop(&dlg);
    // Stopping serves what other threads send meanwhile: the panel may be gone.
    panel = dlg.Tabs().GetActivePanel();
    if (!panel) return -1;
  }
  int start = 0;
  panel->GetSelection(&start, nullptr);
  auto segment = [&] {
    dlg.m_segmentedText = panel->Text();
    dlg.m_textSegments.Segment(dlg.m_segmentedText);
  };
  if (dlg.Tabs().TakeSelectionChange() || dlg.m_textSegments.Text() == nullptr) segment();
  const CTextSegments& s = dlg.m_textSegments;
  int i, position;
  if (unit == Unit::kSentence) {
    i = std::clamp(s.FindSentence(start) + delta, 0, s.GetSentenceCount());
    position = s.GetSentenceStart(i);
  } else {
    i = std::clamp(s.FindParagraph(start) + delta, 0, s.GetParagraphCount());
    position = s.GetParagraphStart(i);
  }
  panel->HighlightWordAt(position, panel->ReadTrack());
  panel->SetCaret(position);
  if (dlg.Tabs().TakeSelectionChange()) segment();
  dlg.SpeakTab(0, -1);
  return 0;
}

int CKalemoHomeDlg::MoveBySentences(int delta) { return MoveBy(*this, Unit::kSentence, delta); }

int CKalemoHomeDlg::MoveByParagraphs(int delta) {
  // Paragraph moves stop the speech first, also when there is nothing to move in.
  if (m_speechThread && m_speechThread->IsSpeaking()) m_speechThread->Stop(this);
  return MoveBy(*this, Unit::kParagraph, delta);
}

void CKalemoHomeDlg::SetReadingPositionAtCaret() {
  CReadingPanelModel* panel = Tabs().GetActivePanel();
  if (!panel) return;
  const int tab = Tabs().GetCurSel();
  int start = 0;
  panel->GetSelection(&start, nullptr);
  const std::u16string path = Tabs().GetTabFilePath(tab);
  panel->ClearReadPosition();
  const std::u16string text = panel->Text();
  if (text.empty()) return;
  if (Tabs().TakeSelectionChange() || m_textSegments.Text() == nullptr) {
    m_segmentedText = text;
    m_textSegments.Segment(m_segmentedText);
  }
  int i;
  if (panel->LineLength(-1) < 1) {
    // An empty line: the next sentence.
    i = m_textSegments.FindSentence(start) + 1;
  } else {
    const int line = panel->LineFromChar(start);
    std::u16string lineText = panel->GetLine(line);
    if (line < panel->GetLineCount() - 1) lineText.push_back(u'\r');
    size_t blanks = 0;
    while (blanks < lineText.size() && speech::IsSpaceChar(lineText[blanks])) ++blanks;
    start += int(blanks);
    if (blanks > 0 && lineText[blanks - 1] == u'\r') --start;
    i = m_textSegments.FindSentence(start) + (blanks == lineText.size() ? 1 : 0);
  }
  const int position = m_textSegments.GetSentenceStart(i);
  panel->SetReadPosition(std::min(position, panel->GetTextLength()));
  panel->SetCaret(position);
  if (!path.empty()) {
    std::u16string quotation;
    MakeQuotation(text, position, &quotation);
    m_recentDocs.Store().Save(path, position, quotation, int(int64_t(position) * 100 / int64_t(text.size())));
  }
  UpdateSpeakTabButton();
  m_mainWnd.SetRecentCount(m_recentDocs.MaxItems());
  m_recentDocs.Rebuild();
}

void CKalemoHomeDlg::GoToReadingPosition() {
  CReadingPanelModel* panel = Tabs().GetActivePanel();
  if (!panel) return;
  if (panel->GetReadPosition() != -1) panel->SetCaret(panel->GetReadPosition());
}

void CKalemoHomeDlg::ToggleReadTracking() {
  if (!Tabs().GetActivePanel()) return;
  const bool pressed = !m_mainWnd.IsReadTrackPressed();
  m_mainWnd.SetReadTrackPressed(pressed);
  // The status bar reports its new state (message 1092).
  WindowProc(kMsgReadTrack, pressed ? 1 : 0, 0);
}

void CKalemoHomeDlg::SaveSelectionAsSpeech() {
  m_deps.speakToFile->ShowMonitor();
  CReadingPanelModel* panel = Tabs().GetActivePanel();
  if (!panel) return;
  const int tab = Tabs().GetCurSel();
  int start = 0, end = 0;
  panel->GetSelection(&start, &end);
  const std::u16string text = start != end ? panel->GetText(start, end) : panel->Text();
  const std::u16string path = Tabs().GetTabFilePath(tab);
  m_deps.speakToFile->AddFileTask(path.empty() ? Tabs().GetTabTitle(tab) : path, text,
                                  Tabs().GetTabTitle(tab), false);
}

void CKalemoHomeDlg::OnStop() {
  if (m_speechThread) m_speechThread->Stop(this);
}

bool CKalemoHomeDlg::StopIfSpeaking() {
  if (!IsSpeakingOwnRequest()) return false;
  m_speechThread->Stop(this);
  return true;
}

void CKalemoHomeDlg::OnPlayStop() {
  if (IsSpeakingOwnRequest())
    m_speechThread->Stop(this);
  else
    SpeakCurrentTab();
}

int CKalemoHomeDlg::GetVolume() {
  int volume = 0;
  m_synth.GetInt(u"volume", &volume);
  return volume;
}

void CKalemoHomeDlg::ApplyVolumeAndSpeed(bool force) {
  int speed = 0;
  if (!m_synth.GetInt(u"speed", &speed)) m_synth.SetInt(u"speed", 0);
  const int volume = GetVolume();
  if (force || m_mainWnd.IsVisible()) m_mainWnd.SetVolumeAndSpeed(volume, speed);
  if (force || m_applet.IsVisible()) m_applet.SetVolumeAndSpeed(volume, speed);
}

void CKalemoHomeDlg::StepVolume(int delta) {
  const int volume = std::clamp(GetVolume() + delta, 0, 100);
  m_synth.SetInt(u"volume", volume);
  if (m_speechThread) m_speechThread->SetMasterVolume(volume, this);
  ApplyVolumeAndSpeed(true);
}

void CKalemoHomeDlg::StepSpeed(int delta) {
  int speed = 0;
  m_synth.GetInt(u"speed", &speed);
  speed = std::clamp(speed + delta, -10, 10);
  m_synth.SetInt(u"speed", speed);
  if (m_speechThread) m_speechThread->SetParam(kParamSpeed, speed, this);
  ApplyVolumeAndSpeed(true);
}

void CKalemoHomeDlg::UpdateSpeakTabButton() {
  CReadingPanelModel* panel = Tabs().GetActivePanel();
  bool enabled = true;
  if (panel && panel->GetReadPosition() != -1) {
    int speakTab = -1;
    const bool reading = m_speakSettings.GetInt(u"speakTab", &speakTab) && speakTab != -1 &&
                         Tabs().GetTabPanel(speakTab) == panel && panel->ReadTrack();
    // The view already follows the reading: going to the mark would fight it.
    if (reading && IsSpeakingOwnRequest()) enabled = false;
  }
  m_mainWnd.EnableButton(kButtonGoToReadingPosition, enabled);
}

bool CKalemoHomeDlg::MakeQuotation(const std::u16string& text, int position, std::u16string* quotation) {
  if (text.empty() || position < 0 || position > int(text.size())) return false;
  std::u16string q = text.substr(size_t(position), kQuotationMax);
  if (q.size() > kQuotationMax - 1) {
    const size_t blank = q.rfind(u' ');
    if (blank != std::u16string::npos && blank >= kQuotationCutFrom) q.resize(blank);
  }
  if (quotation) *quotation = q;
  return true;
}

int CKalemoHomeDlg::ClearBusyCursor() {
  m_mainWnd.SetBusyCursor(false);
  m_applet.SetBusyCursor(false);
  return 0;
}

void CKalemoHomeDlg::RemoveBookmarkOfActiveTab() {
  const int tab = Tabs().GetCurSel();
  CReadingPanelModel* panel = PanelOf(tab);
  if (!panel || panel->GetReadPosition() == -1) return;
  panel->ClearReadPosition();
  const std::u16string path = Tabs().GetTabFilePath(tab);
  std::u16string digest;
  // A file that cannot be read keeps its bookmark; only the mark goes.
  if (path.empty() || !MD5OfFile(path, digest)) return;
  const std::u16string name = FileNamePart(path);
  BookmarkStore& store = m_recentDocs.Store();
  for (int i = 0; i < store.GetCount(); ++i) {
    BookmarkInfo b;
    store.GetAt(i, &b);
    if (b.filename == name && b.md5sum == digest) {
      store.RemoveAt(i);
      break;
    }
  }
  m_recentDocs.Rebuild();
}
