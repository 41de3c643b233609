/*
 * Parses file-dialog filters and answers the reader's dialogs from configured text when there is
 * no display. Both file dialogs go through HeadlessFileAnswer, which keeps "no answer configured"
 * apart from "answered with a cancel", and they fall back to cancelling. The word-meaning dialog
 * reads its answer directly, while the bookmark manager is cancelled without looking for one.
 */
#include "reader/windows/reader_dialogs.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

std::u16string Trimmed(const std::u16string& s) {
  const size_t first = s.find_first_not_of(u" \t");
  if (first == std::u16string::npos) return {};
  return s.substr(first, s.find_last_not_of(u" \t") - first + 1);
}

// Empty parts are kept and there is at least one part, even for an empty string: "a||" gives "a",
// "" and "". ParseFileFilter needs those empty parts to see the end of the list.
std::vector<std::u16string> Split(const std::u16string& s, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(separator, from);
    parts.push_back(s.substr(from, at == std::u16string::npos ? std::u16string::npos : at - from));
    if (at == std::u16string::npos) return parts;
    from = at + 1;
  }
}

}  // namespace

std::vector<FileFilterEntry> ParseFileFilter(const std::u16string& filter) {
  std::vector<FileFilterEntry> entries;
  const std::vector<std::u16string> parts = Split(filter, u'|');
  // Parts are read in pairs, and a last one without a partner is ignored. "Text
  // (*.txt)|*.txt|All|*.*||" splits into six parts: the first two pairs become "Text" with "*.txt"
  // and "All" with "*", and the empty third pair ends the loop.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilterEntry entry;
    entry.name = Trimmed(parts[i]);
    if (entry.name.empty() && parts[i + 1].empty()) break;  // the closing "||"
    for (const std::u16string& p : Split(parts[i + 1], u';')) {
      const std::u16string pattern = Trimmed(p);
      if (!pattern.empty()) entry.patterns.push_back(pattern == u"*.*" ? u"*" : pattern);
    }
    if (entry.patterns.empty()) continue;
    if (!entry.name.empty() && entry.name.back() == u')') {
      // Searching from the end removes only the last bracket: "Books (old) (*.txt)" becomes "Books
      // (old)".
      const size_t open = entry.name.rfind(u'(');
      if (open != std::u16string::npos) entry.name = Trimmed(entry.name.substr(0, open));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::vector<std::u16string>> HeadlessFileAnswer(int dialogId, const char* what) {
  const std::optional<std::string> answer = plat::HeadlessAnswer(dialogId);
  if (!answer) return std::nullopt;
  std::vector<std::u16string> files;
  // Only the first character of the whole answer is tested: "/a|/b" names two files, while
  // "cancel" leaves the list empty, which callers take as cancelled.
  if (!answer->empty() && answer->front() == '/')
    for (const std::u16string& f : Split(plat::FromNativePath(*answer), u'|'))
      if (!f.empty()) files.push_back(f);
  plat::LogInfo("dialogs", "%s %d answered headlessly: %s%s", what, dialogId, answer->c_str(),
                files.empty() ? " (cancelled)" : "");
  return files;
}

bool CHeadlessReaderDialogs::OpenFiles(const std::u16string&, bool multiple,
                                       std::vector<std::u16string>& files) {
  // Cleared first, so a cancelled dialog leaves no files from an earlier call.
  files.clear();
  if (auto answered = HeadlessFileAnswer(kDialogOpenFile, "open-file dialog")) {
    files = std::move(*answered);
    if (!multiple && files.size() > 1) files.resize(1);
    return !files.empty();
  }
  plat::LogInfo("dialogs", "open-file dialog: cancelled (no display)");
  return false;
}

bool CHeadlessReaderDialogs::SaveFile(const std::u16string& defaultName, const std::u16string&,
                                      const std::u16string&, std::u16string& path) {
  // Only the first file named is used, and `path` is left untouched on a cancel.
  if (auto answered = HeadlessFileAnswer(kDialogSaveFile, "save dialog")) {
    if (answered->empty()) return false;
    path = answered->front();
    return true;
  }
  plat::LogInfo("dialogs", "save dialog for \"%s\": cancelled (no display)",
                plat::U16ToUtf8(defaultName).c_str());
  return false;
}

int CHeadlessReaderDialogs::RunWordMeaning(const DictionaryEditorContext&, const std::u16string& word,
                                           std::u16string&, bool) {
  // "remove" is tested before the general answers because it has a result of its own. Any result
  // other than IDOK ends as IDCANCEL, as does having no answer. The replacement is not written in
  // any case, so after IDOK the caller still has the text it passed in.
  const std::string answer = plat::HeadlessAnswer(kTemplateWordMeaning).value_or("cancel");
  int result = plat::IDCANCEL;
  if (plat::EqualsNoCaseAscii(answer, std::string("remove")))
    result = kWordMeaningRemove;
  else if (plat::ResultOfAnswer(answer) == plat::IDOK)
    result = plat::IDOK;
  plat::LogInfo("dialogs", "dialog %d for \"%s\" answered %s", kTemplateWordMeaning,
                plat::U16ToUtf8(word).c_str(), answer.c_str());
  return result;
}

int CHeadlessReaderDialogs::RunBookmarkManager(BookmarkStore&) {
  plat::LogInfo("dialogs", "dialog %d: cancelled (no display)", kTemplateBookmarkManager);
  return -1;
}
