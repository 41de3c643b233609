// The registry's keys and values: types, names, enumeration and deletion, each
// checked after the store was read back from its file by a fresh object.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <numeric>

#include "platform/files.h"
#include "platform/testing/scratch.h"
#include "platform/tests/registry_roots.h"
#include "platform/text.h"

using namespace plat;
using plat::test::HKCU;
using plat::test::HKLM;
using plat::test::ReadFileBytes;
using plat::test::ScopedEnv;
using plat::test::ScratchFolder;

namespace {

// Each test gets its own store folder. Members are built in this order and destroyed in reverse:
// folder is derived from scratch and reg from folder, and reg is gone before scratch is. Moving a
// declaration would let an initialiser read a member that does not exist yet.
class RegistryTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  std::string folder = scratch / "registry";
  Registry reg{folder};
  // A second object reads only what reached the file.
  std::unique_ptr<Registry> Reopen() { return std::make_unique<Registry>(folder); }
};

// Counts up from 0 over 256 elements, so each byte value 0 to 255 occurs once. Being
// deterministic, a second call gives the expected value to compare with.
std::vector<uint8_t> AllBytes() {
  std::vector<uint8_t> b(256);
  std::iota(b.begin(), b.end(), 0);
  return b;
}

}  // namespace

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFile) {
  // Neither surrogate has its partner: 0xD800 is followed by b, and 0xDC00 comes after it. This is
  // not valid UTF-16, yet it must come back unit for unit, even next to the proper pair appended
  // in the table below.
  const std::u16string lone = std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00);
  // The length is given because construction from the pointer alone would stop at the NUL and keep
  // just the x.
  const std::u16string withNul = std::u16string(u"x\0y", 3);
  struct Case {
    std::u16string key, name;
    RegValue value;
  } cases[] = {
      {u"SOFTWARE\\tarn\\Lectavo", u"polish", RegValue::String(u"Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ")},
      {u"SOFTWARE\\tarn\\Lectavo", u"empty", RegValue::String(u"")},
      {u"SOFTWARE\\tarn\\Lectavo", u"", RegValue::String(u"the default value")},
      {u"SOFTWARE\\tarn\\Lectavo", u"escapes", RegValue::String(u"q\"b\\n\nr\rt\t\x01\x7f%[x]=:,end")},
      {u"SOFTWARE\\tarn\\Lectavo", u"surrogates", RegValue::String(lone + u"\U0001F600")},
      {u"SOFTWARE\\tarn\\Lectavo", u"nul inside", RegValue::String(withNul)},
      {u"SOFTWARE\\tarn\\Lectavo", u"name \"with\" \\ and =:", RegValue::DWord(7)},
      {u"SOFTWARE\\tarn\\Lectavo", u"expand", RegValue::String(u"%HOME%\\Łódź", REG_EXPAND_SZ)},
      {u"SOFTWARE\\tarn\\Lectavo", u"multi", RegValue::MultiString({u"a", u"", u"Łódź", u"c,\"d\""})},
      {u"SOFTWARE\\tarn\\Lectavo", u"multi empty", RegValue::MultiString({})},
      {u"SOFTWARE\\tarn\\Lectavo", u"dword zero", RegValue::DWord(0)},
      {u"SOFTWARE\\tarn\\Lectavo", u"dword max", RegValue::DWord(0xFFFFFFFFu)},
      {u"SOFTWARE\\tarn\\Lectavo", u"binary", RegValue::Binary(AllBytes())},
      {u"SOFTWARE\\tarn\\Lectavo", u"binary empty", RegValue::Binary({})},
      // Key names with the characters the file format escapes or brackets with.
      {u"Keys\\50% [odd]\\tab\there\\Gęś", u"v", RegValue::DWord(1)},
      {u"", u"at the root", RegValue::String(u"root value")},
  };
  // Everything is written before anything is read back, so a write that lost or damaged an earlier
  // value under the same key shows up below.
  for (const auto& c : cases)
    ASSERT_EQ(reg.SetValue(HKCU, c.key, c.name, c.value), ERROR_SUCCESS) << Registry::LastErrorText();

  auto fresh = Reopen();
  // A failed read ends the test, since there would be nothing to compare; a wrong value is noted
  // and the remaining cases still run.
  for (const auto& c : cases) {
    RegValue back;
    ASSERT_EQ(fresh->GetValue(HKCU, c.key, c.name, back), ERROR_SUCCESS) << U16ToUtf8(c.name);
    EXPECT_EQ(back, c.value) << U16ToUtf8(c.name);
  }
  // The typed readers agree with the stored values.
  std::u16string s;
  EXPECT_EQ(fresh->GetString(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"polish", s), ERROR_SUCCESS);
  EXPECT_EQ(s, u"Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ");
  // GetString also accepts REG_EXPAND_SZ and hands the text back as stored: %HOME% stays literal,
  // and expanding it is left to the caller.
  EXPECT_EQ(fresh->GetString(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"expand", s), ERROR_SUCCESS);
  EXPECT_EQ(s, u"%HOME%\\Łódź");
  uint32_t d = 0;
  EXPECT_EQ(fresh->GetDWord(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"dword max", d), ERROR_SUCCESS);
  EXPECT_EQ(d, 0xFFFFFFFFu);
  std::vector<uint8_t> bin;
  EXPECT_EQ(fresh->GetBinary(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"binary", bin), ERROR_SUCCESS);
  EXPECT_EQ(bin, AllBytes());
  std::vector<std::u16string> multi;
  // The empty second string must not be taken for the end of the list: four strings go in and four
  // come out.
  EXPECT_EQ(fresh->GetMultiString(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"multi", multi), ERROR_SUCCESS);
  EXPECT_EQ(multi, (std::vector<std::u16string>{u"a", u"", u"Łódź", u"c,\"d\""}));

  // The file is text a person can read: Polish letters appear as themselves.
  const std::string text = ReadFileBytes(fresh->StorePath(HKCU));
  // The header is pinned up to the space after the root's name; what follows on that line is left
  // open here.
  EXPECT_TRUE(text.starts_with("TARN-REGISTRY 1 HKCU ")) << text.substr(0, 40);
  EXPECT_NE(text.find("\"polish\"=sz:\"Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ\""), std::string::npos) << text;
  // The doubled backslashes are C++ escapes. In the file the key path stands in brackets with
  // single ones.
  EXPECT_NE(text.find("[SOFTWARE\\tarn\\Lectavo]"), std::string::npos);
}

TEST_F(RegistryTest, ReadingTheWrongTypeOrAMissingItemFailsWithoutTouchingTheResult) {
  ASSERT_EQ(reg.SetString(HKCU, u"A", u"text", u"abc"), ERROR_SUCCESS);
  ASSERT_EQ(reg.SetDWord(HKCU, u"A", u"number", 5), ERROR_SUCCESS);
  // The starting values differ from the stored 5 and "abc", so a reader that writes to its result
  // before failing is caught by the three checks further down.
  uint32_t d = 77;
  std::u16string s = u"unchanged";
  std::vector<uint8_t> b{1};
  EXPECT_EQ(reg.GetDWord(HKCU, u"A", u"text", d), ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(reg.GetString(HKCU, u"A", u"number", s), ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(reg.GetBinary(HKCU, u"A", u"number", b), ERROR_UNSUPPORTED_TYPE);
  // A missing value and a missing key give the same code, so a caller cannot tell the two apart
  // from the result.
  EXPECT_EQ(reg.GetString(HKCU, u"A", u"missing", s), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg.GetString(HKCU, u"A\\Missing", u"text", s), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg.GetString(HKLM, u"A", u"text", s), ERROR_FILE_NOT_FOUND);  // roots are separate
  EXPECT_EQ(d, 77u);
  EXPECT_EQ(s, u"unchanged");
  EXPECT_EQ(b, std::vector<uint8_t>{1});
  RegValue odd;
  odd.type = 11;  // a type the store does not keep
  EXPECT_EQ(reg.SetValue(HKCU, u"A", u"odd", odd), ERROR_UNSUPPORTED_TYPE);
}

TEST_F(RegistryTest, MalformedKeyPathsAreRefused) {
  // Each path would contain an empty key name: before a leading backslash, after a trailing one,
  // between two, or on both sides of a lone one. The wholly empty path is not among them, because
  // it names the root itself.
  for (const std::u16string path : {u"\\Lead", u"Trail\\", u"Dou\\\\ble", u"\\"}) {
    std::u16string s;
    EXPECT_EQ(reg.SetString(HKCU, path, u"v", u"x"), ERROR_INVALID_PARAMETER) << U16ToUtf8(path);
    EXPECT_EQ(reg.GetString(HKCU, path, u"v", s), ERROR_INVALID_PARAMETER) << U16ToUtf8(path);
  }
  std::vector<std::u16string> keys;
  // The refused writes must leave no partial key such as "Trail" or "Dou" behind. The root can be
  // listed even though no write has succeeded yet.
  EXPECT_EQ(reg.EnumSubKeys(HKCU, u"", keys), ERROR_SUCCESS);
  EXPECT_TRUE(keys.empty());
}

TEST_F(RegistryTest, NamesMatchWithoutRegardToCaseAndKeepTheirFirstSpelling) {
  ASSERT_EQ(reg.SetString(HKCU, u"SOFTWARE\\tarn\\Lectavo", u"language", u"pl"), ERROR_SUCCESS);
  ASSERT_EQ(reg.SetString(HKCU, u"Miasta\\Łódź", u"Żółw", u"tak"), ERROR_SUCCESS);
  auto fresh = Reopen();
  // The last two rows need case matching beyond ASCII: Ł, Ó, Ź and Ż must match their small forms
  // in key names and value names alike.
  struct Case {
    std::u16string key, name, expected;
  } cases[] = {
      {u"SOFTWARE\\tarn\\Lectavo", u"language", u"pl"},
      {u"software\\TARN\\lectavo", u"LANGUAGE", u"pl"},
      {u"Software\\Tarn\\LECTAVO", u"Language", u"pl"},
      {u"MIASTA\\ŁÓDŹ", u"ŻÓŁW", u"tak"},
      {u"miasta\\łódź", u"żółw", u"tak"},
  };
  for (const auto& c : cases) {
    std::u16string s;
    EXPECT_EQ(fresh->GetString(HKCU, c.key, c.name, s), ERROR_SUCCESS) << U16ToUtf8(c.key + u" " + c.name);
    EXPECT_EQ(s, c.expected);
  }
  // Writing under another spelling replaces the value and keeps the names.
  ASSERT_EQ(fresh->SetString(HKCU, u"software\\TARN\\LECTAVO", u"LANGUAGE", u"en"), ERROR_SUCCESS);
  std::vector<RegNamedValue> values;
  // The write went through fresh and the listing goes through reg, so reg must also notice the
  // change. One value, not two, shows that LANGUAGE did not become an entry of its own.
  ASSERT_EQ(reg.EnumValues(HKCU, u"Software\\Tarn\\Lectavo", values), ERROR_SUCCESS);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, u"language");
  EXPECT_EQ(values[0].value.text, u"en");
  std::vector<std::u16string> keys;
  ASSERT_EQ(reg.EnumSubKeys(HKCU, u"SOFTWARE", keys), ERROR_SUCCESS);
  // Writing through TARN made no second key, and the listing still gives the spelling used first.
  EXPECT_EQ(keys, std::vector<std::u16string>{u"tarn"});
  EXPECT_TRUE(reg.KeyExists(HKCU, u"software\\TARN"));
}

TEST_F(RegistryTest, EnumerationOrderIsStableAcrossSaves) {
  // Created out of order on purpose, with mixed case and one non-ASCII initial, so that the sorted
  // listing below cannot come from creation order.
  for (auto name : {u"gamma", u"Beta", u"alpha", u"ALPHA2", u"Ćma", u"delta"})
    ASSERT_EQ(reg.CreateKey(HKCU, std::u16string(u"K\\") + name), ERROR_SUCCESS);
  // "alpha" is also the name of a subkey of K. Keys and values have separate names, so neither
  // hides the other.
  for (auto name : {u"zulu", u"Echo", u"alpha"}) ASSERT_EQ(reg.SetDWord(HKCU, u"K", name, 1), ERROR_SUCCESS);
  ASSERT_EQ(reg.SetDWord(HKCU, u"K", u"ZULU", 2), ERROR_SUCCESS);  // replaced in place, not moved

  // Subkeys are listed sorted without regard to case: alpha precedes ALPHA2, which a plain
  // comparison would put first. Ćma comes after gamma, so the order is not that of the Polish
  // alphabet, where Ć follows C. Values, by contrast, keep the order in which they were first
  // written.
  const std::vector<std::u16string> expectedKeys{u"alpha", u"ALPHA2", u"Beta", u"delta", u"gamma", u"Ćma"};
  const std::vector<std::u16string> expectedValues{u"zulu", u"Echo", u"alpha"};
  for (Registry* r : {&reg, Reopen().release()}) {
    // The reopened object arrives as a released raw pointer and is owned again here. For reg the
    // owner stays null, since the fixture holds that object and deleting it here would destroy it
    // twice.
    std::unique_ptr<Registry> owned(r == &reg ? nullptr : r);
    std::vector<std::u16string> keys;
    std::vector<RegNamedValue> values;
    ASSERT_EQ(r->EnumSubKeys(HKCU, u"K", keys), ERROR_SUCCESS);
    ASSERT_EQ(r->EnumValues(HKCU, u"K", values), ERROR_SUCCESS);
    EXPECT_EQ(keys, expectedKeys);
    std::vector<std::u16string> names;
    for (const auto& v : values) names.push_back(v.name);
    EXPECT_EQ(names, expectedValues);
    // The 2 written as ZULU is found at zulu's old place, the first.
    EXPECT_EQ(values[0].value.dword, 2u);
  }
  std::vector<std::u16string> none;
  // A key without children succeeds with an empty list, while a missing key is an error, so
  // callers can tell the two apart.
  EXPECT_EQ(reg.EnumSubKeys(HKCU, u"K\\alpha", none), ERROR_SUCCESS);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(reg.EnumSubKeys(HKCU, u"K\\missing", none), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeletingAKeyRemovesItsWholeSubtreeAndNothingElse) {
  // One write creates the whole chain A, A\B, A\B\C and A\B\C\D.
  ASSERT_EQ(reg.SetString(HKCU, u"A\\B\\C\\D", u"deep", u"x"), ERROR_SUCCESS);
  ASSERT_EQ(reg.SetDWord(HKCU, u"A\\B", u"mid", 1), ERROR_SUCCESS);
  // "Bee" starts with "B", so a deletion that compared path text without regard to the separator
  // would take this key too.
  ASSERT_EQ(reg.SetDWord(HKCU, u"A\\Bee", u"sibling", 2), ERROR_SUCCESS);
  ASSERT_EQ(reg.SetDWord(HKCU, u"A", u"top", 3), ERROR_SUCCESS);

  // The path is given in small letters: deletion matches names as reading does.
  EXPECT_EQ(reg.DeleteKey(HKCU, u"a\\b"), ERROR_SUCCESS);
  auto fresh = Reopen();
  for (Registry* r : {&reg, fresh.get()}) {
    EXPECT_FALSE(r->KeyExists(HKCU, u"A\\B"));
    EXPECT_FALSE(r->KeyExists(HKCU, u"A\\B\\C\\D"));
    uint32_t d = 0;
    EXPECT_EQ(r->GetDWord(HKCU, u"A\\Bee", u"sibling", d), ERROR_SUCCESS);
    EXPECT_EQ(r->GetDWord(HKCU, u"A", u"top", d), ERROR_SUCCESS);
  }
  EXPECT_EQ(reg.DeleteKey(HKCU, u"A\\B"), ERROR_FILE_NOT_FOUND);
  // The root cannot be deleted, and the refusal has a code different from that of a missing key.
  EXPECT_EQ(reg.DeleteKey(HKCU, u""), ERROR_ACCESS_DENIED);
  // A later Set creates the deleted key afresh, empty but for the new value.
  ASSERT_EQ(reg.SetDWord(HKCU, u"A\\B", u"new", 4), ERROR_SUCCESS);
  std::vector<RegNamedValue> values;
  // fresh has already read the store with A\B gone and must now pick up the later write. A count
  // of one also proves that the old value "mid" did not return.
  ASSERT_EQ(fresh->EnumValues(HKCU, u"A\\B", values), ERROR_SUCCESS);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, u"new");
}

TEST_F(RegistryTest, DeletingAValueKeepsTheOthersInOrder) {
  for (auto name : {u"one", u"two", u"three"}) ASSERT_EQ(reg.SetDWord(HKCU, u"K", name, 1), ERROR_SUCCESS);
  // The first call finds "two" under another spelling. The second then reports it missing, so
  // deleting is not silently repeatable.
  EXPECT_EQ(reg.DeleteValue(HKCU, u"K", u"TWO"), ERROR_SUCCESS);
  EXPECT_EQ(reg.DeleteValue(HKCU, u"K", u"two"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg.DeleteValue(HKCU, u"Missing", u"two"), ERROR_FILE_NOT_FOUND);
  std::vector<RegNamedValue> values;
  ASSERT_EQ(Reopen()->EnumValues(HKCU, u"K", values), ERROR_SUCCESS);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, u"one");
  EXPECT_EQ(values[1].name, u"three");
}

TEST_F(RegistryTest, AnObjectSeesChangesMadeThroughAnother) {
  auto other = Reopen();
  std::u16string s;
  EXPECT_EQ(other->GetString(HKCU, u"K", u"v", s), ERROR_FILE_NOT_FOUND);  // caches "no file"
  // Equal sizes in quick succession: only the write stamp tells them apart.
  for (const std::u16string v : {u"aaaa", u"bbbb", u"cccc"}) {
    ASSERT_EQ(reg.SetString(HKCU, u"K", u"v", v), ERROR_SUCCESS);
    ASSERT_EQ(other->GetString(HKCU, u"K", u"v", s), ERROR_SUCCESS);
    EXPECT_EQ(s, v);
  }
  // Now the other way round: the object that has only read so far deletes, and the one that wrote
  // must see it.
  ASSERT_EQ(other->DeleteKey(HKCU, u"K"), ERROR_SUCCESS);
  EXPECT_FALSE(reg.KeyExists(HKCU, u"K"));
}

TEST(RegistryFolder, ComesFromTheEnvironmentInTheDocumentedOrder) {
  // A relative HOME names no home: the user database's stands in for it.
  std::string user;
  {
    // The block limits the change to this one reading; HOME is back before the cases run.
    ScopedEnv unset("HOME", nullptr);
    user = HomeFolder();
  }
  // The last two cases build their expected paths from this folder; an empty one would turn them
  // into "/.config/tarn/registry".
  ASSERT_FALSE(user.empty());
  // The first usable variable wins. The store root is taken as it stands, XDG_CONFIG_HOME gets
  // "/tarn/registry" appended, and HOME gets "/.config/tarn/registry". An empty value counts as
  // not set, and a relative XDG_CONFIG_HOME is passed over: with "relative/ignored" and "/h" the
  // result is "/h/.config/tarn/registry".
  struct Case {
    const char *root, *xdg, *home;
    std::string expected;
  } cases[] = {
      {"/r/store", "/x/config", "/h", "/r/store"},
      {"", "/x/config", "/h", "/x/config/tarn/registry"},
      {"", "", "/h", "/h/.config/tarn/registry"},
      {"", "relative/ignored", "/h", "/h/.config/tarn/registry"},
      {"", "", "rel", user + "/.config/tarn/registry"},
      {"", "relative/ignored", ".", user + "/.config/tarn/registry"},
  };
  for (const auto& c : cases) {
    // All three are set for every case, so nothing from the environment of the test run can decide
    // the result. DefaultFolder must read them anew on each call, or later cases would get the
    // first answer.
    ScopedEnv root("TARN_REGISTRY_ROOT", c.root), xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
    EXPECT_EQ(Registry::DefaultFolder(), c.expected);
  }
}

TEST(RegistryFolder, TheProcessWideStoreLivesWhereTheEnvironmentSays) {
  ScratchFolder scratch;
  // Must come before the first call of Default below, which picks its store by this variable.
  ScopedEnv root("TARN_REGISTRY_ROOT", scratch / "store");
  Registry& reg = Registry::Default();
  EXPECT_EQ(&reg, &Registry::Default());
  EXPECT_EQ(reg.folder(), scratch / "store");
  ASSERT_EQ(reg.SetDWord(HKCU, u"K", u"v", 1), ERROR_SUCCESS);
  // The root's values are kept in a file named after it, directly in the store folder.
  EXPECT_TRUE(ReadFileBytes(scratch / "store/HKCU.reg").starts_with("TARN-REGISTRY 1 HKCU "));

  // A folder named later (a host giving each run its own) has a store of
  // its own; naming the first again gives the first store with its values.
  {
    ScopedEnv other("TARN_REGISTRY_ROOT", scratch / "other");
    Registry& second = Registry::Default();
    // The reference from the first call stays in use while a second store is made, so Default must
    // add a store and not replace the one it has.
    EXPECT_NE(&second, &reg);
    EXPECT_EQ(second.folder(), scratch / "other");
    EXPECT_FALSE(second.KeyExists(HKCU, u"K"));
  }
  // The variable names the first folder again. The same address means the first object was kept
  // all along, not built anew.
  EXPECT_EQ(&Registry::Default(), &reg);
  uint32_t value = 0;
  EXPECT_EQ(Registry::Default().GetDWord(HKCU, u"K", u"v", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
}
