// The user dictionary: its file format, editing and the rewriting of a text
// with its word marks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "voice/v_dict.h"
#include "voice/v_steps.h"

namespace {

// Runs the dictionary's C functions on a rule list that is set up afresh for each test and freed
// after it. Load() writes a text to a scratch file and reads it in as rules, Rules() copies the
// list out for comparison, and Apply() rewrites a text while tracking word marks. Patterns are
// regular expressions matched without regard to case, and texts are single-byte strings. A mark
// pairs an offset in the source text, which stays put, with the current offset, which follows the
// rewriting.
class DictTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(vd_init(&list_), 0); }
  void TearDown() override { vd_free(&list_); }

  std::vector<std::pair<std::string, std::string>> Rules() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < list_.count; ++i)
      out.emplace_back(list_.rules[i]->pattern, list_.rules[i]->replacement);
    return out;
  }
  // Loads `content` as a file; returns the result and what went to stderr.
  int Load(const std::string& content, std::string* err = nullptr) {
    std::string path = dir_ / "dict.txt";
    plat::test::WriteFileBytes(path, content);
    testing::internal::CaptureStderr();
    int result = vd_load(&list_, path.c_str());
    // Fetched even when the caller wants no messages: this call ends the capture, and gtest allows
    // only one at a time.
    std::string captured = testing::internal::GetCapturedStderr();
    if (err) *err = captured;
    return result;
  }
  // Applies the rules to `text` with marks at the given current offsets.
  std::string Apply(const std::string& text, std::vector<int>* currents = nullptr) {
    std::vector<v_text_mark> marks;
    if (currents)
      for (int c : *currents) marks.push_back({c, c});
    // The end mark is added without marks too, so vd_apply always gets an array it can stop in.
    marks.push_back({-1, -1});
    // The copy is handed over to vd_apply; only the string it returns is freed here.
    char* out = vd_apply(&list_, strdup(text.c_str()), marks.data());
    std::string result = out;
    free(out);
    if (currents) {
      // Runs over the caller's offsets and so leaves out the end mark.
      for (size_t i = 0; i < currents->size(); ++i) {
        EXPECT_EQ(marks[i].source, (*currents)[i]) << "source offsets never move";
        (*currents)[i] = marks[i].current;
      }
    }
    return result;
  }

  vd_list list_{};
  plat::test::ScratchFolder dir_;
};

TEST_F(DictTest, TheFiveLineForms) {
  std::string err;
  int lines = Load(
      "# a comment\n"
      "  \t# indented comment\n"
      " \t \n"
      "\"quoted pattern\" \"quoted replacement\"\n"
      "\"two words\" bare\n"
      "bare \"\"\n"
      "\tbare2   rep2\t\n"
      "\"alone on its line\"\n"
      "one two three\n",
      &err);
  EXPECT_EQ(lines, 4);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"quoted pattern", "quoted replacement"}, {"two words", "bare"}, {"bare", ""}, {"bare2", "rep2"}};
  EXPECT_EQ(Rules(), expected);
  EXPECT_EQ(err,
            "voice: tts_dict_load: incorrect line format at 8\n"
            "voice: tts_dict_load: incorrect line format at 9\n");
}

TEST_F(DictTest, LineEndsOfEveryKindAndLineNumbers) {
  std::string err;
  // A lone CR ends a line as well, so the lines are "a b", "c d", "e f", the empty one and "bad",
  // which makes the bad line number 5.
  EXPECT_EQ(Load("a b\r\nc d\re f\n\nbad\r\n", &err), 3);
  EXPECT_EQ(Rules().size(), 3u);
  // CR LF ends one line; the empty line still counts as a line.
  EXPECT_EQ(err, "voice: tts_dict_load: incorrect line format at 5\n");
}

TEST_F(DictTest, EscapedQuotesInFields) {
  // Only a backslash before a quote is taken out. In the second line the two backslashes form a
  // pair, so the quote after them closes the field, and both stay in the pattern.
  EXPECT_EQ(Load("\"say \\\"hi\\\"\" x\n"
                 "\"back\\\\\" y\n"
                 "plain\\\"q z\n"),
            3);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"say \"hi\"", "x"}, {"back\\\\", "y"}, {"plain\"q", "z"}};
  EXPECT_EQ(Rules(), expected);
}

TEST_F(DictTest, BadPatternLineCountsButAddsNoRule) {
  std::string err;
  // The result counts well-formed lines, not rules: "(open" splits into two fields but does not
  // compile, so 2 comes back with one rule in the list.
  EXPECT_EQ(Load("(open x\nok y\n", &err), 2);
  EXPECT_EQ(Rules().size(), 1u);
  EXPECT_EQ(err, "");
  EXPECT_EQ(vd_load(&list_, (dir_ / "missing").c_str()), -1);
}

TEST_F(DictTest, DashReadsStandardInput) {
  std::string path = dir_ / "stdin.txt";
  plat::test::WriteFileBytes(path, "from stdin\n");
  int saved = dup(0);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 0), 0);
  close(fd);
  // An end-of-file flag left on stdin from earlier reading would stop the load before it saw the
  // new descriptor.
  clearerr(stdin);
  int result = vd_load(&list_, "-");
  // Standard input is put back before the result is checked, so a failing check cannot leave it
  // redirected for later tests.
  dup2(saved, 0);
  close(saved);
  clearerr(stdin);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(list_.count, 1);
  EXPECT_STREQ(list_.rules[0]->pattern, "from");
}

TEST_F(DictTest, SaveAndLoadRoundTrip) {
  // Each pair holds something that a plain "pattern replacement" line would lose: blanks, a tab,
  // quotes, an empty field, a leading # that would read back as a comment, backslashes, and bytes
  // that are not valid UTF-8.
  std::vector<std::pair<std::string, std::string>> rules = {
      {"plain", "rule"},    {"with blank", "and tab\there"}, {"quote\"inside", "\"quoted\" reply"},
      {"empty", ""},        {"#hash", "# not a comment"},    {"[[:alpha:]]+ \\.", "\\1 & \\\\"},
      {"\xB1\xA1", "\xEA"},
  };
  for (const auto& r : rules)
    ASSERT_GT(vd_insert(&list_, r.first.c_str(), r.second.c_str(), -1), 0) << r.first;
  std::string path = dir_ / "saved.txt";
  ASSERT_EQ(vd_save(&list_, path.c_str()), 1);
  // A second list, so that rules still held by the first cannot make the comparison pass.
  vd_list loaded{};
  ASSERT_EQ(vd_init(&loaded), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(vd_load(&loaded, path.c_str()), static_cast<int>(rules.size()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(loaded.count, static_cast<int>(rules.size()));
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(loaded.rules[i]->pattern, rules[i].first);
    EXPECT_EQ(loaded.rules[i]->replacement, rules[i].second);
  }
  vd_free(&loaded);
}

TEST_F(DictTest, SaveReportsFailureAndLeavesNothingBehind) {
  ASSERT_EQ(vd_insert(&list_, "a", "b", -1), 1);
  EXPECT_EQ(vd_save(&list_, (dir_ / "no/such/folder/d.txt").c_str()), -1);
  // A folder in the way: the file is written but cannot replace it.
  std::string blocked = dir_ / "blocked";
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  // With something inside it, the folder cannot be removed or replaced as an empty one could.
  ASSERT_EQ(mkdir((blocked + "/x").c_str(), 0700), 0);
  EXPECT_EQ(vd_save(&list_, blocked.c_str()), -1);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_.path()))
    entries += e.path().filename() != "blocked";
  EXPECT_EQ(entries, 0) << "the temporary file was left behind";
}

TEST_F(DictTest, InsertRemoveAndBlockGrowth) {
  // Neither pattern compiles. An insert that fails returns -1 and leaves the list as it was; one
  // that succeeds returns the new count.
  EXPECT_EQ(vd_insert(&list_, "(", "x", -1), -1);
  EXPECT_EQ(vd_insert(&list_, "[[:nope:]]", "x", -1), -1);
  EXPECT_EQ(list_.count, 0);
  // 511 rules and the null end pointer fill 512 slots, exactly one block; the next insert needs
  // 513.
  for (int i = 0; i < 511; ++i) ASSERT_EQ(vd_insert(&list_, "a", "b", -1), i + 1);
  EXPECT_EQ(list_.blocks, 1);
  // Position 0 puts the rule in front of the others, where -1 appends.
  EXPECT_EQ(vd_insert(&list_, "first", "b", 0), 512);
  EXPECT_EQ(list_.blocks, 2) << "512 rules and the end pointer need a second block";
  EXPECT_STREQ(list_.rules[0]->pattern, "first");
  EXPECT_EQ(list_.rules[512], nullptr);
  EXPECT_EQ(vd_remove(&list_, 0), 511);
  EXPECT_EQ(list_.blocks, 2) << "removing never shrinks";
  // With 511 rules left the last valid index is 510, so 511 is just out of range.
  EXPECT_EQ(vd_remove(&list_, 511), -1);
  EXPECT_EQ(vd_cleanup(&list_), 0);
  EXPECT_EQ(list_.count, 0);
  EXPECT_EQ(list_.blocks, 1);
}

TEST_F(DictTest, ReplacingAWordMovesTheLaterMarksBack) {
  ASSERT_EQ(vd_insert(&list_, "ab", "x", -1), 1);
  // Offset 3 is one past the blank after "ab" and 6 is one past the end of the text plus one. The
  // replacement is one byte shorter, so both drop by one.
  std::vector<int> marks = {3, 6};
  EXPECT_EQ(Apply("ab cd", &marks), "x cd");
  EXPECT_EQ(marks, (std::vector<int>{2, 5}));
}

TEST_F(DictTest, ApplyCases) {
  // In replacements & and \0 stand for the whole match, \1 and \2 for groups, and a group that
  // took no part gives nothing. A backslash makes a following backslash or & literal; before
  // another character, as in \q, it stays.
  struct Case {
    const char* pattern;
    const char* replacement;
    const char* text;
    const char* expected;
  } cases[] = {
      {"^a", "b", "aaa", "bbb"},     // a caret matches again at every continuation point
      {"x*", "-", "abc", "-a-b-c"},  // an empty match steps on instead of stalling
      {"x*", "", "abc", "abc"},
      {"(a)(b)?", "[\\1|\\2|&|\\0]", "ac", "[a||a|a]c"},
      {"a", "\\\\\\&\\q", "a", "\\&\\q"},
      {"kot", "pies", "KOT Kot kot", "pies pies pies"},
      {"\xB1", "a", "\xA1\xB1", "aa"},  // case pairs include the Polish letters
      {"[[:upper:]]+", "U",
       "\xA3\xF3"
       "d\xBC",
       "U"},
      {"\xBF\xF3\xB3w", "zolw", "\xAF\xD3\xA3W", "zolw"},
      {"a", "aa", "aaa", "aaaaaa"},  // the replacement itself is not rescanned
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that one rule acts alone and the insert returns 1.
    vd_cleanup(&list_);
    ASSERT_EQ(vd_insert(&list_, c.pattern, c.replacement, -1), 1) << c.pattern;
    EXPECT_EQ(Apply(c.text), c.expected) << c.pattern << " on " << c.text;
  }
}

TEST_F(DictTest, MarksInsideAMatchMoveToTheEndOfTheReplacementAndSnapToWhiteSpace) {
  ASSERT_EQ(vd_insert(&list_, "one two", "1", -1), 1);
  // Words "one", "two", "three": token ends 4, 8 and 14.
  std::vector<int> marks = {4, 8, 14};
  // The match covers offsets 0 to 7 and shrinks to one byte. Mark 4 lies inside it and goes to the
  // replacement's end, 1; marks 8 and 14 lie behind it and move back by 6, to 2 and 8.
  EXPECT_EQ(Apply("one two three", &marks), "1 three");
  EXPECT_EQ(marks, (std::vector<int>{1, 2, 8}));

  vd_cleanup(&list_);
  ASSERT_EQ(vd_insert(&list_, "b", " ", -1), 1);
  // The replacement is as long as the match, so only the snapping moves a mark: three blanks now
  // start at offset 1, and mark 3 goes back to 2.
  marks = {3, 7};
  EXPECT_EQ(Apply("ab  cd", &marks), "a   cd");
  // A mark after white space steps back to one past the first blank.
  EXPECT_EQ(marks, (std::vector<int>{2, 7}));
}

TEST_F(DictTest, ALongTextWithAMatchAtEveryByteIsRewrittenQuickly) {
  ASSERT_EQ(vd_insert(&list_, "a", "bb", -1), 1);
#ifdef __SANITIZE_ADDRESS__
  const int n = 16384;  // every regexec is slow under the sanitizer
#else
  const int n = 65535;  // the longest text the streamer passes
#endif
  std::string text(n, 'a');
  std::vector<int> marks = {n + 1};
  std::string out;
  // v_steps() is a running count, so only the difference belongs to this call.
  const uint64_t before = v_steps();
  const double seconds = plat::test::ThreadCpuSeconds([&] { out = Apply(text, &marks); });
  EXPECT_EQ(out, std::string(2 * n, 'b'));
  EXPECT_EQ(marks[0], 2 * n + 1);
  // The rewriting's count: a search, a mark looked at and the bytes copied
  // for each match, where replacing in place moved the rest of the text at
  // each one.
  EXPECT_LE(v_steps() - before, uint64_t(6 * n)) << "steps rewriting " << n << " bytes";
  // The step count above does not depend on the machine's speed; the time limit only catches
  // slowness that the count does not see.
  plat::test::ExpectSecondsBackstop(seconds, 2.0, "rewriting the text");
}

TEST_F(DictTest, NoRulesStillAdjustsMarks) {
  // Mark 4 is already one past the first of the three blanks, so adjusting it leaves it in place.
  std::vector<int> marks = {4, 10};
  EXPECT_EQ(Apply("one   two", &marks), "one   two");
  EXPECT_EQ(marks, (std::vector<int>{4, 10}));
}

}  // namespace
