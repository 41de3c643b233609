#include "reader/windows/integration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

using plat::test::ReadFileBytes;
using plat::test::ScopedEnv;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

// Installs a recording integration tool under the program folder.
void InstallRecordingTool(const ScratchFolder& program, const std::string& name, int exitCode) {
  plat::MakeDirs(program / "integr");
  const std::string path = program / ("integr/" + name);
  WriteFileBytes(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> \"" + program / "calls.txt" + "\"\nexit " +
                           std::to_string(exitCode) + "\n");
  chmod(path.c_str(), 0755);
}

}  // namespace

TEST(Integration, ArgumentsNameTheTargetsToAddAndToRemove) {
  CIntegr add(MakeIntegrationRequest(false, 0xFF));
  EXPECT_EQ(add.Arguments(u"doc;odt"),
            (std::vector<std::string>{"-i", "-w", "-k", "-o", "-f", "-t", "-e", "-l", "doc;odt", "-s"}));
  CIntegr remove(MakeIntegrationRequest(true, 0xFF));  // u wins over i
  EXPECT_EQ(remove.Arguments(u""),
            (std::vector<std::string>{"-u", "-w", "-k", "-o", "-f", "-t", "-e", "-l", "", "-s"}));
  CIntegr mixed;
  mixed.Request().targets[kIntegrFirefox] = 1;
  mixed.Request().targets[kIntegrSendTo] = 0;
  EXPECT_EQ(mixed.Arguments(u""), (std::vector<std::string>{"-i", "-f", "-u", "-s"}));
  EXPECT_TRUE(CIntegr().Arguments(u"").empty());
}

TEST(Integration, RunsTheUserCopyThenTheMachineCopy) {
  ScratchFolder program;
  InstallRecordingTool(program, "LecIntegrUser", 0);
  InstallRecordingTool(program, "LecIntegr", 0);
  CIntegr add(MakeIntegrationRequest(false, 1 << kIntegrShellMenu));
  int code = 0;
  std::u16string caption, text;
  ASSERT_TRUE(add.Apply(program.path(), u"rtf;doc", &code, &caption, &text)) << plat::U16ToUtf8(text);
  EXPECT_EQ(ReadFileBytes(program / "calls.txt"), program / "integr/LecIntegrUser\n-i\n-l\nrtf;doc\n" +
                                                      program / "integr/LecIntegr\n-i\n-l\nrtf;doc\n");
}

TEST(Integration, AMissingOrFailingToolIsReportedNotTakenForSuccess) {
  ScratchFolder program;
  CIntegr add(MakeIntegrationRequest(false, 1));
  int code = 0;
  std::u16string caption, text;
  EXPECT_FALSE(add.Apply(program.path(), u"", &code, &caption, &text));
  EXPECT_NE(plat::U16ToUtf8(text).find("not installed"), std::string::npos);
  EXPECT_FALSE(caption.empty());
  InstallRecordingTool(program, "LecIntegrUser", 3);
  InstallRecordingTool(program, "LecIntegr", 0);
  EXPECT_FALSE(add.Apply(program.path(), u"", &code, &caption, &text));
  EXPECT_NE(plat::U16ToUtf8(text).find("code 3"), std::string::npos);
}

TEST(Autostart, WritesAndRemovesTheDesktopEntry) {
  ScratchFolder config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path());
  ASSERT_TRUE(SetAutostart(true));
  const std::string entry = ReadFileBytes(AutostartFilePath());
  EXPECT_EQ(AutostartFilePath(), config / "autostart/Lectavo.desktop");
  EXPECT_NE(entry.find("Exec=\"" + plat::ProgramPath() + "\" -t -nosplash\n"), std::string::npos) << entry;
  EXPECT_TRUE(SetAutostart(false));
  struct stat st;
  EXPECT_NE(stat(AutostartFilePath().c_str(), &st), 0);
  EXPECT_TRUE(SetAutostart(false));  // nothing to remove is no failure
}
