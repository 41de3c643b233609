// The file dialogs' filters as the reader writes them ("name|patterns|...||")
// taken apart for the dialog, and the file dialogs answered headlessly.
#include <gtest/gtest.h>

#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "reader/windows/reader_dialogs.h"

using plat::test::ScopedEnv;

namespace {

std::string Describe(const std::vector<FileFilterEntry>& entries) {
  std::string out;
  for (const FileFilterEntry& e : entries) {
    out += "[" + plat::U16ToUtf8(e.name) + ":";
    for (const std::u16string& p : e.patterns) out += " " + plat::U16ToUtf8(p);
    out += "]";
  }
  return out;
}

}  // namespace

TEST(FileDialogFilters, EntriesKeepTheirNamesAndPatternsAndEveryFileIsAStar) {
  const struct {
    const char16_t* filter;
    const char* entries;
  } cases[] = {
      // The open-file dialog's filter as the converters build it.
      {u"All documents (*.doc; *.rtf)|*.doc; *.rtf|Word (*.doc)|*.doc|All files (*.*)|*.*||",
       "[All documents: *.doc *.rtf][Word: *.doc][All files: *]"},
      // A pack's filter string of the save dialog.
      {u"Pliki tekstowe (*.txt)|*.txt|Wszystkie pliki (*.*)|*.*||",
       "[Pliki tekstowe: *.txt][Wszystkie pliki: *]"},
      {u"Texts|*.txt;*.TXT||", "[Texts: *.txt *.TXT]"},
      // An entry without patterns is of no use to the dialog.
      {u"Nothing|  |Texts (*.txt)|*.txt||", "[Texts: *.txt]"},
      {u"Unfinished|*.txt", "[Unfinished: *.txt]"},
      {u"", ""},
      {u"||", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Describe(ParseFileFilter(c.filter)), c.entries) << plat::U16ToUtf8(c.filter);
}

TEST(FileDialogFilters, AFileDialogAnsweredHeadlesslyChoosesTheNamedFilesOrIsCancelled) {
  const struct {
    const char* answers;
    bool answered;
    std::vector<std::u16string> files;
  } cases[] = {
      {"1536:/home/a/Novel.doc", true, {u"/home/a/Novel.doc"}},
      {"1536:/home/a/one.txt|/home/a/a b/two.rtf", true, {u"/home/a/one.txt", u"/home/a/a b/two.rtf"}},
      {"*:ok", true, {}},  // an answer that names no file cancels
      {"1536:cancel", true, {}},
      {"1537:/elsewhere.txt", false, {}},  // the save dialog's answer
      {"", false, {}},
  };
  for (const auto& c : cases) {
    ScopedEnv answers("LECTAVO_ANSWERS", c.answers);
    const auto got = HeadlessFileAnswer(kDialogOpenFile, "open-file dialog");
    ASSERT_EQ(got.has_value(), c.answered) << c.answers;
    if (got) {
      EXPECT_EQ(*got, c.files) << c.answers;
    }
  }
  // The dialogs without windows take the answers and say so in the log.
  ScopedEnv answers("LECTAVO_ANSWERS", "1536:/home/a/one.txt|/home/a/two.txt,1537:/home/a/saved.txt");
  CHeadlessReaderDialogs dialogs;
  std::vector<std::u16string> files;
  EXPECT_TRUE(dialogs.OpenFiles(u"", false, files));
  EXPECT_EQ(files, std::vector<std::u16string>{u"/home/a/one.txt"}) << "one file asked for";
  std::u16string saved;
  EXPECT_TRUE(dialogs.SaveFile(u"a.txt", u"txt", u"", saved));
  EXPECT_EQ(saved, u"/home/a/saved.txt");
}
