#include "reader/windows/reader_dialogs.h"

#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text.h"

bool CHeadlessReaderDialogs::OpenFiles(const std::u16string&, bool, std::vector<std::u16string>& files) {
  files.clear();
  plat::LogInfo("dialogs", "open-file dialog: cancelled (no display)");
  return false;
}

bool CHeadlessReaderDialogs::SaveFile(const std::u16string& defaultName, const std::u16string&,
                                      const std::u16string&, std::u16string&) {
  plat::LogInfo("dialogs", "save dialog for \"%s\": cancelled (no display)",
                plat::U16ToUtf8(defaultName).c_str());
  return false;
}

int CHeadlessReaderDialogs::RunWordMeaning(const DictionaryEditorContext&, const std::u16string& word,
                                           std::u16string&, bool) {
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
