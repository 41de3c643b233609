/*
 * Stands in for the reader's windows when there is no display: it wires the popup, clipboard and
 * selection models to the dialog's parts, logs popups instead of showing them and takes the About
 * box's result from a preset answer. Create must come before StartNewsReader, which needs the
 * stored dialog handle, and RunNewsCheck does nothing until a news reader exists.
 */
#include "reader/windows/reader_windows.h"

#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/windows/splash_model.h"

namespace {
constexpr char kWindowsLog[] = "windows";
}  // namespace

CHeadlessReaderWindows::CHeadlessReaderWindows() = default;

// Inside a destructor the call binds to this class's Destroy, so a derived class must take down
// its own windows itself.
CHeadlessReaderWindows::~CHeadlessReaderWindows() { Destroy(); }

bool CHeadlessReaderWindows::Create(const ReaderWindowsContext& context) {
  context_ = context;
  popups_.SetOwner(context.dialog);
  popups_.SetConfig(context.config);
  clipboard_.SetConfig(context.config);
  clipboard_.SetSpeech(context.speech, context.dictionary, context.abbreviations);
  selection_.SetMonitor(&clipboard_);
  return true;
}

int CHeadlessReaderWindows::RunAbout(const std::u16string& versionText) {
  const auto answer = plat::HeadlessAnswer(kTemplateSplash);
  plat::LogInfo(kWindowsLog, "about: %s", plat::U16ToUtf8(versionText).c_str());
  // No answer and any answer but "credits" both give 0.
  return answer && *answer == "credits" ? kSplashShowCredits : 0;
}

int CHeadlessReaderWindows::ShowPopup(const std::u16string& markup, bool) {
  // Nobody would see it: the markup is checked and logged, and refused.
  PopupMarkup m;
  if (!ParsePopupMarkup(markup, &m)) return 0;
  plat::LogInfo(kWindowsLog, "popup (no display): %s",
                plat::U16ToUtf8(m.title.text.empty() ? m.content.text : m.title.text).c_str());
  return 0;
}

void CHeadlessReaderWindows::StartNewsReader() {
  if (!context_.dialog) return;
  news_ = std::make_unique<CNewsReader>(context_.dialog, context_.config);
  news_->Init(LoadLanguageString(kStrNewsFeedAddress));
}

void CHeadlessReaderWindows::RunNewsCheck() {
  if (news_) news_->StartRun();
}

void CHeadlessReaderWindows::Destroy() {
  if (news_) news_->Wait();
  news_.reset();
  popups_.DestroyAll();
}
