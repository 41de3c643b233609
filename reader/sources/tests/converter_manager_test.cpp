// The converter manager over real modules (the shipped converters and test
// modules of our own, laid out in a scratch program folder) and real
// command-line programs started without a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "reader/sources/converter_manager.h"

namespace {

using plat::test::ReadFileBytes;
using plat::test::WriteFileBytes;

// Runs the converter manager inside a scratch program folder, with its settings held in a config
// tree that lives in memory. The constructor binds the manager but does not initialise it, so a
// test first links modules into the conv folder or adds settings, then calls Init, and then
// converts or queries. Results come back as a code plus the path of a temporary UTF-16 file, which
// the tests read back and decode. The members depend on their declaration order: the scratch
// folder comes before the things built from its path, and the manager is destroyed before the
// config it was bound to.
class ConverterManagerTest : public ::testing::Test {
 protected:
  // TMPDIR points into the scratch folder before a manager exists, because the mere life of a
  // manager can delete stale conversion files from the private temporary folder.
  ConverterManagerTest() : tmpdir_("TMPDIR", dir_ / "tmp") {
    plat::MakeDirs(dir_ / "tmp");
    plat::MakeDirs(program_ + "/conv");
    config_.Create(u"LECTAVO");
    manager_ = std::make_unique<CConverterManager>();
    manager_->Bind(program_, &config_);
  }

  void AddTestModule(const std::string& name) {
    // The link keeps the module's own file name, so linking the same module twice in one test
    // fails here. A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_EQ(0, symlink((std::string(SOURCES_TEST_MODULES) + "/" + name + ".so").c_str(),
                         (program_ + "/conv/" + name + ".so").c_str()));
  }
  void AddShippedModule(const std::string& name) {
    ASSERT_EQ(0, symlink((std::string(LECTAVO_STAGE) + "/conv/" + name + ".so").c_str(),
                         (program_ + "/conv/" + name + ".so").c_str()));
  }
  // A command-line converter: writes its arguments one per line into
  // "args.txt" beside itself, then the UTF-16 form of its input ($3) to its
  // output ($2); `exitCode` is what it ends with.
  std::string AddProgram(const std::string& name, int exitCode = 0) {
    // The space in the folder name makes a program path that would break if it were split at
    // blanks.
    const std::string folder = dir_ / "my tools";
    plat::MakeDirs(folder);
    const std::string path = folder + "/" + name;
    // The script reads fixed positions, so it suits templates shaped like "-o %file_out %file_in",
    // where $2 is the output and $3 the input. It records its arguments before converting, so
    // args.txt proves that it was started. The explicit exit replaces the status of iconv, so a
    // non-zero exitCode gives a failure that has still written its output.
    WriteFileBytes(path,
                   "#!/bin/sh\n"
                   "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
                   "iconv -f UTF-8 -t UTF-16LE \"$3\" > \"$2\"\n"
                   "exit " +
                       std::to_string(exitCode) + "\n");
    // The script is started directly through its #! line, which needs the execute permission.
    chmod(path.c_str(), 0755);
    return path;
  }
  // Appends one more conv element on each call. An empty ext, a null cmdLine or a negative on
  // leaves that attribute out altogether, so a test can tell an absent setting from a stored one;
  // an entry without "on" counts as enabled.
  XmlConfigElement AddSetting(const std::string& file, const std::u16string& ext, const char16_t* cmdLine,
                              int on = -1) {
    XmlConfigElement converters = config_.GetRoot().GetElement(u"converters", true), child;
    converters.AddChild(u"conv", &child);
    child.SetString(u"file", plat::Utf8ToU16(file));
    if (!ext.empty()) child.SetString(u"ext", ext);
    if (cmdLine) child.SetString(u"cmdLine", cmdLine);
    if (on >= 0) child.SetInt(u"on", on);
    return child;
  }
  // Sources lie outside the temporary folder, so they do not mix with the conversion files there.
  // A repeated name overwrites the earlier file.
  std::string Source(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    WriteFileBytes(path, text);
    return path;
  }
  static std::u16string ReadUtf16(const std::u16string& path) {
    return plat::DecodeBytes(ReadFileBytes(plat::ToNativePath(path)), plat::ByteEncoding::Utf16LE);
  }
  int Convert(const std::string& source, std::u16string* out, bool asText = false) {
    return manager_->ConvertFile(plat::Utf8ToU16(source), out, asText);
  }

  plat::test::ScratchFolder dir_;
  plat::test::ScopedEnv tmpdir_;
  std::string program_ = dir_ / "program";
  XmlConfig config_;
  std::unique_ptr<CConverterManager> manager_;
};

TEST_F(ConverterManagerTest, ShippedModulesAreFoundByExtensionAndConvertARealDocument) {
  // The modules are linked in an order other than that of the extension list expected below, so
  // the result cannot come from the order of linking.
  for (const char* m : {"rtfverto", "docverto", "odtverto", "sxwverto"}) AddShippedModule(m);
  // Init answers true when the manager ends up disabled, so false is the success case here and in
  // the other tests.
  EXPECT_FALSE(manager_->Init(false));
  std::u16string list;
  manager_->GetExtensionList(list);
  EXPECT_EQ(list, u"doc;odt;rtf;sxw");

  const std::string rtf = Source("letter.rtf", "{\\rtf1\\ansi Ala ma kota.\\par Kot ma Ale.\\par}");
  std::u16string out;
  const int result = Convert(rtf, &out);
  ASSERT_GE(result, 0);
  EXPECT_NE(ReadUtf16(out).find(u"Ala ma kota."), std::u16string::npos);
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test. The process id in the name is what later lets a manager tell a stale file from one whose
  // process still runs.
  EXPECT_EQ(plat::BaseName(plat::ToNativePath(out)).rfind("CNV" + std::to_string(getpid()) + "-", 0), 0u);
  EXPECT_EQ(plat::DirName(plat::ToNativePath(out)), plat::PrivateTempDir());

  // Starts at -1, a value the manager does not give here, so the 0 below shows that it was
  // written.
  int noConverters = -1;
  std::u16string filter;
  manager_->BuildOpenFilter(filter, &noConverters);
  EXPECT_EQ(noConverters, 0);
  EXPECT_EQ(
      filter,
      u"All documents (*.doc; *.odt; *.rtf; *.sxw; *.txt)|*.doc; *.odt; *.rtf; *.sxw; *.txt|Word Document "
      u"(*.doc)|*.doc|Open Document Text (*.odt)|*.odt|RTF (*.rtf)|*.rtf|StarOffice XML Writer (*.sxw)|*.sxw|"
      u"Text files (*.txt)|*.txt|All files (*.*)|*.*||")
      << "text files are documents too, with their own entry";
}

TEST_F(ConverterManagerTest, LookupRulesTable) {
  AddTestModule("testconv_abc");
  AddTestModule("testconv_abc2");
  AddTestModule("testconv_readonly");
  ASSERT_FALSE(manager_->Init(false));
  // A converter of its own lists text files: the filter names them once,
  // under that converter.
  std::u16string filter;
  manager_->BuildOpenFilter(filter, nullptr);
  EXPECT_EQ(plat::U16ToUtf8(filter).find("Text files"), std::string::npos) << plat::U16ToUtf8(filter);
  // Patterns are joined converter by converter without removing duplicates: the first module gives
  // abc and txt, the second abc again, the third ro.
  EXPECT_EQ(plat::U16ToUtf8(filter).rfind("All documents (*.abc; *.txt; *.abc; *.ro)", 0), 0u)
      << plat::U16ToUtf8(filter);
  struct Case {
    const char* name;
    bool asText;
    int expected;
    const char16_t* converter;  // whose output it is, when converted
  } cases[] = {
      {"a.abc", false, 0, u"ABC"},          // the first of two converters listing "abc" wins
      {"a.ABC", false, 0, u"ABC"},          // extensions compare ignoring case
      {"noextension", false, -5, nullptr},  // no extension: nothing is looked up
      {"noextension", true, 0, u"ABC"},     // as text: the converter of "txt"
      {"a.xyz", false, -5, nullptr},       {"a.ro", false, -6, u"Read-only"},  // usable output, kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = Source(c.name, "hello");
    // A recognisable starting value shows whether the manager wrote to the output path.
    std::u16string out = u"untouched";
    const int result = Convert(source, &out, c.asText);
    // An expected 0 stands for a positive result here; negative codes are compared exactly.
    if (c.expected == 0) {
      EXPECT_GT(result, 0);
    } else {
      EXPECT_EQ(result, c.expected);
    }
    // Whether there is output is decided apart from the code: the "a.ro" row returns -6 and still
    // hands back a file to read, while the -5 rows leave the path as it was.
    if (c.converter) {
      EXPECT_EQ(ReadUtf16(out).substr(0, 5), u"hello");
    } else {
      EXPECT_EQ(out, u"untouched") << "the output path is left alone on failure";
    }
  }
  std::u16string out;
  // The extension has a converter, so the error comes from the unreadable input and not from the
  // lookup.
  EXPECT_EQ(Convert(dir_ / "missing.abc", &out), CONV_ERR_INPUT);
  EXPECT_EQ(manager_->ConvertFile(u"", &out, false), CONV_ERR_INPUT);
}

TEST_F(ConverterManagerTest, ModuleWithoutGetInfoIsIgnoredAndAVanishedModuleGivesMinus7) {
  AddTestModule("testconv_noinfo");
  EXPECT_TRUE(manager_->Init(false)) << "no usable converter: the manager is disabled";
  std::u16string out;
  EXPECT_EQ(Convert(Source("a.none", "x"), &out), CONV_ERR_NO_CONVERTER);

  // A second manager starts from an empty table. It is bound before the new module is linked,
  // which works because Init is what looks into the folder.
  CConverterManager second;
  second.Bind(program_, &config_);
  AddTestModule("testconv_abc");
  ASSERT_FALSE(second.Init(false));
  // This removes the link, not the module it points to. The entry made by Init is still in the
  // table, so the failure appears at conversion time, with the same code as having no converter.
  std::filesystem::remove(program_ + "/conv/testconv_abc.so");
  EXPECT_EQ(second.ConvertFile(plat::Utf8ToU16(Source("a.abc", "x")), &out, false), CONV_ERR_NO_CONVERTER);
}

TEST_F(ConverterManagerTest, NoConvertersAtAll) {
  EXPECT_TRUE(manager_->Init(false));
  // The list starts non-empty to show that GetExtensionList clears it when there is nothing to
  // report.
  std::u16string out, filter, list = u"x";
  EXPECT_EQ(Convert(Source("a.doc", "x"), &out), CONV_ERR_NO_CONVERTER);
  int noConverters = -1;
  manager_->BuildOpenFilter(filter, &noConverters);
  EXPECT_EQ(filter, u"All documents (*.txt)|*.txt|All files (*.*)|*.*||");
  EXPECT_EQ(noConverters, 1);
  manager_->GetExtensionList(list);
  EXPECT_EQ(list, u"");
  EXPECT_TRUE(manager_->Init(true)) << "skip: nothing happens";
}

TEST_F(ConverterManagerTest, CommandLineConverterGetsOddFileNamesAsWholeArguments) {
  const std::string program = AddProgram("to utf16.sh");
  // The empty item between the semicolons must not stop the lookup from reaching xyz, the
  // extension of the source below.
  AddSetting(program, u"abc;;xyz", u"-o %file_out \"%file_in\"");
  ASSERT_FALSE(manager_->Init(false));
  ConverterEntry entry;
  ASSERT_TRUE(manager_->GetEntry(0, &entry));
  EXPECT_EQ(entry.kind, kConverterCommand);
  EXPECT_EQ(entry.info[ConverterEntry::kName], u"to utf16.sh");

  // The name holds quotes, blanks, a semicolon and a command substitution. The template is split
  // into arguments before the paths are put in, so none of these characters can split or end an
  // argument.
  const std::string source = Source("my \"odd\" file's  name; $(touch pwned).xyz", "Zażółć gęślą jaźń");
  std::u16string out;
  // A command-line converter reports success as 0, where the test modules return a positive
  // number.
  ASSERT_EQ(Convert(source, &out), 0);
  EXPECT_EQ(ReadUtf16(out), u"Zażółć gęślą jaźń");
  // Exactly three bracketed lines mean exactly three arguments, with the quotes of the template
  // gone and those of the file name kept.
  EXPECT_EQ(ReadFileBytes(dir_ / "my tools/args.txt"),
            "[-o]\n[" + plat::ToNativePath(out) + "]\n[" + source + "]\n");
  // A shell evaluating the name would have created this file, either beside the source or in the
  // current folder, so both places are checked.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(ConverterManagerTest, CommandLineFailuresTable) {
  struct Case {
    const char* name;
    const char16_t* cmdLine;
    int exitCode;
    int expected;
  } cases[] = {
      {"no-output.sh", u"%file_in", 0, CONV_ERR_COMMAND_LINE},
      {"no-input.sh", u"-o %file_out", 0, CONV_ERR_COMMAND_LINE},
      {"fails.sh", u"-o %file_out %file_in", 3, CONV_ERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh manager and config for each row keep the converters of earlier rows out of the
    // lookup for "abc".
    CConverterManager manager;
    XmlConfig config;
    config.Create(u"LECTAVO");
    manager.Bind(program_, &config);
    config_.GetRoot().GetElement(u"converters", true).Clear();
    const std::string program = AddProgram(c.name, c.exitCode);
    // Without this, a file left by an earlier row would look like a start of this row's program.
    std::filesystem::remove(dir_ / "my tools/args.txt");
    XmlConfigElement child;
    config.GetRoot().GetElement(u"converters", true).AddChild(u"conv", &child);
    child.SetString(u"file", plat::Utf8ToU16(program));
    child.SetString(u"ext", u"abc");
    child.SetString(u"cmdLine", c.cmdLine);
    ASSERT_FALSE(manager.Init(false));
    std::u16string out = u"untouched";
    EXPECT_EQ(manager.ConvertFile(plat::Utf8ToU16(Source("a.abc", "x")), &out, false), c.expected);
    EXPECT_EQ(out, u"untouched");
    EXPECT_EQ(std::filesystem::exists(dir_ / "my tools/args.txt"), c.expected != CONV_ERR_COMMAND_LINE)
        << "a line without both placeholders starts nothing";
  }
  // A failed conversion leaves no temporary file behind.
  int files = 0;
  // The row that exits with 3 has already written its output by then, so a count of 0 shows that
  // the manager removed it.
  for (auto& e : std::filesystem::directory_iterator(plat::PrivateTempDir()))
    files += e.path().filename().string().rfind("CNV", 0) == 0;
  EXPECT_EQ(files, 0);
}

TEST_F(ConverterManagerTest, SettingsDecideWhatLoadsAndAreWrittenBack) {
  AddTestModule("testconv_abc");
  AddTestModule("testconv_readonly");
  const std::string program = AddProgram("conv.sh");
  const std::string plainFile = dir_ / "notes.txt";
  WriteFileBytes(plainFile, "not a program");
  AddSetting(program_ + "/conv/testconv_readonly.so", u"", nullptr, 0);  // a disabled module
  AddSetting(program, u"xyz", nullptr, 1);
  AddSetting(program, u"", nullptr);                  // no extensions: skipped
  AddSetting(plainFile, u"txt", nullptr);             // not a program: skipped
  AddSetting(dir_ / "missing.exe", u"txt", nullptr);  // cannot be read: skipped
  ASSERT_FALSE(manager_->Init(false));
  // The two linked modules come first, as entries 0 and 1, and the program with extensions is
  // entry 2. The other three settings add nothing.
  ASSERT_EQ(manager_->GetCount(), 3);
  ConverterEntry e;
  ASSERT_TRUE(manager_->GetEntry(1, &e));
  EXPECT_EQ(e.enabled, 0);
  ASSERT_TRUE(manager_->GetEntry(2, &e));
  EXPECT_EQ(e.commandLine, u"%file_in %file_out") << "the default template";
  EXPECT_FALSE(manager_->GetEntry(3, &e));

  std::u16string list;
  manager_->GetExtensionList(list);
  EXPECT_EQ(list, u"abc;txt;xyz") << "disabled converters give no extensions";
  std::u16string out;
  EXPECT_EQ(Convert(Source("a.ro", "x"), &out), CONV_ERR_UNSUPPORTED);

  manager_->SaveSettings(true);
  const XmlConfigElement saved = config_.GetRoot().GetElement(u"converters", false);
  // Five settings went in and three come out: the skipped ones are dropped, and the module that
  // had no setting gains one.
  ASSERT_EQ(saved.GetChildCount(), 3);
  std::u16string file, ext, cmd;
  int on = -1;
  ASSERT_TRUE(saved.GetChild(1).GetInt(u"on", &on));
  EXPECT_EQ(on, 0);
  EXPECT_FALSE(saved.GetChild(0).GetString(u"ext", &ext)) << "modules keep no extension list";
  ASSERT_TRUE(saved.GetChild(2).GetString(u"file", &file));
  EXPECT_EQ(file, plat::Utf8ToU16(program));
  ASSERT_TRUE(saved.GetChild(2).GetString(u"cmdLine", &cmd));
  EXPECT_EQ(cmd, u"%file_in %file_out");
  // An entry is a copy, so it is fetched again to see the state after saving.
  ASSERT_TRUE(manager_->GetEntry(0, &e));
  EXPECT_FALSE(e.lock) << "shutdown lets the locks go";

  // The options page's working copy: an added entry gets a lock of its own.
  std::vector<ConverterEntry> working;
  // Editing happens on a copy, and the manager changes when Assign hands it back. The program's
  // entry is replaced by one with the extension "new", which therefore takes index 2.
  manager_->CopyTo(working);
  working.pop_back();
  ConverterEntry added;
  added.kind = kConverterCommand;
  added.file = plat::Utf8ToU16(program);
  added.info[ConverterEntry::kExtensions] = u"new";
  working.push_back(added);
  manager_->Assign(working);
  ASSERT_TRUE(manager_->GetEntry(2, &e));
  EXPECT_TRUE(e.lock);
  manager_->GetExtensionList(list);
  EXPECT_EQ(list, u"abc;txt;new");
}

TEST_F(ConverterManagerTest, ModuleProgressReachesTheWindowOfTheConvertingThread) {
  AddTestModule("testconv_abc");
  ASSERT_FALSE(manager_->Init(false));
  std::vector<std::pair<plat::UINT, plat::WPARAM>> seen;
  // The window answers 77 so that the module can write the answer into its output, which proves
  // that the reply travels back to the module.
  plat::MsgWindow window([&](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    if (m == kMsgConverterProgress) {
      seen.push_back({m, w});
      return 77;
    }
    return plat::DefWindowProc(h, m, w, l);
  });
  std::u16string out;
  ASSERT_GT(
      manager_->ConvertFile(plat::Utf8ToU16(Source("p.abc", "x")), &out, false, window.hwnd(), window.hwnd()),
      0);
  // The start notice was posted, so it waits in the queue until this call, while the module's
  // report was sent and handled at once. That is why 50 is seen before 0 although the notice came
  // first.
  plat::PumpWaitingMessages();
  EXPECT_NE(ReadUtf16(out).find(u"[progress answered 77]"), std::u16string::npos);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second, 50u) << "the module's report is sent while it converts";
  EXPECT_EQ(seen[1].second, 0u) << "the start notice is posted before";
  EXPECT_EQ(ConverterProgressCallback(10), 0) << "no window is registered for this thread any more";
}

TEST_F(ConverterManagerTest, StaleConversionFilesOfEndedProcessesGoOthersStay) {
  const std::string tmp = plat::PrivateTempDir();
  const std::string mine = tmp + "/CNV" + std::to_string(getpid()) + "-aaaa.tmp";
  const std::string running = tmp + "/CNV1-bbbb.tmp";  // pid 1 always runs
  // This number is above the highest process id Linux hands out, so no running process can have
  // it.
  const std::string ended = tmp + "/CNV999999999-cccc.tmp";
  const std::string other = tmp + "/CNVnotapid.tmp";
  const std::string shared = dir_ / "CNV999999999-dddd.tmp";  // outside the private folder
  // The fixture's own manager was made before these files, so the one in the block below is there
  // to trigger the clean-up.
  for (const std::string& f : {mine, running, ended, other, shared}) WriteFileBytes(f, "x");
  { CConverterManager manager; }
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_FALSE(std::filesystem::exists(ended));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(std::filesystem::exists(shared));
}

TEST(ConverterCommandLine, TokenizerAndExpansionTable) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"%file_in %file_out", {u"%file_in", u"%file_out"}},
      {u"  -a\t\"two words\"  'it''s' x\\\"y ", {u"-a", u"two words", u"its", u"x\"y"}},
      {u"\"\" end", {u"", u"end"}},
      {u"--in=\"%file_in\" --out='%file_out'", {u"--in=%file_in", u"--out=%file_out"}},
      {u"", {}},
  };
  // Quoted pieces that touch join into one token, so 'it''s' gives its, and a backslash keeps a
  // quote as a character. An empty pair of quotes is a token of its own, whereas blanks alone give
  // none.
  for (const Case& c : cases) EXPECT_EQ(TokenizeCommandLine(c.line), c.tokens) << plat::U16ToUtf8(c.line);

  std::vector<std::u16string> args;
  // The input path itself contains %file_out. Filling in the output first uses up the real
  // placeholder, so the text inside the path stays as it is; the second %file_in also stays, as
  // just one of each is replaced.
  ASSERT_TRUE(
      ExpandCommandLine(u"--in=%file_in -o %file_out %file_in", u"/a b/%file_out.doc", u"/t/o.tmp", args));
  EXPECT_EQ(args, (std::vector<std::u16string>{u"--in=/a b/%file_out.doc", u"-o", u"/t/o.tmp", u"%file_in"}))
      << "only the first of each placeholder, the output first";
  EXPECT_FALSE(ExpandCommandLine(u"%file_in", u"a", u"b", args));
  EXPECT_EQ(SplitConverterList(u";doc;;rtf;"), (std::vector<std::u16string>{u"doc", u"rtf"}));
  // The extension decides first, ignoring case, even for files that do not exist. A name without
  // one depends on the file itself: /bin/sh counts as a command, a missing tool as nothing.
  EXPECT_EQ(CConverterManager::GetModuleKind(u"/x/y.SO"), kConverterModule);
  EXPECT_EQ(CConverterManager::GetModuleKind(u"c:/x/y.Exe"), kConverterCommand);
  EXPECT_EQ(CConverterManager::GetModuleKind(u"/nonexistent/tool"), kConverterNone);
  EXPECT_EQ(CConverterManager::GetModuleKind(u"/bin/sh"), kConverterCommand);
}

}  // namespace
