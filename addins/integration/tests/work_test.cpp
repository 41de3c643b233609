// The integration tool's order of work through a recording back end, and the
// language pack it accepts.
#include "addins/integration/work.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lectavo_version.h"
#include "platform/testing/scratch.h"

namespace integr {
namespace {

// A back end that records the steps asked of it; the targets named in
// `failing` report a failed step.
class RecordingTargets : public ITargets {
 public:
  // One entry for each call, in the order of the calls, with installs and uninstalls in the same
  // list so that their order against each other can be checked.
  std::vector<std::string> steps;
  std::vector<Target> failing;
  bool Install(Target t, const std::vector<std::string>& e) override { return Record("+", t, e); }
  bool Uninstall(Target t, const std::vector<std::string>& e) override { return Record("-", t, e); }

 private:
  // Notes the step before deciding its outcome, so a failing step is listed too. Uninstalling
  // target 0 with the extension txt gives "-0 txt"; without extensions only the sign and the
  // number remain.
  bool Record(const char* how, Target t, const std::vector<std::string>& e) {
    std::string step = how + std::to_string(int(t));
    for (const std::string& x : e) step += " " + x;
    steps.push_back(step);
    return std::find(failing.begin(), failing.end(), t) == failing.end();
  }
};

TEST(IntegrationWork, EachTargetIsRemovedBeforeItIsInstalledInTheToolsOrder) {
  // The switches after -i fill the install list and those after -u the uninstall list. They are
  // given out of order on purpose: -w comes first but its target, 7, is handled last.
  const CommandLine line = ParseOptions(
      {"LecIntegr", "-i", "-w", "-s", "-e", "-l", "doc;pdf", "-u", "-s", "-l", "txt", "-k", "-e"});
  // RunWork does not look at the parse result itself, so it is checked before the line is used.
  ASSERT_EQ(line.result, CommandLine::Work);
  RecordingTargets targets;
  EXPECT_EQ(RunWork(line, targets), kExitDone);
  // Shell verbs (0), Internet Explorer (1), SendTo (4), Outlook (6), Word (7).
  EXPECT_EQ(targets.steps,
            (std::vector<std::string>{"-0 txt", "+0 doc pdf", "-1", "+1", "-4", "+4", "-6", "+7"}));
}

// One failed target among three is enough for kExitStepFailed, yet all three steps must be in the
// list.
TEST(IntegrationWork, AFailedStepIsReportedAndTheNextStepsStillRun) {
  const CommandLine line = ParseOptions({"LecIntegr", "-i", "-f", "-t", "-s"});
  RecordingTargets targets;
  targets.failing = {kFirefox};
  EXPECT_EQ(RunWork(line, targets), kExitStepFailed);
  EXPECT_EQ(targets.steps, (std::vector<std::string>{"+2", "+3", "+4"}));
}

class ToolLanguage : public testing::Test {
 protected:
  // Only the version and the two verbs vary; the rest of the manifest is fixed. It may be called
  // again for the same name, as the loop over versions does: create_directories accepts a folder
  // that exists.
  void WritePack(const std::string& name, const std::string& version, bool withVerbs = true) {
    std::filesystem::create_directories(root_ / ("lang/" + name));
    plat::test::WriteFileBytes(root_ / ("lang/" + name + "/pack.xml"),
                               "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<pack version=\"" + version +
                                   "\" language=\"1045\" codepage=\"1250\" name=\"Polski\" code=\"pl\" "
                                   "help=\"help/x.html\" />\n");
    // 425 is read back as the open verb and 424 as the convert verb. Without verbs the file still
    // exists but has neither number.
    plat::test::WriteFileBytes(root_ / ("lang/" + name + "/strings.tsv"),
                               withVerbs ? "424\tZamień na mowę\n425\tOtwórz\n" : "1\tx\n");
  }
  // The last value, the program's path, plays no part in LoadToolTexts, so it need not exist.
  Installation Install(const std::string& language) const {
    return {language, root_.path() + "/", "/r/Lectavo"};
  }
  plat::test::ScratchFolder root_;
};

TEST_F(ToolLanguage, OnlyAPackOfTheToolsOwnVersionIsAccepted) {
  const struct {
    const char* version;
    bool accepted;
  } cases[] = {
      {"1.5.1.0", true}, {"2.5.1.0", false}, {"1.6.1.0", false}, {"1.5.2.0", false}, {"1.5.1.7", false}};
  for (const auto& c : cases) {
    WritePack("polish", c.version);
    std::string error;
    const auto texts = LoadToolTexts(Install("polish"), {1, 5, 1, 0}, &error);
    EXPECT_EQ(texts.has_value(), c.accepted) << c.version << ": " << error;
    if (texts) {
      EXPECT_EQ(texts->openVerb, u"Otwórz");
      EXPECT_EQ(texts->convertVerb, u"Zamień na mowę");
    } else {
      // The refusal has to name the pack's version, so the reason can be told from a missing pack.
      EXPECT_NE(error.find(c.version), std::string::npos) << error;
    }
  }
}

TEST_F(ToolLanguage, NoLanguageNoPackOrNoTextsIsRefusedWithAReason) {
  // Both packs have the tool's version, so the refusals below cannot come from the version check.
  WritePack("english", "1.5.1.0", false);
  WritePack("polish", "1.5.1.0", false);
  // Nothing recorded, a pack that was not written, a path with slashes although it leads to an
  // existing folder, and a pack without the two verbs.
  for (const char* language : {"", "romanian", "../lang/polish", "english"}) {
    std::string error;
    EXPECT_FALSE(LoadToolTexts(Install(language), {1, 5, 1, 0}, &error)) << language;
    EXPECT_FALSE(error.empty()) << language;
  }
  Installation noRoot = Install("polish");
  // The language alone is not enough: an empty root is refused before any path is built from it.
  noRoot.rootPath.clear();
  EXPECT_FALSE(LoadToolTexts(noRoot, {1, 5, 1, 0}, nullptr));
}

// The packs the build stages carry the texts, in the program's version.
TEST(ToolLanguageStaged, EveryStagedPackNamesBothFileActions) {
  for (const char* language : {"english", "polish", "romanian"}) {
    std::string error;
    const auto texts = LoadToolTexts(
        {language, LECTAVO_STAGE "/", ""},
        {LECTAVO_VERSION_MAJOR, LECTAVO_VERSION_MINOR, LECTAVO_VERSION_PATCH, LECTAVO_VERSION_TWEAK}, &error);
    ASSERT_TRUE(texts) << language << ": " << error;
    // Empty texts are refused by the load already; this finds a pack that gives both actions the
    // same text.
    EXPECT_NE(texts->openVerb, texts->convertVerb) << language;
  }
}

}  // namespace
}  // namespace integr
