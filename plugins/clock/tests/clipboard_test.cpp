// Copied texts that name a time of day, turned into tasks: which texts are
// proposed and how, what the automatic mode adds, and the word limit.
#include <gtest/gtest.h>

#include "clock_test_support.h"
#include "plugins/clock/clipboard_monitor.h"
#include "plugins/clock/task_list.h"

using namespace chronotal;
using clocktest::At;
using clocktest::Show;
using clocktest::U8;

namespace {

// Drives a ClipboardMonitor by hand, with recording callbacks in place of the dialog and of the
// stored setting. A test copies a text through Copy, the monitor either calls askUser or adds a
// task itself, and the outcome is read from asked_ or, through Tasks, from the CTaskList
// singleton. That singleton outlives a fixture, so the destructor destroys it and no tasks pass to
// the next test. The clock stands at 08:00 on 2026-03-12, which fixes the day of tasks made
// without a dialog.
class ClipboardTest : public ::testing::Test {
 protected:
  ClipboardTest() : clock_(At(2026, 3, 12, 8, 0, 0)), monitor_(nullptr, 1033) {
    CTaskList::Instance().SetPath("");
    monitor_.askUser = [this](const ClipboardProposal& p) {
      asked_.push_back(p);
      return answer_;
    };
    monitor_.setMode = [this](int mode) { storedMode_ = mode; };
    // Joining the chain swallows the text already on the clipboard.
    const std::u16string none = u"";
    monitor_.OnDrawClipboard(&none);
    monitor_.OnClipboardChanged();
  }
  ~ClipboardTest() override { CTaskList::DestroyInstance(); }

  // The user copies `text`; true when the monitor analysed it.
  void Copy(const std::u16string& text) {
    if (monitor_.OnDrawClipboard(&text)) monitor_.OnClipboardChanged();
  }
  std::vector<std::pair<std::string, std::string>> Tasks() {
    std::vector<std::pair<std::string, std::string>> out;
    // A missing category gives an empty list, so a test can ask for the tasks before one was ever
    // made.
    if (TaskCategory* c = CTaskList::Instance().FindCategory(u"From clipboard"))
      for (const auto& t : c->datedTasks()) out.emplace_back(U8(t->text), Show(t->time));
    return out;
  }

  // Must stay ahead of clock_: members are built in this order, and the At call that sets the
  // clock already needs the time zone.
  clocktest::ScopedZone zone_;
  clocktest::FixedClock clock_;
  ClipboardMonitor monitor_;
  std::vector<ClipboardProposal> asked_;
  ClipboardAnswer answer_;
  int storedMode_ = 0;
};

TEST_F(ClipboardTest, ProposalsOfTheAskingMode) {
  struct Case {
    const char16_t* text;
    std::vector<std::string> proposals;
    int selected;
    int minutes;
  };
  // The first time in the text counts, in minutes after midnight: 9:30 is 9 * 60 + 30 = 570. A
  // time in the middle yields four texts: the whole, the whole without the time (both blanks
  // stay), the part before and the part after. 25:10 is still proposed, as 25 * 60 + 10 = 1510.
  const Case cases[] = {
      {u"Call John at 9:30 about the report",
       {"Call John at 9:30 about the report", "Call John at  about the report", "Call John at ",
        "about the report"},
       4,
       570},
      {u"Meeting 9:30", {"Meeting 9:30", "Meeting"}, 1, 570},
      {u"9:30 Dentist", {"9:30 Dentist", "Dentist"}, 1, 570},
      {u"  Lunch\tat 12:15\r\n", {"Lunch at 12:15", "Lunch at"}, 1, 735},
      {u"Meeting 9:30-10:30", {"Meeting 9:30", "Meeting"}, 1, 570},
      {u"12:30 1:45 call", {"12:30 1:45 call", "1:45 call"}, 1, 750},
      {u"Train 25:10 to Gdańsk!",
       {"Train 25:10 to Gdańsk!", "Train  to Gdańsk!", "Train ", "to Gdańsk!"},
       4,
       1510},
  };
  for (const Case& c : cases) {
    asked_.clear();
    Copy(c.text);
    ASSERT_EQ(1u, asked_.size()) << U8(c.text);
    std::vector<std::string> proposals;
    for (const auto& p : asked_[0].proposals) proposals.push_back(U8(p));
    EXPECT_EQ(c.proposals, proposals) << U8(c.text);
    EXPECT_EQ(c.selected, asked_[0].selected) << U8(c.text);
    EXPECT_EQ(c.minutes, asked_[0].minutesOfDay) << U8(c.text);
  }
  EXPECT_TRUE(Tasks().empty()) << "every proposal was cancelled";
}

TEST_F(ClipboardTest, TextsThatProposeNothing) {
  const char16_t* texts[] = {
      u"Note: meeting at 9:30", u"9:30", u"9:30 !", u"no time here", u"ratio 1:2", u"", u"(9:30)"};
  for (const char16_t* text : texts) {
    asked_.clear();
    Copy(text);
    EXPECT_TRUE(asked_.empty()) << U8(text);
  }
}

TEST_F(ClipboardTest, WordLimit) {
  // "at 9:30" is already two words, so the loop adds n - 2 more. The three texts below hold 20, 21
  // and 21 blanks, and only the first is within the limit.
  auto words = [](int n, bool leadingBlank) {
    std::u16string s = leadingBlank ? u" at 9:30" : u"at 9:30";
    for (int i = 2; i < n; ++i) s += u" w";
    return s;
  };
  Copy(words(21, false));
  EXPECT_EQ(1u, asked_.size()) << "21 words are analysed with the limit of 20";
  Copy(words(22, false));
  EXPECT_EQ(1u, asked_.size()) << "22 are not";
  Copy(words(21, true));
  EXPECT_EQ(1u, asked_.size()) << "a leading blank counts as one more word";
  EXPECT_EQ(2, CountWords(u"a\fb c ")) << "only blanks, tabs and line ends end words";
}

TEST_F(ClipboardTest, AnswerOfTheDialogMakesTheTask) {
  // The day comes from the third field and the time of day from the minutes: 845 is 14:05, and the
  // 17:45 is dropped.
  answer_ = {true, 14 * 60 + 5, At(2026, 3, 14, 17, 45), true, u"Dentist"};
  Copy(u"Dentist 9:30");
  ASSERT_EQ((std::vector<std::pair<std::string, std::string>>{{"Dentist", "2026-03-14 14:05:00"}}), Tasks());
  EXPECT_EQ(2, monitor_.mode) << "the automatic choice switches the monitor";
  EXPECT_EQ(2, storedMode_) << "and is stored at once";
  answer_ = {true, 25 * 60, At(2026, 3, 14), false, u"too late"};
  // The answer above switched to the automatic mode, which would not ask.
  monitor_.mode = 1;
  Copy(u"Dentist 9:31");
  EXPECT_EQ(1u, Tasks().size()) << "a time past 23:59 makes no task";
  EXPECT_FALSE(monitor_.analysing()) << "and the monitor goes on";
  monitor_.proposalOpen = [] { return true; };
  asked_.clear();
  Copy(u"Dentist 9:32");
  EXPECT_TRUE(asked_.empty()) << "no second dialog while one is open";
}

TEST_F(ClipboardTest, AutomaticModeAddsOncePerTextAndTime) {
  monitor_.mode = 2;
  Copy(u"Meeting at 9:30");
  Copy(u"9:30 Dentist");
  Copy(u"Lunch 25:10");
  // A picture: no text; the last text is analysed again and not added twice.
  monitor_.OnDrawClipboard(nullptr);
  monitor_.OnClipboardChanged();
  // Without a dialog a time at the end stays in the task's text, a leading one is cut off, and
  // 25:10 makes no task.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"Meeting at 9:30", "2026-03-12 09:30:00"},
                                                              {"Dentist", "2026-03-12 09:30:00"}}),
            Tasks());
  EXPECT_TRUE(asked_.empty());
}

TEST_F(ClipboardTest, UserCategoryIsCreatedWhenMissing) {
  monitor_.mode = 2;
  monitor_.useUserCategory = true;
  monitor_.userCategory = u"Inbox";
  Copy(u"Pay rent 18:00");
  TaskCategory* inbox = CTaskList::Instance().FindCategory(u"Inbox");
  ASSERT_TRUE(inbox);
  ASSERT_EQ(1u, inbox->datedTasks().size());
  EXPECT_EQ(u"Pay rent 18:00", inbox->datedTasks()[0]->text);
  EXPECT_EQ(kNoRepeat, inbox->datedTasks()[0]->rule.freq);
}

}  // namespace
