/*
 * Turns a click on a band button into a hand-over to the reader. RunBandCommand maps the command
 * id with BandAction, takes the text with ChoosePageText and passes it on as UTF-16LE; an unknown
 * id or a page without usable text ends it before a file is written. BandTooltip checks its ids
 * through the same BandAction. SweepBandFiles works apart from this and clears old files by name
 * prefix, owner and age.
 */
#include "addins/ie/band.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/text.h"

namespace addins {

namespace {

constexpr StringNumber kBandStrings[] = {
    {101, AddinText::ReadAloudTip}, {102, AddinText::AddToPanelTip}, {103, AddinText::SaveTip}};
// The band words the save tooltip differently in Japanese.
constexpr ModuleString kBandOwnStrings[] = {{kLangJapanese, 103, "サウンドファイルに読み上げテキストを保存"}};

}  // namespace

PageTextResult ChoosePageText(const IBrowserPage& page, std::u16string* text) {
  if (!page.HasDocument()) return PageTextResult::NoDocument;
  const std::optional<std::u16string> type = page.SelectionType();
  if (!type) return PageTextResult::NoSelection;
  std::optional<std::u16string> chosen;
  if (!plat::EqualsNoCaseAscii(*type, u"none")) {
    chosen = page.SelectionText();
    // A selection without text does not fall back to the body. As on every failure here, *text
    // stays as it was.
    if (!chosen) return PageTextResult::RangeWithoutText;
  } else {
    chosen = page.BodyText();
    if (!chosen) return PageTextResult::NoBody;
  }
  *text = std::move(*chosen);
  return PageTextResult::Text;
}

std::optional<HandOverAction> BandAction(int command) {
  switch (command) {
    case kBandReadAloud:
      return HandOverAction::ReadAloud;
    case kBandAddToPanel:
      return HandOverAction::AddToPanel;
    case kBandSave:
      return HandOverAction::SaveToSound;
  }
  return std::nullopt;
}

std::u16string BandTooltip(int command, uint16_t language) {
  if (!BandAction(command)) return {};
  // Command ids and string numbers run in step: kBandSave gives 101 + 2 = 103. A new command must
  // continue both sequences without a gap.
  const int id = 101 + (command - kBandReadAloud);
  // Only number 103 in Japanese has an own entry; 101 and 102 go on to the shared table.
  if (auto own = LoadModuleString(kBandOwnStrings, id, language); own && language == kLangJapanese)
    return *own;
  return LoadModuleString(SharedTable(kBandStrings), id, language).value_or(u"");
}

BandOutcome RunBandCommand(const IBrowserPage& page, int command) {
  BandOutcome outcome;
  const std::optional<HandOverAction> action = BandAction(command);
  if (!action) return outcome;
  std::u16string text;
  outcome.text = ChoosePageText(page, &text);
  if (outcome.text != PageTextResult::Text) return outcome;
  outcome.file = HandOver(kBandFilePrefix, ".txt", Utf16LeWithBom(text), *action, &outcome.started);
  return outcome;
}

int SweepBandFiles(const std::string& dir, std::chrono::system_clock::time_point now) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  const auto limit = std::chrono::system_clock::to_time_t(now - kBandFileMaxAge);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind(kBandFilePrefix, 0) != 0) continue;
    const std::string path = plat::JoinPath(dir, name);
    struct stat st {};
    // lstat looks at the link itself, so a link fails the S_ISREG test instead of passing as its
    // target.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // A file exactly one hour old is kept: with now at 12:00:00, only one last changed before
    // 11:00:00 goes.
    if (st.st_mtime >= limit) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace addins
