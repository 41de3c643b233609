// The panels follow the speech: the panel being read is read-only while it
// is read, the word being read is highlighted, the status displays show the
// read share, and the temporary panel reads on while readable text follows.
#include <algorithm>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"

using namespace home;

namespace {

// Text after the end of a reading of the temporary panel that holds one of
// these is read on: Latin letters, the Polish letters and digits.
bool IsContinuationChar(char16_t c) {
  static constexpr std::u16string_view kPolish = u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         kPolish.find(c) != std::u16string_view::npos;
}

}  // namespace

int CKalemoHomeDlg::ShareOf(const CReadingPanelModel& panel, int position) {
  const int length = panel.GetTextLength();
  if (length <= 0) return 0;
  return std::min(int(int64_t(position) * 100 / length), 100);
}

void CKalemoHomeDlg::OnReadingStarted(int requestId) {
  int curTab = -1;
  if (m_speakSettings.IsValid()) m_speakSettings.GetInt(u"curTab", &curTab);
  plat::LogDebug("words", "message 1073: reading started (request %d, tab %d)", requestId, curTab);
  m_speakSettings.SetInt(u"speakTab", curTab);
  // A reading the selection reader asked for has begun.
  Windows().SelectionReader().OnReadingStarted();
  ClearBusyCursor();
  m_mainWnd.SetPlayState(1);
  plat::PostMessage(m_hwnd, kMsgStatus, kStatusStarted, 0);
  WindowProc(kMsgPanelReadOnly, 1, plat::LPARAM(curTab));
  UpdateSpeakTabButton();
}

void CKalemoHomeDlg::OnReadingFinished(int requestId) {
  int speakTab = -1;
  // The selection reader's read button is itself again.
  Windows().SelectionReader().OnSpeechFinished();
  plat::LogDebug("words", "message 1074: reading finished (request %d)", requestId);
  if (m_speakSettings.IsValid() && m_speakSettings.GetInt(u"speakTab", &speakTab) && speakTab != -1) {
    CReadingPanelModel* panel = PanelOf(speakTab);
    if (panel && !panel->HasEmbeddedPage()) {
      panel->ClearHighlight(true);
      int start = 0, end = 0;
      panel->GetSelection(&start, &end);
      int share = panel->GetTextLength() > 0 ? int(int64_t(end) * 100 / panel->GetTextLength()) : 0;
      if (share > 100) share = 0;
      WindowProc(kMsgStatus, kStatusReadShare, share);
      // The temporary panel reads on when readable text follows what was
      // read, unless the reading could not be heard. (The panel is not
      // touched after asking the speaking thread, which serves what other
      // threads send meanwhile.)
      const bool temporary = panel->IsTemporaryPanel();
      const std::u16string rest = panel->GetText(end, -1);
      if (temporary && m_noContinue == 0 && requestId != m_failedRequestId && m_speechThread &&
          !m_speechThread->IsSessionStopped() && std::any_of(rest.begin(), rest.end(), IsContinuationChar))
        OnPlayStop();
      WindowProc(kMsgPanelReadOnly, 0, plat::LPARAM(speakTab));
    }
  }
  m_mainWnd.SetPlayState(3);
  plat::PostMessage(m_hwnd, kMsgStatus, kStatusEnded, 0);
  m_speakSettings.SetInt(u"speakTab", -1);
  UpdateSpeakTabButton();
}

bool CKalemoHomeDlg::OnWordBeingRead(int requestId, int offset, int length) {
  int curTab = -1;
  if (!m_speakSettings.IsValid() || !m_speakSettings.GetInt(u"curTab", &curTab)) return false;
  CReadingPanelModel* panel = PanelOf(curTab);
  if (!panel || panel->HasEmbeddedPage()) return false;
  const int position = offset + m_readBase;
  m_readPosition = position;
  int start = position;
  if (length == -1) {
    // The engine does not know the word's length: the whole word around it.
    const int word = m_textSegments.FindWord(position);
    start = m_textSegments.GetWordStart(word);
    length = m_textSegments.GetWordLength(word);
  }
  panel->HighlightRangeKeepScroll(start, start + length, true, panel->ReadTrack());
  panel->SetCaretHidden(true);
  plat::PostMessage(m_hwnd, kMsgStatus, kStatusReadShare, ShareOf(*panel, position));
  if (plat::LogChannelOn("words"))
    plat::LogDebug("words", "word at %d (request %d): \"%s\"", start, requestId,
                   plat::U16ToUtf8(panel->GetText(start, start + length)).c_str());
  return true;
}

void CKalemoHomeDlg::MoveReadingPoint(float percent) {
  CReadingPanelModel* panel = Tabs().GetActivePanel();
  if (!panel) return;
  int speakTab = -1;
  bool stopped = false;
  if (m_speakSettings.GetInt(u"speakTab", &speakTab) && speakTab != -1 && PanelOf(speakTab) == panel &&
      IsSpeakingOwnRequest()) {
    m_speechThread->Stop(this);
    stopped = true;
    panel = Tabs().GetActivePanel();
    if (!panel) return;
  }
  const int position = int(double(panel->GetTextLength()) * (double(percent) / 100.0));
  panel->SetCaret(position);
  // Back to the start of the word the point fell into.
  const int line = panel->LineFromChar(position);
  const int lineStart = panel->LineIndex(line);
  const std::u16string lineText = panel->GetLine(line);
  if (lineStart >= 0 && lineStart + int(lineText.size()) >= position) {
    const std::u16string head = lineText.substr(0, size_t(position - lineStart));
    const size_t space = head.rfind(u' ');
    panel->SetCaret(space == std::u16string::npos ? lineStart : lineStart + int(space) + 1);
  }
  if (stopped) OnPlayStop();
}

void CKalemoHomeDlg::OnReadTrack(bool on) {
  if (CReadingPanelModel* panel = Tabs().GetActivePanel()) panel->SetReadTrack(on);
  UpdateSpeakTabButton();
}

void CKalemoHomeDlg::OnCaretMoved(int caret) {
  CReadingPanelModel* panel = Tabs().GetActivePanel();
  if (!panel) return;
  plat::PostMessage(m_hwnd, kMsgStatus, kStatusCaretShare, ShareOf(*panel, caret));
}
