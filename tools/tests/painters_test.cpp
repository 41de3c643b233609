// The build's own Qt programs, the picture painters, as the build runs them:
// each in a run-time folder of the build's, so that where the build's
// environment names none (a container, a job started without a login session)
// they neither warn about it nor make one in the temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/process.h"
#include "platform/testing/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPainters[] = {"skin_pictures", "window_pictures", "chronotal_pictures",
                                     "center_pictures"};

// The part of the build's command that runs `painter` ("cmake -E env ...
// bin/PAINTER OUTPUT"), as ninja lists the build's commands.
std::string PainterCommand(const std::string& commands, const std::string& painter) {
  const std::string program = std::string(LECTAVO_BUILD_DIR) + "/bin/" + painter + " ";
  for (size_t start = 0, end; start < commands.size(); start = end + 1) {
    end = std::min(commands.find('\n', start), commands.size());
    const std::string line = commands.substr(start, end - start);
    const size_t at = line.find(program);
    if (at == std::string::npos) continue;
    const size_t from = line.rfind(" && ", at);
    const size_t to = line.find(" && ", at);
    return line.substr(
        from == std::string::npos ? 0 : from + 4,
        (to == std::string::npos ? line.size() : to) - (from == std::string::npos ? 0 : from + 4));
  }
  return "";
}

TEST(BuildPainters, RunInARuntimeFolderOfTheBuildsAndSayNothing) {
  int code = -1;
  const std::string commands =
      plat::test::CaptureOutput("ninja -C '" LECTAVO_BUILD_DIR "' -t commands 2>/dev/null", &code);
  ASSERT_EQ(code, 0);
  const std::string runtime = std::string(LECTAVO_BUILD_DIR) + "/runtime";
  for (const char* painter : kPainters) {
    SCOPED_TRACE(painter);
    const std::string command = PainterCommand(commands, painter);
    ASSERT_NE(command, "") << "the build runs it";
    EXPECT_NE(command.find(" XDG_RUNTIME_DIR=" + runtime + " "), std::string::npos) << command;
    // Run as the build runs it, from an environment that names no run-time
    // folder, into a folder of the test's: what it drew is not the point.
    plat::test::ScratchFolder scratch;
    fs::create_directories(scratch / "tmp");
    const std::string into = command.substr(0, command.rfind(' ')) + " '" + scratch / "out" + "'";
    const std::string said =
        plat::test::CaptureOutput("cd '" + scratch.path() + "' && env -u XDG_RUNTIME_DIR TMPDIR='" +
                                      scratch / "tmp" + "' " + into + " 2>&1",
                                  &code);
    EXPECT_EQ(code, 0) << said;
    EXPECT_EQ(said, "") << into;
    EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << "no run-time folder made in the temporary folder";
    EXPECT_TRUE(fs::exists(scratch / "out")) << "it drew";
  }
}

}  // namespace
