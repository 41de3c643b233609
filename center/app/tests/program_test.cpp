// KalemoCenter as a program: real processes of the staged program over a
// private registry store, runtime folder and resources folder, and the local
// update service. A second start hands its command line to the first; the
// exit codes; a check asked for on the command line; the end of the process
// when its last token goes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "center/app/framework/files.h"
#include "center/app/framework/locales.h"
#include "center/app/framework/message_loop.h"
#include "center/app/framework/one_instance.h"
#include "center/app/framework/xml_object.h"
#include "center/app/tests/program_fixture.h"
#include "center/app/update/service_replies.h"
#include "center/app/update/tests/update_service.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "platform/text.h"

namespace center {
namespace {

using std::chrono::seconds;
using test::LocalUpdateService;
using test::WaitFor;

TEST_F(CenterProgram, ASecondStartHandsItsCommandLineToTheFirst) {
  plat::Process first = Launch({"--action=run-stealth"}, "first");
  ASSERT_TRUE(WaitFor([&] { return Published(); })) << Errors("first");

  EXPECT_EQ(
      RunToEnd({"--action=show-baloon", "--baloon-text=from the second", "--baloon-icon=warning"}, "second"),
      0);
  EXPECT_TRUE(WaitFor([&] {
    return Errors("first").find("balloon\t3\tKalemo (test)\tfrom the second\n") != std::string::npos;
  })) << Errors("first");
  EXPECT_EQ(Errors("second"), "") << "the second shows nothing itself";

  // Options the first refuses: the sender still succeeds, nothing shows.
  EXPECT_EQ(RunToEnd({"--action=show-baloon", "--baloon-icon=question", "--baloon-text=refused"}, "third"),
            0);
  EXPECT_EQ(first.Wait(std::chrono::milliseconds(300)), std::nullopt) << "still running";

  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
  EXPECT_EQ(Finish(first), 0) << Errors("first");
  EXPECT_EQ(Errors("first").find("\trefused\n"), std::string::npos) << Errors("first");
}

TEST_F(CenterProgram, ExitCodes) {
  const struct Case {
    std::vector<std::string> options;
    int code;
    std::string says = "";  // what standard error says, in part
  } cases[] = {
      {{"--action="}, 254, "--action= has an empty value. (ParameterValueInvalid at argument 1)"},  // -2
      // Its options are invalid: -2, naming the option missing.
      {{"--action=show-baloon"},
       254,
       "--baloon-text is needed by the action show-baloon. (Exception.Runtime.Xml.Object.PropertyNotFound) "
       "The options are listed by KalemoCenter --help."},
      // An option the action does not read: -2, named.
      {{"--action=run-full", "--x=1"},
       254,
       "The command line is refused: --x is not an option of the action run-full. "
       "(Exception.Runtime.Xml.Object.PartialRead) The options are listed by KalemoCenter --help."},
      // Named as typed, said in words, the id after them.
      {{"-u"}, 254, "-u is not an option of the action run-full. (Exception.Runtime.Xml.Object.PartialRead)"},
      {{"--action=check-updates", "/Colour:red"},
       254,
       "/Colour is not an option of the action check-updates. (Exception.Runtime.Xml.Object.PartialRead)"},
      {{"--action=show-baloon", "--baloon-text=x", "--Baloon-Icon=question"},
       254,
       "--Baloon-Icon does not take the value question. (Exception.Runtime.Xml.Object.InvalidBaloonIcon)"},
      {{"--action=quit"}, 0},      // nothing to run
      {{"--action=RUN-FULL"}, 0},  // unknown: nothing to run
      {{"--action=none", "--anything=1"}, 0},
      {{"/RegServer"}, 0},
      {{"-unregserver"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    EXPECT_EQ(RunToEnd(c.options, "run"), c.code) << Errors("run");
    if (!c.says.empty()) {
      EXPECT_NE(Errors("run").find(c.says), std::string::npos) << Errors("run");
    }
    EXPECT_EQ(Errors("run").find("(--"), std::string::npos) << "an option the user did not type";
  }

  // Without its texts the program cannot start.
  std::filesystem::remove(Resources() + "/TranslationDictionary.xml");
  EXPECT_EQ(RunToEnd({"--action=run-stealth"}, "run"), 254) << Errors("run");

  // The instance is taken but no window answers: the protocol fails, -1, said in words.
  auto held = plat::NamedMutex::TryAcquire(std::string(kCenterBaseName) + "-OneInstanceGuardian");
  ASSERT_TRUE(held.mutex) << held.error;
  EXPECT_EQ(RunToEnd({"--action=run-stealth"}, "run"), 255) << Errors("run");
  EXPECT_NE(Errors("run").find("KalemoCenter: the running instance cannot be reached: "), std::string::npos)
      << Errors("run");
  EXPECT_EQ(Errors("run").find("Exception"), std::string::npos) << Errors("run");
}

// A refused option is named as the user typed it and what is wrong with it is said in words, in
// each language the control center offers, with the failure's id after the words.
TEST_F(CenterProgram, ARefusedOptionIsSaidInWordsInEveryLanguage) {
  LocaleRegistry locales;
  TranslationDictionary dictionary;
  const std::string xml = plat::test::ReadFileBytes(CENTER_DICTIONARY);
  const auto root = ParseXml(MemoryView(std::string_view(xml)));
  ASSERT_TRUE(root);
  dictionary.load(root);
  const auto text = [&](const char16_t* phrase, uint16_t langId) {
    return plat::U16ToUtf8(dictionary.translate(phrase, langId));
  };
  std::set<std::string> reasons;
  ASSERT_EQ(registry_.CreateKey(plat::RegRoot::LocalMachine, kFamilyKeyPath), 0u);
  for (const uint16_t langId : {1033, 1045, 1048, 1041}) {
    SCOPED_TRACE(langId);
    WriteLanguage(registry_, langId);
    std::string reason = text(u"CommandLine.NotAnOptionOfTheAction", langId);
    ASSERT_NE(reason.find("%1"), std::string::npos);
    reason.replace(reason.find("%1"), 2, "-u");
    reason.replace(reason.find("%2"), 2, "run-full");
    reasons.insert(reason);
    EXPECT_EQ(RunToEnd({"-u"}, "run"), 254) << Errors("run");
    EXPECT_EQ(Errors("run"), "KalemoCenter: " + text(u"CommandLine.Refused", langId) + ": " + reason +
                                 " (Exception.Runtime.Xml.Object.PartialRead) " +
                                 text(u"CommandLine.SeeHelp", langId) + "\n");
  }
  EXPECT_EQ(reasons.size(), 4u) << "a language without its own words";
}

// The start at logon: the first start writes the default entry (run-silent)
// once; later starts keep what the user chose, a removed entry included, and
// mend only an entry that is not of the program's form.
TEST_F(CenterProgram, TheFirstStartWritesTheStartAtLogonOnce) {
  const std::string entry = AutostartEntryPath();
  ASSERT_FALSE(entry.empty());
  auto execLine = [&]() -> std::string {
    if (!std::filesystem::exists(entry)) return "(none)";
    const std::string text = plat::test::ReadFileBytes(entry);
    const size_t at = text.find("\nExec=");
    if (at == std::string::npos) return "(no Exec line)";
    return text.substr(at + 6, text.find('\n', at + 1) - at - 6);
  };
  const std::string quoted = "\"" + std::string(KALEMO_CENTER) + "\"";
  const std::string silent = quoted + " --action=run-silent";
  const std::string stealth = quoted + " --action=run-stealth";

  ASSERT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(RunToEnd({"--action=none"}, "first"), 0) << Errors("first");
  EXPECT_EQ(execLine(), silent) << "the first start offers the start at logon";

  const struct Case {
    const char* what;
    std::optional<std::string> before;  // nullopt: no entry
    std::string after;
  } cases[] = {
      {"removed by the user", std::nullopt, "(none)"},
      {"switched to the background start", "[Desktop Entry]\nType=Application\nExec=" + stealth + "\n",
       stealth},
      {"a broken entry", "[Desktop Entry]\nName=broken\n", silent},
      {"another program's", "[Desktop Entry]\nExec=\"/usr/bin/other\" --action=run-silent\n", silent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(entry);
    if (c.before) plat::test::WriteFileBytes(entry, *c.before);
    EXPECT_EQ(RunToEnd({"--action=none"}, "later"), 0) << Errors("later");
    EXPECT_EQ(execLine(), c.after);
  }
}

// A check asked for on the command line: the request carries the installed
// products and the user agent, and the outcome shows as a balloon; the
// program then stays in the background until told to quit.
TEST_F(CenterProgram, ACheckAskedForOnTheCommandLine) {
  ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, u"Software\\Kalemo\\Kalemo Reader", u"Version",
                                u"1.4.2"),
            0u);
  const struct Case {
    const char* what;
    std::string reply;
    std::string balloon;
  } cases[] = {
      {"no updates", test::UpdateReply(""), "balloon\t2\tUp to date\tNothing new\n"},
      {"an error document", "<error errno=\"7\" errmessage=\"Service &lt;b&gt;closed&lt;/b&gt;\"/>",
       "balloon\t4\tKalemo (test)\tService <b>closed</b>\n"},
      {"a broken reply", "<update", "balloon\t3\tKalemo (test)\tCheck failed\n"},
      {"an error document without a message", "<error errno=\"7\" errmessage=\"\"/>",
       "balloon\t4\tKalemo (test)\tCheck failed\n"},
      {"an error document of a megabyte",
       "<error errno=\"7\" errmessage=\"" + std::string(1 << 20, 'x') + "\"/>",
       "balloon\t4\tKalemo (test)\t" + std::string(kMaxServiceMessageChars, 'x') + "\xE2\x80\xA6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.setScenario("{\"updates\": [" + test::Json(c.reply) + "]}");
    plat::Process center = Launch({"--action=check-updates"}, "check");
    EXPECT_TRUE(WaitFor([&] { return Errors("check").find(c.balloon) != std::string::npos; }))
        << Errors("check");
    EXPECT_EQ(center.Wait(std::chrono::milliseconds(200)), std::nullopt) << "kept in the background";
    EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
    EXPECT_EQ(Finish(center), 0);
  }
  const auto requests = service_.requests("GET", "/service/update");
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].path,
            "/service/update?lang=en&protocol=1.0&PROD-KALEMO_CENTER=1.0.5&PROD-KALEMO_READER=1.4.2&AU=0");
  EXPECT_EQ(requests[0].agent.rfind("KalemoCenter/1.0.5.0/Kalemo/(", 0), 0u) << requests[0].agent;
}

TEST_F(CenterProgram, ABalloonAloneKeepsItRunningUntilTheBalloonGoes) {
  const auto started = std::chrono::steady_clock::now();
  plat::Process center = Launch({"--action=show-baloon", "--baloon-text=bye"}, "balloon");
  EXPECT_EQ(Finish(center), 0) << Errors("balloon");
  EXPECT_GE(std::chrono::steady_clock::now() - started, seconds(15)) << "the balloon's time on screen";
  EXPECT_NE(Errors("balloon").find("balloon\t1\tKalemo (test)\tbye\n"), std::string::npos);
}

// A check whose service has gone silent is under way when a later start
// tells the program to quit: the program ends at once, well before the
// silence would end the check, with 0 and without a report of the
// sanitizers (the check's thread is ended before the process is).
TEST_F(CenterProgram, QuitsDuringACheckWhoseServiceWentSilent) {
  service_.setScenario("{\"updates\": [{\"body\": " + test::Json(test::UpdateReply("")) +
                       ", \"stall\": 40}]}");
  plat::Process center = Launch({"--action=check-updates"}, "silent");
  // The service has the check's request and stays silent: the check's transfer waits for its reply.
  ASSERT_TRUE(WaitFor([&] { return !service_.requests("GET", "/service/update").empty(); }))
      << Errors("silent");
  EXPECT_EQ(center.Wait(std::chrono::milliseconds(0)), std::nullopt) << Errors("silent");

  // The program runs on after a check, failed or not: its end is the quit's.
  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0) << Errors("quit");
  EXPECT_EQ(Finish(center), 0) << Errors("silent");
  for (const char* report : {"Sanitizer", "runtime error"})
    EXPECT_EQ(Errors("silent").find(report), std::string::npos) << Errors("silent");
}

// A service that answers with a reply without end: the check fails soon with what it kept well
// within its bound, and the program runs on until it is told to quit. The program runs under a
// memory limit, the service stops on its side after a few hundred MiB.
class HostileCenterProgram : public CenterProgram {};

// The first instance takes longer to start than a second start used to wait for it (about a
// second): the second waits while the first holds the volatile state, and hands its command line
// over once the first runs (it used to end with -1 and the exception's name).
TEST_F(HostileCenterProgram, ASecondStartWhileTheFirstIsStillStartingWaitsAndHandsOver) {
  // The test is the first instance, still starting: it holds both mutexes and has its window.
  MessageLoop loop;
  OneInstanceGuardian guardian(kCenterBaseName);
  guardian.acquireVolatileState();
  ASSERT_TRUE(guardian.tryAcquireInstance());
  ApplicationTargetWindow window;
  window.create(kCenterBaseName);
  std::vector<std::u16string> received;
  window.connectCommandLineHandler(kCenterCommandLine,
                                   [&](const std::u16string& text) { received.push_back(text); });

  plat::Process second = Launch({"--action=show-baloon", "--baloon-text=while starting"}, "second");
  // Three times as long as the second used to wait.
  EXPECT_EQ(second.Wait(std::chrono::milliseconds(3000)), std::nullopt)
      << "gave up while the first was starting: " << Errors("second");
  guardian.releaseVolatileState();  // started: it runs its loop now
  std::optional<int> code;
  std::thread waiter([&] {
    code = Finish(second);
    loop.invoke([] { plat::PostQuitMessage(0); });
  });
  loop.run();
  waiter.join();
  EXPECT_EQ(code, 0) << Errors("second");
  ASSERT_EQ(received.size(), 1u) << Errors("second");
  EXPECT_NE(received[0].find(u"--baloon-text=while starting"), std::u16string::npos);
  EXPECT_EQ(Errors("second"), "");
}

// The peak of the program's resident memory in MiB; -1 when it cannot be read.
long PeakMemoryMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10) / 1024;
  return -1;
}

TEST_F(HostileCenterProgram, AnEndlessReplyFailsTheCheckAndTheCenterRunsOn) {
  service_.setScenario("{\"updates\": [{\"endless\": true}]}");
  plat::Process center = Launch({"--action=check-updates"}, "endless");
  EXPECT_TRUE(WaitFor([&] {
    return Errors("endless").find("balloon\t3\tKalemo (test)\tCheck failed\n") != std::string::npos;
  })) << Errors("endless");
  // Failed by the bound of a reply in memory, not by the end of what the service sends.
  EXPECT_NE(Errors("endless").find("the reply is larger than any reply may be"), std::string::npos);
  EXPECT_EQ(center.Wait(std::chrono::milliseconds(200)), std::nullopt) << "runs on" << Errors("endless");
  const long peak = PeakMemoryMiB(center.pid());
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 300) << "MiB at its peak";
  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0);
  EXPECT_EQ(Finish(center), 0) << Errors("endless");
}

// The program's folder is bytes: from a folder whose name is no UTF-8 it finds its texts beside
// it and starts.
TEST_F(HostileCenterProgram, AProgramFolderWhoseNameIsNoUtf8StillHoldsItsTexts) {
  const std::string folder = scratch_ / "Kalemo caf\xe9 \xff\xfe";
  ASSERT_TRUE(std::filesystem::create_directories(folder + "/Resources"));
  std::filesystem::copy_file(KALEMO_CENTER, folder + "/KalemoCenter");
  std::filesystem::copy_file(Resources() + "/TranslationDictionary.xml",
                             folder + "/Resources/TranslationDictionary.xml");
  program_ = folder + "/KalemoCenter";
  // Its libraries stay where they were built; its texts are only those beside it.
  environment_ = {{"LECTAVO_CENTER_RESOURCES", ""},
                  {"LD_LIBRARY_PATH", std::filesystem::path(KALEMO_CENTER).parent_path().string()}};
  plat::Process center = Launch({"--action=show-baloon", "--baloon-text=beside"}, "moved");
  EXPECT_TRUE(WaitFor([&] {
    return Errors("moved").find("balloon\t1\tKalemo (test)\tbeside\n") != std::string::npos;
  })) << Errors("moved");
  EXPECT_EQ(RunToEnd({"--action=quit"}, "quit"), 0) << Errors("quit");
  EXPECT_EQ(Finish(center), 0) << Errors("moved");
}

}  // namespace
}  // namespace center
