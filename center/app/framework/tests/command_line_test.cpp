// Command lines: splitting and quoting by the system's rules, and the node of
// named options the control center reads its actions from.
#include "center/app/framework/command_line.h"

#include <gtest/gtest.h>

#include "center/app/framework/xml_object.h"
#include "platform/text.h"

namespace center {
namespace {

// Round trip: joining must quote an argument list so that splitting gives back the same list,
// element for element.
TEST(CommandLineText, ArgumentsSurviveJoiningAndSplitting) {
  // The second list holds what quoting can lose: an empty argument, which leaves no trace unless
  // it is quoted, blanks and tabs inside an argument, a quote, and backslashes at the end, where
  // they would meet a closing quote and be read as escapes.
  const std::vector<std::vector<std::u16string>> cases = {
      {u"/opt/Kalemo Center/KalemoCenter", u"action=check-updates"},
      {u"p", u"", u"a b", u"tab\there", u"q\"uote", u"\\\\server\\", u"end\\\\", u"\\\"",
       u"za\u017C\u00F3\u0142\u0107"},
  };
  for (const auto& arguments : cases) {
    const std::u16string text = JoinCommandLine(arguments);
    // The split result is an optional. An optional without a value equals no list, so a refused
    // text fails here just as a wrong split does.
    EXPECT_EQ(SplitCommandLine(text), arguments) << plat::U16ToUtf8(text);
  }
}

// Texts written by hand rather than by JoinCommandLine, so that an error made alike in joining and
// splitting cannot hide.
TEST(CommandLineText, SplittingFollowsTheSystemsRules) {
  struct Case {
    std::u16string_view text;
    std::vector<std::u16string> arguments;
  };
  // An empty text gives an empty list, which is a success and differs from the refusal in the next
  // test. Blanks before the program name and after the last argument add no empty arguments.
  const Case cases[] = {
      {u"\"C:\\Program Files\\K.exe\" action=check-updates",
       {u"C:\\Program Files\\K.exe", u"action=check-updates"}},
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},    // 3 backslashes and a quote: one backslash, a quote
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},  // 2 backslashes and a quote: one backslash, quotes open
      {u"p a\\b", {u"p", u"a\\b"}},            // backslashes elsewhere are plain
      {u"p \"a\"\"b\"", {u"p", u"a\"b"}},      // "" inside quotes
      {u"  p \t x  ", {u"p", u"x"}},
      {u"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.arguments) << plat::U16ToUtf8(c.text);
}

// The second parameter tells where a text broke: the index of the argument whose quote stayed
// open, or -1 when the length alone is the reason.
TEST(CommandLineText, UnbalancedOrOverlongTextsAreRefused) {
  int open = 0;
  EXPECT_FALSE(SplitCommandLine(u"p a \"b c", &open));
  // Counted from the program: p is 0, a is 1, and the open quote starts argument 2.
  EXPECT_EQ(open, 2);
  EXPECT_FALSE(SplitCommandLine(std::u16string(kMaxCommandLineLength + 1, u'a'), &open));
  EXPECT_EQ(open, -1);
  // The limit itself is still allowed; one character more is refused.
  EXPECT_TRUE(SplitCommandLine(std::u16string(kMaxCommandLineLength, u'a')));
}

TEST(CommandLineText, TheProcessesOwnCommandLine) {
  const auto arguments = SplitCommandLine(GetProcessCommandLine());
  // Both checks are fatal because the lines after them dereference the optional and take its first
  // element.
  ASSERT_TRUE(arguments);
  ASSERT_FALSE(arguments->empty());
  // Only the end is compared, as the folder depends on how the test was started. Renaming the test
  // binary breaks this line.
  EXPECT_TRUE(arguments->front().ends_with(u"center_framework_tests"));
}

// The defaults describe a success, so a row that stops after its properties expects no error code,
// no argument and index -1.
struct ParseCase {
  const char* name;
  std::u16string_view text;
  // On success the properties; on failure the code, argument and index.
  ObjectNode::Properties properties;
  const char* code = "";
  std::u16string_view argument = u"";
  int index = -1;
};

TEST(ParseCommandLine, OptionsBecomeProperties) {
  // The index counts the program as 0, so in "p ok \"x=  \"" the bad argument is number 2. A
  // failing row expects no node at all, even when earlier arguments were good, as in "p a=1 -".
  const ParseCase cases[] = {
      {"quoted program path",
       u"\"C:\\Program Files\\Kalemo\\KalemoCenter.exe\" action=check-updates",
       {{u"action", u"check-updates"}}},
      {"double dash", u"p --Action=Run-Full", {{u"action", u"Run-Full"}}},
      {"dash and colon", u"p -action:Run-Full", {{u"action", u"Run-Full"}}},
      {"slash", u"p /action=Run-Full", {{u"action", u"Run-Full"}}},
      {"backslash", u"p \\action=Run-Full", {{u"action", u"Run-Full"}}},
      {"no prefix", u"p action=Run-Full", {{u"action", u"Run-Full"}}},
      {"no value", u"p --quiet", {{u"quiet", u""}}},
      {"first wins", u"p a=1 a=2 A=3", {{u"a", u"1"}}},
      {"equals separates before a colon", u"p path=C:\\x", {{u"path", u"C:\\x"}}},
      {"colon separates without equals", u"p path:C:\\x", {{u"path", u"C:\\x"}}},
      {"equals wins over an earlier colon", u"p a:b=c", {{u"a:b", u"c"}}},
      {"spaces around name and value",
       u"p \" --Balloon-Title : Hello World \"",
       {{u"balloon-title", u"Hello World"}}},
      {"blank argument skipped", u"p \"   \" x=1", {{u"x", u"1"}}},
      {"only the program", u"\"C:\\a b\\K.exe\"", {}},
      {"nothing at all", u"", {}},
      {"names lower-cased by the locale",
       u"p \u0141\u00D3D\u0179=\u0141",
       {{u"\u0142\u00F3d\u017A", u"\u0141"}}},
      {"missing value", u"p action=", {}, "ParameterValueInvalid", u"action=", 1},
      {"value of blanks", u"p ok \"x=  \"", {}, "ParameterValueInvalid", u"x=", 2},
      {"only a separator", u"p =", {}, "ParameterValueInvalid", u"=", 1},
      {"missing name", u"p =x", {}, "ParameterNameInvalid", u"=x", 1},
      {"prefix and no name", u"p --=x", {}, "ParameterNameInvalid", u"--=x", 1},
      {"a lone dash", u"p a=1 -", {}, "ParameterNameInvalid", u"-", 2},
      {"a quote left open", u"p a=1 \"b=2", {}, "CommandLineInvalid", u"", 2},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<ParseCommandLineResult> result;
    const std::shared_ptr<ObjectNode> node = ParseCommandLine(c.text, &result);
    ASSERT_TRUE(result);
    // The empty code marks a row as a success; no separate flag has to be kept in step with it.
    const bool success = std::string(c.code).empty();
    EXPECT_EQ(result->success, success);
    EXPECT_EQ(result->errorCode, c.code);
    // Compared as UTF-8 so that a mismatch prints as readable text.
    EXPECT_EQ(plat::U16ToUtf8(result->argument), plat::U16ToUtf8(c.argument));
    EXPECT_EQ(result->index, c.index);
    if (success) {
      ASSERT_TRUE(node);
      EXPECT_EQ(node->name(), u"CommandLine");
      EXPECT_EQ(node->properties(), c.properties);
      EXPECT_TRUE(node->children().empty());
    } else {
      EXPECT_FALSE(node);
    }
  }
}

TEST(ParseCommandLine, AnOverlongCommandLineIsRefusedWhole) {
  std::u16string text = u"p a=";
  // The four characters already there put the text past the limit by four, while its form is
  // otherwise valid.
  text.append(kMaxCommandLineLength, u'x');
  std::shared_ptr<ParseCommandLineResult> result;
  EXPECT_FALSE(ParseCommandLine(text, &result));
  EXPECT_EQ(result->errorCode, kCommandLineInvalid);
  // Without a result record the outcome is still the null node.
  EXPECT_FALSE(ParseCommandLine(text));
}

TEST(ParseCommandLine, TheNodeIsReadWithTheObjectCursor) {
  // The names are asked for in lower case although one was given as Balloon-Text: parsing lowers
  // names and leaves values as they are.
  XmlObjectReader reader(ParseCommandLine(u"p action=check-updates --Balloon-Text:Hi"));
  EXPECT_EQ(reader.readProperty(u"action"), u"check-updates");
  EXPECT_EQ(reader.readProperty(u"balloon-text"), u"Hi");
  // Passes because both properties have been read by now; a property added to the text needs a
  // read of its own above.
  EXPECT_NO_THROW(reader.checkFullyRead());
}

TEST(ParseCommandLine, TheProcessesOwnCommandLineParses) {
  std::shared_ptr<ParseCommandLineResult> result;
  // The test runner's own arguments (--gtest_filter=...) are options too.
  EXPECT_TRUE(ParseCommandLine(&result));
  // Depends on how the runner is called: an argument such as "x=", with a name and no value, would
  // make the parse fail.
  EXPECT_TRUE(result->success);
}

}  // namespace
}  // namespace center
