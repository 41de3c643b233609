// XML documents to node trees and back, the reading cursor's rules and the
// per-type reader registries.
#include "center/app/framework/xml_object.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace center {
namespace {

// The tree in one line: name(property=value,...)[child,...].
std::string Dump(const ObjectNode& node) {
  // Recursive. Parentheses are printed even without properties, while brackets appear for a node
  // with children only, so a bare node is `p()` and a nested one `r()[p()]`. Values go in
  // unescaped. Properties follow the node's own iteration order, which the expected strings rely
  // on: `Value` stands before `x`.
  std::string out = plat::U16ToUtf8(node.name()) + "(";
  bool first = true;
  for (const auto& [name, value] : node.properties()) {
    out += (first ? "" : ",") + plat::U16ToUtf8(name) + "=" + plat::U16ToUtf8(value);
    first = false;
  }
  out += ")";
  if (!node.children().empty()) {
    out += "[";
    for (size_t i = 0; i < node.children().size(); ++i) out += (i ? "," : "") + Dump(*node.children()[i]);
    out += "]";
  }
  return out;
}

// Passes the bytes as they are, so a test can feed text that is not valid UTF-8. Callers that
// expect a failure look for a null root, and those that want the reason pass `result`.
std::shared_ptr<ObjectNode> Parse(const std::string& text, XmlParseResult* result = nullptr) {
  return ParseXml(MemoryView(std::string_view(text)), result);
}

// One document and its expected outcome. A successful parse has an empty `code`; `row` and
// `column` are -1 when the outcome has no place in the text.
struct XmlParseCase {
  const char* xml;
  const char* tree;  // null: the parse fails
  const char* code;
  int row;
  int column;
};

TEST(ParseXmlTest, DocumentsBecomeTreesOrPlacedErrors) {
  // Places count from 1 and point at the start of the offending item. The second `<p>` follows a
  // line break and two spaces, hence row 2, column 3; the attribute `Value`, which clashes with
  // the element's text, starts at column 5. A missing or second root is reported without a place.
  const XmlParseCase cases[] = {
      // Childless text elements are properties of their parent.
      {R"(<a x="1"><b>t</b></a>)", "a(b=t,x=1)", "", -1, -1},
      {R"(<a x="1">hello</a>)", "a(Value=hello,x=1)", "", -1, -1},
      {"<Product><Product.Name>n</Product.Name><Other.Id>7</Other.Id></Product>",
       "Product(Name=n,Other.Id=7)", "", -1, -1},
      {R"(<?xml version="1.0"?><!-- c --><r><p k=""/><p/><q><z>1</z></q></r>)", "r()[p(k=),p(),q(z=1)]", "",
       -1, -1},
      {"<a><p>1</p>\n  <p>2</p></a>", nullptr, kPropertyNotUnique, 2, 3},
      {"<a x=\"1\">\n<x>2</x></a>", nullptr, kPropertyNotUnique, 2, 1},
      {R"(<a  Value="v">t</a>)", nullptr, kPropertyNotUnique, 1, 5},
      {"<a>t</a>", nullptr, kRootToProperty, 1, 1},
      {R"(<?xml version="1.0"?><!-- only a comment -->)", nullptr, kNoRootNode, -1, -1},
      {"<a/><b/>", nullptr, kMultipleRootNodes, -1, -1},
  };
  for (const XmlParseCase& c : cases) {
    SCOPED_TRACE(c.xml);
    XmlParseResult result;
    // A stale value on purpose: the expected -1 shows that the parse overwrites the row even when
    // it succeeds.
    result.row = 99;
    const auto root = Parse(c.xml, &result);
    EXPECT_EQ(result.success, c.tree != nullptr);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.row, c.row);
    EXPECT_EQ(result.column, c.column);
    if (c.tree) {
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(Dump(*root), c.tree);
    } else {
      EXPECT_EQ(root, nullptr);
    }
  }
}

TEST(ParseXmlTest, BrokenTextGivesTheParsersDescriptionAndPlace) {
  XmlParseResult result;
  // The end tag `</c>` does not match `<b>`, on the second line. The description is the parser's
  // own wording, so the test only asks that there is one, and for the column only that it is
  // positive.
  EXPECT_EQ(Parse("<a>\n  <b></c></a>", &result), nullptr);
  EXPECT_FALSE(result.success);
  EXPECT_FALSE(result.code.empty());
  EXPECT_EQ(result.row, 2);
  EXPECT_GT(result.column, 0);
  EXPECT_EQ(Parse("", &result), nullptr);
  EXPECT_FALSE(result.code.empty());
}

TEST(ParseXmlTest, TextThatIsNotUtf8IsRefused) {
  try {
    // 0xE9 opens a three-byte sequence in UTF-8, but a quote follows instead of a continuation
    // byte. The refusal arrives as an exception, not through `XmlParseResult` as the syntax errors
    // do.
    Parse("<a x=\"caf\xe9\"/>");
    FAIL() << "a Latin-1 byte passed as UTF-8";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), kInvalidCharacters);
  }
  // The same letter encoded properly, C3 A9, comes through as the single unit U+00E9.
  const auto root = Parse("<a x=\"caf\xc3\xa9\"/>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getProperty(u"x"), u"caf\u00e9");
}

TEST(WriteXmlTest, PrintsPropertiesAsAttributesInNameOrder) {
  auto contract = ObjectNode::create(u"UpdateContract");
  auto product = contract->addChild(u"Product");
  // Set in reverse of the name order, so that the expected `Code` before `Version` can come from
  // sorting only, not from insertion.
  product->setProperty(u"Version", u"1.2");
  product->setProperty(u"Code", u"KALEMO_HOME");
  EXPECT_EQ(plat::U16ToUtf8(WriteXml(*contract)),
            "<UpdateContract>\n    <Product Code=\"KALEMO_HOME\" Version=\"1.2\" />\n</UpdateContract>\n");
  EXPECT_EQ(product->parent(), contract);
}

TEST(WriteXmlTest, AWrittenTreeReadsBackIdentically) {
  // Text and property elements come back as attributes, into the same tree.
  const auto parsed = Parse(
      "<Update><Item id=\"1\">note<Item.Title>T\xc3\xb3w</Item.Title></Item><Item "
      "id=\"2\"><Sub/></Item></Update>");
  ASSERT_NE(parsed, nullptr);
  // Values chosen to strain the writer: markup characters and quotes, a tab and a newline, which
  // an XML reader turns into spaces in an attribute unless they are written as character
  // references, and a character that takes a surrogate pair.
  auto built = ObjectNode::create(u"r\u00f3ot");
  built->setProperty(u"marks", u"<&\"'> tab\there\nnewline \u0142\u00f3d\u017a \U0001F600");
  // An empty property and a node with nothing in it both have to survive. An element without text
  // stays a node when read, so neither `empty` folds into a property of the root.
  built->addChild(u"empty")->setProperty(u"blank", u"");
  built->addChild(u"empty");
  // Two checks for each tree: the dump shows that no content was lost, and the second writing
  // shows that the text is stable, since it must equal the first exactly.
  for (const auto& tree : {parsed, built}) {
    const std::u16string text = WriteXml(*tree);
    const std::string bytes = plat::U16ToUtf8(text);
    XmlParseResult result;
    const auto again = Parse(bytes, &result);
    ASSERT_NE(again, nullptr) << result.code << "\n" << bytes;
    EXPECT_EQ(Dump(*again), Dump(*tree)) << bytes;
    EXPECT_EQ(WriteXml(*again), text);
  }
}

TEST(ObjectNodeTest, SetPropertyKeepsOrReplacesAsAsked) {
  auto node = ObjectNode::create(u"n");
  // The result tells whether the name was new, not whether the value was stored: the last call
  // returns false and still replaces `1` with `3`, because replacing is the default.
  EXPECT_TRUE(node->setProperty(u"a", u"1", false));
  EXPECT_FALSE(node->setProperty(u"a", u"2", false));
  EXPECT_EQ(node->getProperty(u"a"), u"1");
  EXPECT_FALSE(node->setProperty(u"a", u"3"));
  EXPECT_EQ(node->getProperty(u"a"), u"3");
  try {
    node->getProperty(u"missing");
    FAIL();
  } catch (const XmlObjectException& e) {
    EXPECT_STREQ(e.what(), "Exception.Runtime.Xml.Object.PropertyNotFound");
    EXPECT_EQ(e.node(), node);
    EXPECT_EQ(e.name(), u"missing");
  }
}

// The object code of what `step` throws, or "" when it throws nothing.
template <typename Step>
std::string CodeOf(Step step) {
  // Only `XmlObjectException` is turned into a code. Another exception type passes through and
  // fails the calling test.
  try {
    step();
  } catch (const XmlObjectException& e) {
    return e.objectCode();
  }
  return "";
}

std::shared_ptr<ObjectNode> Children(std::initializer_list<const char16_t*> names) {
  // The nodes carry no properties, so whether such a tree is fully read depends on its children
  // alone. Names may repeat, and each repetition adds a separate node.
  auto root = ObjectNode::create(u"root");
  for (const char16_t* name : names) root->addChild(name);
  return root;
}

TEST(XmlObjectReaderTest, ChildrenAreEnteredOnceInAnyOrderOfNames) {
  struct Case {
    std::initializer_list<const char16_t*> children;
    std::initializer_list<const char16_t*> enter;
    bool allEnter;
    bool fullyRead;
  };
  // `allEnter` and `fullyRead` are independent. Entering `A` twice when there is one `A` fails the
  // second time, yet nothing is left unread; skipping `X` lets each asked name in but leaves the
  // root partly read.
  const Case cases[] = {
      {{u"A", u"B", u"C"}, {u"C", u"A", u"B"}, true, true},
      {{u"X", u"A", u"C"}, {u"A", u"C"}, true, false},  // X is never entered
      {{u"A", u"A"}, {u"A", u"A"}, true, true},         // the second A is the second child
      {{u"A"}, {u"A", u"A"}, false, true},              // an entered child is not entered again
      {{u"A"}, {u"a"}, false, false},                   // names are matched exactly
  };
  for (const Case& c : cases) {
    XmlObjectReader reader(Children(c.children));
    bool all = true;
    for (const char16_t* name : c.enter) {
      // Names are looked up among the children of the current node, so each successful entry is
      // left again before the next name is tried. A failed entry moves nothing and has no matching
      // leave.
      if (reader.enterChild(name)) {
        EXPECT_EQ(reader.currentName(), name);
        reader.leaveChild();
      } else {
        all = false;
      }
    }
    EXPECT_EQ(all, c.allEnter);
    EXPECT_EQ(CodeOf([&] { reader.checkFullyRead(); }), c.fullyRead ? "" : kPartialRead);
  }
}

TEST(XmlObjectReaderTest, PropertiesAreReadOnceAndAllMustBeRead) {
  const auto root = Parse(R"(<r a="1" b="2"><c/></r>)");
  ASSERT_NE(root, nullptr);
  // The calls below build on one another: the reader remembers what was read, so their order
  // decides which code comes next. `a` is used up first, then `b`, then the child `c`.
  XmlObjectReader reader(root);
  EXPECT_EQ(reader.readProperty(u"a"), u"1");
  EXPECT_EQ(CodeOf([&] { reader.readProperty(u"a"); }), kPropertyReadTwice);
  std::u16string value = u"untouched";
  EXPECT_FALSE(reader.tryReadProperty(u"z", value));
  EXPECT_EQ(value, u"untouched");
  EXPECT_EQ(reader.readPropertyOr(u"z", u"fallback"), u"fallback");  // a missing name is not recorded
  EXPECT_EQ(CodeOf([&] { reader.readProperty(u"z"); }), kPropertyNotFound);
  EXPECT_EQ(CodeOf([&] { reader.checkFullyRead(); }), kPartialRead);  // b unread, c unentered
  EXPECT_EQ(reader.readProperty(u"b"), u"2");
  EXPECT_EQ(CodeOf([&] { reader.checkFullyRead(); }), kPartialRead);  // c unentered
  ASSERT_TRUE(reader.enterNextChild());
  EXPECT_EQ(reader.currentName(), u"c");
  // Passes because `c` has no properties or children that could be left unread.
  reader.leaveCheckedChild();
  EXPECT_EQ(CodeOf([&] { reader.checkFullyRead(); }), "");
  // Each entered node has its own record of what was read.
  EXPECT_EQ(CodeOf([&] { reader.enterRequiredChild(u"c"); }), kChildEnterFailure);
}

TEST(XmlObjectReaderTest, ErrorsNameTheNodeAndWhatWasAsked) {
  const auto root = Parse(R"(<r><c x="1"/></r>)");
  ASSERT_NE(root, nullptr);
  XmlObjectReader reader(root);
  // From here the current node is `c`, so the errors below must carry `c` and not the root.
  reader.enterRequiredChild(u"c");
  try {
    reader.readProperty(u"y");
    FAIL();
  } catch (const XmlObjectException& e) {
    EXPECT_EQ(e.node(), root->children()[0]);
    EXPECT_EQ(e.name(), u"y");
  }
  try {
    reader.leaveCheckedChild();
    FAIL();
  } catch (const XmlObjectException& e) {
    EXPECT_EQ(e.objectCode(), kPartialRead);
    EXPECT_EQ(e.name(), u"x") << "the property left unread";
  }
  // The failed checked leave above did not move the cursor, so this call leaves `c` and the next
  // one leaves the root.
  reader.leaveChild();
  reader.leaveChild();  // the root too: the cursor is empty
  try {
    // Raising still works with no current node: the exception then holds a null node, and the
    // given code is appended to the common prefix in `what()`.
    reader.raiseError("Custom", u"arg");
    FAIL();
  } catch (const XmlObjectException& e) {
    EXPECT_EQ(e.node(), nullptr);
    EXPECT_STREQ(e.what(), "Exception.Runtime.Xml.Object.Custom");
  }
}

// Two unrelated result types, needed to show that readers are kept apart by type as well as by
// name.
struct Reply {
  std::string kind;
};
struct OtherResult {
  int n = 0;
};

// The registrations are namespace-scope objects, so their constructors have run before the tests
// start. `context` is the optional pointer handed to `ReadXmlObject`, and null when the caller
// gives none.
const RegisterXmlObjectReader<Reply> kUpdateReader(u"update", [](XmlObjectReader& r, void* context) {
  auto reply = std::make_shared<Reply>();
  reply->kind = "update " + plat::U16ToUtf8(r.readProperty(u"v")) + (context ? " with context" : "");
  return reply;
});
// Same name and result type as the reader above. Objects in one source file are constructed in
// order, so this one registers second; the test expects `update 2`, meaning the first registration
// stays in force.
const RegisterXmlObjectReader<Reply> kSecondUpdateReader(u"update", [](XmlObjectReader&, void*) {
  return std::make_shared<Reply>(Reply{"second"});
});
const RegisterXmlObjectReader<OtherResult> kOtherReader(u"other", [](XmlObjectReader&, void*) {
  return std::make_shared<OtherResult>(OtherResult{7});
});

TEST(ReadXmlObjectTest, TheReaderOfTheRootNameAndResultTypeBuildsTheObject) {
  const auto update = Parse(R"(<update v="2"/>)");
  // Only the address matters: the reader tests the pointer for null and does not look at the
  // value.
  int context = 0;
  EXPECT_EQ(ReadXmlObject<Reply>(update)->kind, "update 2");
  EXPECT_EQ(ReadXmlObject<Reply>(update, &context)->kind, "update 2 with context");
  EXPECT_EQ(ReadXmlObject<OtherResult>(Parse("<other/>"))->n, 7);
  // A name registered for one result type is not found for another.
  for (const auto& attempt : {std::function<void()>([&] { ReadXmlObject<OtherResult>(update); }),
                              std::function<void()>([&] { ReadXmlObject<Reply>(Parse("<Update/>")); })}) {
    // The first attempt has the right name but the wrong result type, the second the right type
    // but a capital `U` in the name. Both must end in the same error.
    try {
      attempt();
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), kXmlReaderNotFound);
    }
  }
}

}  // namespace
}  // namespace center
