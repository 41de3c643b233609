// The integration tool's command line: the scanner's table of cases, the
// usage text, and the exit codes of the staged tool.
#include "addins/integration/options.h"

#include <gtest/gtest.h>

#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/user_folders.h"

namespace integr {
namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> args{"LecIntegr"};
  std::string word;
  for (char c : line + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      args.push_back(word);
      word.clear();
    }
  }
  return args;
}

// Targets of a set as their switch letters, "l" with its list: "e l=doc,pdf".
std::string Describe(const TargetSet& set) {
  std::string out;
  const char letters[kTargetCount] = {'l', 'e', 'f', 't', 's', 'o', 'k', 'w'};  // in the order of Target
  for (int t = 0; t < kTargetCount; ++t) {
    if (!set.targets[t]) continue;
    if (!out.empty()) out += ' ';
    out += letters[t];
    if (t == kShellVerbs) {
      out += '=';
      for (size_t i = 0; i < set.extensions.size(); ++i) out += (i ? "," : "") + set.extensions[i];
    }
  }
  return out;
}

TEST(IntegrationOptions, TheScannerTable) {
  const struct {
    const char* line;
    CommandLine::Result result;
    const char* install;
    const char* uninstall;
  } cases[] = {
      {"", CommandLine::Bad, "", ""},
      {"-h", CommandLine::Help, "", ""},
      {"--help", CommandLine::Help, "", ""},
      {"-?", CommandLine::Help, "", ""},
      {"-i -e -?", CommandLine::Help, "", ""},
      {"-i -e -h", CommandLine::Help, "", ""},
      {"-x", CommandLine::Bad, "", ""},
      {"-i -:", CommandLine::Bad, "", ""},
      {"-e", CommandLine::Bad, "", ""},
      {"-e -i -e", CommandLine::Bad, "", ""},
      {"-i", CommandLine::Bad, "", ""},
      {"-i -l", CommandLine::Bad, "", ""},
      {"-i -l ;", CommandLine::Bad, "", ""},
      {"-i -e", CommandLine::Work, "e", ""},
      {"-ief", CommandLine::Work, "e f", ""},
      {"-u -e -i -e", CommandLine::Work, "e", "e"},
      {"-i -l doc;pdf -l txt", CommandLine::Work, "l=txt", ""},
      {"-i -ldoc;pdf", CommandLine::Work, "l=doc,pdf", ""},
      {"-il doc -s", CommandLine::Work, "l=doc s", ""},
      {"-i -l doc;;pdf;", CommandLine::Work, "l=doc,pdf", ""},
      {"-i -l c++;tar-gz;my_ext", CommandLine::Work, "l=c++,tar-gz,my_ext", ""},
      {"-i -l ../x", CommandLine::Bad, "", ""},
      {"-i -l a/b", CommandLine::Bad, "", ""},
      {"-i -l a.b", CommandLine::Bad, "", ""},
      {"-i -l x\"y", CommandLine::Bad, "", ""},
      {"-i -l abcdefghijklmnopqrstuvwxyz012345", CommandLine::Work, "l=abcdefghijklmnopqrstuvwxyz012345", ""},
      {"-i -l abcdefghijklmnopqrstuvwxyz0123456", CommandLine::Bad, "", ""},
      {"-i -e -f -t -s -o -k -w -u -l txt", CommandLine::Work, "e f t s o k w", "l=txt"},
      // The first argument that is no option ends the scan; nothing after it counts.
      {"-i -e stop -x -u -s", CommandLine::Work, "e", ""},
      {"-i -e - -u -s", CommandLine::Work, "e", ""},
      {"-i -e -- -u -s", CommandLine::Work, "e", ""},
      {"stop -i -e", CommandLine::Bad, "", ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseOptions(Split(c.line));
    EXPECT_EQ(line.result, c.result) << c.line;
    if (line.result != CommandLine::Work) {
      EXPECT_EQ(line.result == CommandLine::Bad, !line.error.empty()) << c.line;
      continue;
    }
    EXPECT_EQ(Describe(line.install), c.install) << c.line;
    EXPECT_EQ(Describe(line.uninstall), c.uninstall) << c.line;
  }
}

// What a bad line is told: the option as it was given.
TEST(IntegrationOptions, ABadLineNamesWhatWasWrong) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"--install -l txt", "unknown option --install"},
      {"-i --uninstall", "unknown option --uninstall"},
      {"-i -x", "unknown option -x"},
      {"-e", "-e comes before -i or -u"},
      {"-i -l a.b", "not an extension: \"a.b\""},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseOptions(Split(c.line));
    EXPECT_EQ(line.result, CommandLine::Bad) << c.line;
    EXPECT_EQ(line.error, c.error) << c.line;
  }
}

TEST(IntegrationOptions, TheUsageNamesTheProgramAndEveryTarget) {
  const std::string usage = UsageText("/opt/x/LecIntegr");
  EXPECT_NE(usage.find("/opt/x/LecIntegr -i [GROUP_EXTENSION_FOR_APP] -u [GROUP_EXTENSION_FOR_APP]\n"),
            std::string::npos);
  EXPECT_NE(usage.find("\t/opt/x/LecIntegr -i -e -l pdf -f -u -s -t\n"), std::string::npos);
  for (const char* sw : {"-h", "-i", "-u", "-e", "-f", "-t", "-s", "-o", "-k", "-w", "-l EXTENSION_LIST"})
    EXPECT_NE(usage.find(std::string("\t") + sw + " : "), std::string::npos) << sw;
  EXPECT_EQ(usage.back(), '\n');
}

// The staged tool's exit codes: 0 with the usage on standard output for
// "-h", 2 with the usage on the error stream for a bad line, and nothing
// written anywhere in either case.
TEST(IntegrationOptions, TheToolsExitCodes) {
  plat::test::ScratchFolder home;
  const std::string env = "env " + plat::test::UserFolders(home.path()).Shell() + "TARN_REGISTRY_ROOT='" +
                          home.path() + "/registry' ";
  const struct {
    const char* args;
    int code;
    bool usageOut, usageErr;
  } cases[] = {
      {"-h", 0, true, false},
      {"", 2, false, true},
      {"-e -i", 2, false, true},
      {"-i -l", 2, false, true},
      {"-i -l 'a;b/c'", 2, false, true},
      // A good line without the reader's language: 1, nothing printed but the reason.
      {"-i -s", 1, false, false},
  };
  for (const auto& c : cases) {
    int code = -1;
    const std::string out =
        plat::test::CaptureOutput(env + LECTAVO_INTEGR " " + c.args + " 2>'" + home.path() + "/err'", &code);
    const std::string err = plat::test::ReadFileBytes(home / "err");
    EXPECT_EQ(code, c.code) << c.args << "\n" << err;
    EXPECT_EQ(out.find("Example:") != std::string::npos, c.usageOut) << c.args;
    EXPECT_EQ(err.find("Example:") != std::string::npos, c.usageErr) << c.args;
    EXPECT_TRUE(std::filesystem::is_empty(home / "data")) << c.args;
  }
}

}  // namespace
}  // namespace integr
