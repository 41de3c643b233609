#include "reader/core/cmd_line.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "platform/files.h"
#include "platform/text.h"
#include "reader/core/testing/language.h"
#include "reader/core/testing/recording_prompter.h"

namespace {

std::vector<std::u16string> Split(const char* line) {
  std::vector<std::u16string> args{u"Lectavo"};
  std::istringstream in(line);
  std::string word;
  while (in >> word) args.push_back(plat::Utf8ToU16(word));
  return args;
}

// The record's fields as one comparable line: flags by letter, then numbers.
std::string Summary(const CCmdLine& cmd) {
  const CmdLineRecord& r = cmd.Record();
  std::string s;
  const std::pair<const char*, uint8_t> flags[] = {
      {"E", r.error}, {"h", r.h}, {"f", r.f}, {"t", r.t},       {"a", r.a},
      {"q", r.q},     {"r", r.r}, {"c", r.c}, {"k", r.k},       {"l", r.l},
      {"p", r.p},     {"x", r.x}, {"u", r.u}, {"R", r.request}, {"N", r.nosplash}};
  for (const auto& [name, v] : flags)
    if (v) s += name;
  if (r.sxGiven) s += " sx=" + std::to_string(r.sx);
  if (r.syGiven) s += " sy=" + std::to_string(r.sy);
  if (r.install) s += " i=" + std::to_string(r.install);
  if (r.fileCount) s += " files=" + std::to_string(r.fileCount);
  return s.rfind(' ', 0) == 0 ? s.substr(1) : s;
}

// Standard output or error (`fd`) on a terminal, or on a pipe, while it
// lives; what was written to it.
class Redirected {
 public:
  Redirected(int fd, bool terminal) : fd_(fd), saved_(dup(fd)) {
    int ends[2] = {-1, -1};
    if (terminal)
      EXPECT_EQ(openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr), 0);
    else
      EXPECT_EQ(pipe(ends), 0);
    read_ = ends[0];
    std::fflush(nullptr);
    dup2(ends[1], fd_);
    close(ends[1]);
  }
  ~Redirected() {
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    close(read_);
  }
  std::string Written() {
    std::fflush(nullptr);
    std::string out;
    pollfd p{read_, POLLIN, 0};
    char buffer[4096];
    while (poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(read_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, size_t(n));
    }
    return out;
  }

 private:
  int fd_, saved_, read_ = -1;
};

}  // namespace

TEST(CmdLine, HelpAndUsageErrorAreAlsoPrintedWhenStartedFromATerminal) {
  reader::test::ScopedLanguage english(LECTAVO_STAGE_LANG, "english");
  ASSERT_TRUE(english.ok());
  reader::test::RecordingPrompter boxes;
  CCmdLine cmd;
  const struct {
    const char* what;
    int fd;
    std::function<void()> show;
    int stringId;
  } cases[] = {{"help", STDOUT_FILENO, [&] { cmd.ShowHelp(); }, kStrCommandLineHelp},
               {"usage error", STDERR_FILENO, [&] { cmd.ShowUsageError(); }, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = plat::U16ToUtf8(LoadLanguageString(c.stringId));
    ASSERT_FALSE(text.empty());
    std::string onTerminal, onPipe;
    {
      Redirected terminal(c.fd, true);
      c.show();
      onTerminal = terminal.Written();
    }
    {
      Redirected pipe(c.fd, false);
      c.show();
      onPipe = pipe.Written();
    }
    // The terminal turns line feeds into CR LF; its first line is enough.
    EXPECT_NE(onTerminal.find(text.substr(0, text.find('\n'))), std::string::npos) << onTerminal;
    EXPECT_EQ(onPipe, "") << "only a terminal gets the text";
  }
  // The box is shown every time, terminal or not.
  EXPECT_EQ(boxes.Shown().size(), 4u);
}

TEST(CmdLine, TableOfCommandLines) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"a.txt", "lR files=1"},
      {"a.txt b.txt", "lR files=2"},
      {"-o a.txt -p", "pR files=1"},
      {"-p a.txt", "E"},  // a bare file after -p, and it is the last argument
      {"-o", "E"},
      {"-sx -sy", "E"},
      {"-sx 800 -sy 600 -t -nosplash", "tN sx=800 sy=600"},
      {"-x -o a.txt", "fxR files=1"},
      {"-x -a -o a.txt", "E"},
      {"-c", "cR"},
      {"-c -o a.txt", "E"},
      {"-k", "E"},
      {"-o a.txt -k -q", "qkR files=1"},
      {"-nothing", "N"},
      {"-help", "E"},
      {"-h -p", "h"},
      {"-h -zz", "Eh"},  // error on a switch: no validation, h stays for start-up
      {"-i 255", "i=255"},
      {"-i abc", ""},
      {"-P", "E"},
      {"-o a.txt -o b.txt -l", "lR files=2"},
      {"-f -t", "E"},
      {"-l", "E"},
      {"-u", "u"},
      {"-r -q", "qr"},
      {"-t -nosplash", "tN"},
      // A line that is not understood does none of what it says (only -h
      // before the fault stays): no removal, installation or reset.
      {"-u -zz", "E"},
      {"-u --help", "E"},
      {"-r -?", "E"},
      {"-i 3 -q --bogus", "E"},
      {"-u -p a.txt b.txt", "E"},
      {"-h -u -zz", "Eh"},
  };
  for (const auto& c : cases) {
    CCmdLine cmd;
    cmd.ParseArguments(Split(c.line));
    EXPECT_EQ(Summary(cmd), c.expected) << "command line: " << c.line;
  }
}

TEST(CmdLine, FilesLandInTheirSlots) {
  CCmdLine cmd;
  cmd.ParseArguments({u"Lectavo", u"-o", u"/home/ł/a b.txt", u"/tmp/c.doc"});
  ASSERT_EQ(cmd.Record().fileCount, 2);
  EXPECT_EQ(cmd.File(0), u"/home/ł/a b.txt");
  EXPECT_EQ(cmd.File(1), u"/tmp/c.doc");
  const auto* bytes = reinterpret_cast<const uint8_t*>(&cmd.Record());
  // Slot 1 begins at 82 + 520, little-endian UTF-16.
  EXPECT_EQ(bytes[82 + 520], '/');
  EXPECT_EQ(bytes[82 + 521], 0);
  EXPECT_EQ(cmd.Record().defaultSwitch, 12);
  EXPECT_EQ(cmd.Record().currentSwitch, 9);
}

TEST(CmdLine, TooManyOrTooLongPathsRejectTheLineWithoutOverflow) {
  std::vector<std::u16string> args{u"Lectavo"};
  for (int i = 0; i < 129; ++i) args.push_back(u"f" + plat::Utf8ToU16(std::to_string(i)));
  CCmdLine many;
  many.ParseArguments(args);
  EXPECT_TRUE(many.Record().error);
  EXPECT_EQ(many.Record().fileCount, 0);

  CCmdLine exact;
  args.resize(129);  // program + 128 files
  exact.ParseArguments(args);
  EXPECT_FALSE(exact.Record().error);
  EXPECT_EQ(exact.Record().fileCount, 128);

  CCmdLine longPath;
  longPath.ParseArguments({u"Lectavo", u"-o", u"/" + std::u16string(259, u'a')});
  EXPECT_TRUE(longPath.Record().error);
  CCmdLine fits;
  fits.ParseArguments({u"Lectavo", u"-o", u"/" + std::u16string(258, u'a')});
  EXPECT_FALSE(fits.Record().error);
  EXPECT_EQ(fits.File(0).size(), 259u);
}

TEST(CmdLine, RelativeFilesAreMadeAbsolute) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  CCmdLine cmd;
  cmd.ParseArguments({u"Lectavo", u"notes.txt", u"/abs/x.doc"});
  EXPECT_EQ(cmd.File(0), plat::Utf8ToU16(cwd) + u"/notes.txt");
  EXPECT_EQ(cmd.File(1), u"/abs/x.doc");
}

TEST(CmdLine, ReceivedRecordsAreCheckedBeforeUse) {
  CCmdLine sender;
  sender.ParseArguments({u"Lectavo", u"-o", u"/a.txt", u"-p"});
  CCmdLine receiver;
  EXPECT_FALSE(receiver.Assign(&sender.Record(), sizeof(CmdLineRecord) - 1));
  EXPECT_EQ(receiver.Record().fileCount, 0);
  ASSERT_TRUE(receiver.Assign(&sender.Record(), sizeof(CmdLineRecord)));
  EXPECT_EQ(receiver.File(0), u"/a.txt");
  EXPECT_TRUE(receiver.Record().p);

  CmdLineRecord hostile = sender.Record();
  hostile.fileCount = 100000;
  for (auto& unit : hostile.files[0]) unit = u'x';  // no terminator
  ASSERT_TRUE(receiver.Assign(&hostile, sizeof hostile));
  EXPECT_EQ(receiver.Record().fileCount, 128) << "a count beyond the slots is clamped to them";
  EXPECT_EQ(std::u16string(receiver.Record().files[0]).size(), 259u);
}

// Names of files that look like switches, passed after "--" as everything
// that starts the reader with names it did not choose passes them: each is
// a file (made absolute from the folder it was given in) and nothing else
// happens. "--" itself is a switch that takes no value.
TEST(HostileCmdLine, EveryArgumentAfterTheEndOfSwitchesIsAFile) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::u16string here = plat::FromNativePath(cwd) + u"/";
  const struct {
    std::vector<std::u16string> args;
    const char* expected;
    std::vector<std::u16string> files;
  } cases[] = {
      {{u"-l", u"--", u"-u"}, "lR files=1", {here + u"-u"}},
      {{u"-l", u"--", u"a.txt", u"-u"}, "lR files=2", {here + u"a.txt", here + u"-u"}},
      {{u"--", u"-r"}, "lR files=1", {here + u"-r"}},
      {{u"-l", u"--", u"--help", u"-h"}, "lR files=2", {here + u"--help", here + u"-h"}},
      {{u"-l", u"--", u"-o", u"-i", u"255"}, "lR files=3", {here + u"-o", here + u"-i", here + u"255"}},
      {{u"-l", u"-x", u"--", u"-sx"}, "flxR files=1", {here + u"-sx"}},
      {{u"-p", u"-q", u"--", u"/tmp/-k"}, "qpR files=1", {u"/tmp/-k"}},
      {{u"-l", u"--", u"--"}, "lR files=1", {here + u"--"}},
      {{u"-l", u"--", u"two\nlines"}, "lR files=1", {here + u"two\nlines"}},
      {{u"-l", u"--", plat::FromNativePath("bad\xff\xfe.txt")},
       "lR files=1",
       {here + plat::FromNativePath("bad\xff\xfe.txt")}},
      // The end of the switches gives no value to a switch that waits for one,
      // and leaves "-l" without files.
      {{u"-o", u"--", u"a.txt"}, "E", {}},
      {{u"-l", u"--"}, "E", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> args{u"Lectavo"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const auto& a : c.args) line += plat::U16ToUtf8(a) + " ";
    CCmdLine cmd;
    cmd.ParseArguments(args);
    EXPECT_EQ(Summary(cmd), c.expected) << "command line: " << line;
    for (size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(cmd.File(int(i)), c.files[i]) << line << i;
  }
  // A name that is not UTF-8 comes back as the bytes it was.
  CCmdLine bytes;
  bytes.ParseArguments({u"Lectavo", u"-l", u"--", plat::FromNativePath("/d/bad\xff.txt")});
  EXPECT_EQ(plat::ToNativePath(bytes.File(0)), "/d/bad\xff.txt");
}
