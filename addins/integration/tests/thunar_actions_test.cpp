// Editing Thunar's custom actions file: ours replaced in place, added before
// the end of the root, taken out, and nothing else of the text changed.
#include "addins/integration/thunar_actions.h"

#include <gtest/gtest.h>

#include "platform/testing/process.h"
#include "platform/testing/scratch.h"

namespace {

using integr::EditThunarActions;
using integr::OwnThunarAction;
using integr::ThunarAction;

// Both ids share one command ending, "run %F". An action with one of these ids counts as ours only
// if its trimmed command ends so: "run %F" does, while the "my-opener %f" used further down does
// not.
const std::vector<OwnThunarAction> kOurs = {{"our-open", "run %F"}, {"our-convert", "run %F"}};

// Must match byte for byte what EditThunarActions writes for Wanted(id, patterns), tabs and empty
// elements included, because the cases compare whole texts. The arguments go in unescaped, so pass
// only text without markup characters.
std::string Ours(const std::string& id, const std::string& patterns) {
  return "<action>\n\t<icon></icon>\n\t<name>N " + id + "</name>\n\t<unique-id>" + id +
         "</unique-id>\n\t<command>run %F</command>\n\t<description></description>\n\t<patterns>" + patterns +
         "</patterns>\n\t<other-files/>\n\t<text-files/>\n</action>\n";
}
// The text with CR LF line ends, as an editor on another system leaves it.
std::string CrLf(const std::string& text) {
  std::string out;
  // Expects LF ends only: a CR LF already in the text would come out as CR CR LF. Some cases
  // therefore convert the parts separately and join them afterwards.
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}
// The name is built as in Ours(), so that an action written from this equals Ours(id, patterns).
ThunarAction Wanted(const std::string& id, const std::string& patterns) {
  return {id, "N " + id, "run %F", patterns};
}

// Leaves the root open; each case adds its own closing tag, on a line of its own or not.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n";
// The two user actions are laid out differently from each other and from ours (two-space indents
// here, a single indented line below), so that any reformatting of them would show in the
// comparison.
const std::string kUser1 =
    "<action>\n  <name>Mine</name>\n  <unique-id>111-1</unique-id>\n  <command>a %f</command>\n</action>\n";
const std::string kUser2 = "  <action><unique-id>222-2</unique-id><command>b</command></action>\n";
// The user's own action that happens to carry one of our ids.
const std::string kUsersWithOurId =
    "<action>\n  <name>My opener</name>\n  <unique-id>our-open</unique-id>\n  <command>my-opener "
    "%f</command>\n"
    "</action>\n";

// Each row gives a text, the actions wanted in it, the exact text expected and the count of
// actions then in it. An id of ours that is not wanted must go, so an empty wanted list means
// removal of all of ours.
TEST(ThunarActions, EditsOnlyOurActions) {
  const struct {
    const char* what;
    std::string before;
    std::vector<ThunarAction> wanted;
    std::string after;
    // Counts the user's actions as well as ours: in "added after the user's" two of theirs and two
    // of ours make 4, and where ours are all taken out beside one of theirs it is 1.
    size_t left;
  } cases[] = {
      {"a new file",
       "",
       {Wanted("our-open", "*.a")},
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + Ours("our-open", "*.a") + "</actions>\n",
       1},
      {"added after the user's",
       kHead + kUser1 + kUser2 + "</actions>\n",
       {Wanted("our-open", "*.a"), Wanted("our-convert", "*.a")},
       kHead + kUser1 + kUser2 + Ours("our-open", "*.a") + Ours("our-convert", "*.a") + "</actions>\n",
       4},
      {"replaced where they stand",
       kHead + kUser1 + Ours("our-open", "*.a") + kUser2 + "</actions>\n",
       {Wanted("our-open", "*.a;*.b")},
       kHead + kUser1 + Ours("our-open", "*.a;*.b") + kUser2 + "</actions>\n",
       3},
      {"a second of one id goes",
       kHead + Ours("our-open", "*.a") + kUser1 + "\t" + Ours("our-open", "*.a") + "</actions>\n",
       {Wanted("our-open", "*.b")},
       kHead + Ours("our-open", "*.b") + kUser1 + "</actions>\n",
       2},
      {"taken out",
       kHead + Ours("our-convert", "*.a") + kUser1 + Ours("our-open", "*.a") + "</actions>\n",
       {},
       kHead + kUser1 + "</actions>\n",
       1},
      {"an id in blanks is still ours",
       kHead + "<action><unique-id> our-open\n</unique-id><command> run %F\n</command></action>\n" + kUser1 +
           "</actions>\n",
       {},
       kHead + kUser1 + "</actions>\n",
       1},
      {"the root closed on the last action's line",
       kHead + "<action><unique-id>111-1</unique-id></action></actions>",
       {Wanted("our-open", "*.a")},
       kHead + "<action><unique-id>111-1</unique-id></action>\n" + Ours("our-open", "*.a") + "</actions>",
       2},
      {"inline ones replaced inline",
       kHead + "<action><unique-id>111-1</unique-id></action><action><unique-id>our-open</unique-id>"
               "<command>run %F</command></action></actions>\n",
       {Wanted("our-open", "*.a")},
       kHead + "<action><unique-id>111-1</unique-id></action>" +
           Ours("our-open", "*.a").substr(0, Ours("our-open", "*.a").size() - 1) + "</actions>\n",
       2},
      // The lines of ours end as the file's do, and go whole.
      {"added to a file with CR LF line ends",
       CrLf(kHead + kUser1 + "</actions>\n"),
       {Wanted("our-open", "*.a")},
       CrLf(kHead + kUser1 + Ours("our-open", "*.a") + "</actions>\n"),
       2},
      {"replaced in a file with CR LF line ends",
       CrLf(kHead + Ours("our-open", "*.a") + kUser1 + "</actions>\n"),
       {Wanted("our-open", "*.b")},
       CrLf(kHead + Ours("our-open", "*.b") + kUser1 + "</actions>\n"),
       2},
      {"taken out of a file with CR LF line ends",
       CrLf(kHead + kUser1 + Ours("our-open", "*.a") + Ours("our-convert", "*.a") + "</actions>\n"),
       {},
       CrLf(kHead + kUser1 + "</actions>\n"),
       1},
      {"written with LF alone into a file with CR LF line ends, taken out whole",
       CrLf(kHead + kUser1) + Ours("our-open", "*.a") + CrLf("</actions>\n"),
       {},
       CrLf(kHead + kUser1 + "</actions>\n"),
       1},
      {"the root closed on the last action's line of a file with CR LF line ends",
       CrLf(kHead) + "<action><unique-id>111-1</unique-id></action></actions>",
       {Wanted("our-open", "*.a")},
       CrLf(kHead + "<action><unique-id>111-1</unique-id></action>\n" + Ours("our-open", "*.a")) +
           "</actions>",
       2},
      {"a user's action with our id stays, and none of ours is written beside it",
       kHead + kUsersWithOurId + kUser1 + "</actions>\n",
       {Wanted("our-open", "*.a"), Wanted("our-convert", "*.a")},
       kHead + kUsersWithOurId + kUser1 + Ours("our-convert", "*.a") + "</actions>\n",
       3},
      {"a user's action with our id is not taken out; ours of that id goes",
       kHead + Ours("our-open", "*.a") + kUsersWithOurId + Ours("our-convert", "*.a") + "</actions>\n",
       {},
       kHead + kUsersWithOurId + "</actions>\n",
       1},
      {"comments, CDATA and instructions are not actions",
       kHead + "<!-- <action></action> -->\n<?pi <action>?>\n" + kUser1 +
           "<action><unique-id>our-open</unique-id><command><![CDATA[</action>]]>run %F</command></action>\n"
           "</actions>\n",
       {},
       kHead + "<!-- <action></action> -->\n<?pi <action>?>\n" + kUser1 + "</actions>\n",
       1},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    // No row expects 99, so a call that leaves the count unset fails the comparison below.
    size_t left = 99;
    std::string error;
    // An assertion and not an expectation, since after a refusal the text and the count mean
    // nothing. It ends the whole test, so later rows do not run.
    ASSERT_TRUE(EditThunarActions(text, c.wanted, kOurs, &left, nullptr, &error)) << c.what << ": " << error;
    EXPECT_EQ(text, c.after) << c.what;
    EXPECT_EQ(left, c.left) << c.what;
    // Once more: nothing changes.
    std::string again = text;
    // The second run finds the actions the first one wrote and replaces them by the same bytes. An
    // added action must now be recognised by its id and command, or it would be added twice or
    // taken for the user's.
    ASSERT_TRUE(EditThunarActions(again, c.wanted, kOurs, &left, nullptr, &error)) << c.what;
    EXPECT_EQ(again, text) << c.what;
  }
}

// The edit is made on a copy that is assigned to the caller's text only at the end, so a refusal
// on the way must leave the input as it was.
TEST(ThunarActions, ATextThatIsNotAnActionsFileIsRefusedUnchanged) {
  // In order: an action closed by the wrong tag, a well-formed file with another root, an unknown
  // entity, a byte that is not UTF-8, and a root that is never closed.
  for (const std::string bad : {"<actions><action></actions>", "<menu><action/></menu>",
                                "<actions>\n<action>&bogus;</action></actions>", "\xff<actions/>",
                                "<actions><action><unique-id>our-open</unique-id></action>"}) {
    std::string text = bad;
    std::string error;
    // The count and the list of taken ids are optional, so null is passed for both.
    EXPECT_FALSE(EditThunarActions(text, {Wanted("our-open", "*.a")}, kOurs, nullptr, nullptr, &error))
        << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(text, bad);
  }
}

// A name and a command full of markup characters, quotes and line breaks are written, then read
// back by a separate XML parser, which must return the very same characters.
TEST(ThunarActions, HostileTextsStayWholeThroughAnXmlParser) {
  if (!plat::test::HaveProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  // "]]>" may not stand unescaped in XML text, and the letters after it take two bytes each in
  // UTF-8, so a byte-wise mistake in escaping would show.
  const std::string name = "A <b> & \"c\" 'd' ]]> \xc5\xbc\xc3\xb3\xc5\x82w";
  // A path with a line break and a tab, which a blank must not replace.
  const std::string command = "'/x/it'\\''s\n\tlines\r' -l -o %F </dev/null && echo \"$HOME\"";
  // Starting from nothing matters here: the command does not end in "run %F", so in a file that
  // already held it the action would count as the user's. In a new file no action holds the id,
  // and it is written.
  std::string text;
  ASSERT_TRUE(
      EditThunarActions(text, {{"our-open", name, command, "*.a;*.b"}}, kOurs, nullptr, nullptr, nullptr));
  plat::test::ScratchFolder dir;
  plat::test::WriteFileBytes(dir / "uca.xml", text);
  // Stays negative if no exit code is delivered, which then fails the check for 0.
  int code = -1;
  // concat() takes the text of the first matching node of each path, with the character references
  // resolved, and the bar marks where the name ends.
  const std::string said = plat::test::CaptureOutput(
      "xmllint --xpath 'concat(/actions/action/name, \"|\", /actions/action/command)' '" + (dir / "uca.xml") +
          "'",
      &code);
  EXPECT_EQ(code, 0) << text;
  // The last line break is the one xmllint prints after its result. The CR inside the command
  // survives only as a character reference, since an XML parser turns a raw CR into LF.
  EXPECT_EQ(said, name + "|" + command + "\n") << text;
}

}  // namespace
