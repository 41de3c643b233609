// The product table and the installed products over fixture registries in a
// private store, and starting the player as a real process.
#include "center/app/products.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "center/app/configuration.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

namespace center {
namespace {

using plat::RegRoot;
using plat::RegValue;

// Checks the product table lookups, InstalledProductList and the player functions against a
// registry kept in a scratch folder. SetUp() records versions for the center, the reader and one
// voice; the tests change values from there and either build a new list or call refresh() to see
// the effect. Lists are compared through Show(), which flattens each product into a plain struct
// that gtest can compare and print. The player test runs a shell script as a real process and
// reads the file it leaves behind.
constexpr char16_t kReaderKey[] = u"Software\\Kalemo\\Kalemo Reader";
constexpr char16_t kLiraeKey[] = u"Software\\Kalemo\\Kalemo Voice\\Lirae22";
constexpr char16_t kTorvinKey[] = u"Software\\Kalemo\\Kalemo Voice\\Torvin22";

// A plain copy of what a product reports; the defaulted comparison lets EXPECT_EQ compare whole
// vectors of them.
struct Shown {
  int id;
  int type;
  std::u16string name;
  std::u16string language;
  std::u16string version;
  bool operator==(const Shown&) const = default;
};

// Found by gtest through the argument's namespace when a comparison fails; the UTF-16 fields are
// converted because a narrow stream cannot print them.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << s.id << "/" << s.type << "/" << plat::U16ToUtf8(s.name) << "/" << plat::U16ToUtf8(s.language)
             << "/" << plat::U16ToUtf8(s.version);
}

std::vector<Shown> Show(const InstalledProductList& list) {
  std::vector<Shown> shown;
  for (const InstalledProduct* p : list.products())
    shown.push_back({p->id(), p->type(), p->displayName(), p->languageCode(), p->version().toString(4)});
  return shown;
}

class ProductsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRerizadOdizuzKey(registry_));
    Version(kCenterKeyPath, u"9.9");
    Version(kReaderKey, u"1.4.2");
    Version(kLiraeKey, u"1.0");
  }
  // A failed ASSERT leaves only this helper, not its caller; when that happens during SetUp(),
  // gtest skips the test body.
  void Version(std::u16string_view key, std::u16string_view version) {
    ASSERT_EQ(registry_.SetString(RegRoot::LocalMachine, key, u"Version", version), 0u);
  }

  plat::test::ScratchFolder scratch_;
  // Must follow scratch_, whose path its initializer uses; it is also destroyed before the folder.
  plat::Registry registry_{scratch_ / "registry"};
};

// Fields are id, type, name, language and version. Id 2 is missing from these three because it
// belongs to Torvin, which SetUp() does not record.
const Shown kCenter{0, 1, u"Kalemo RerizadOdizuz", u"", u"1.0.5.0"};
const Shown kReader{1, 1, u"Kalemo Reader", u"", u"1.4.2.0"};
const Shown kLirae{3, 2, u"Kalemo Lirae", u"PL", u"1.0.0.0"};

TEST_F(ProductsTest, TheInstalledProductsInTableOrder) {
  InstalledProductList list(registry_);
  EXPECT_EQ(Show(list), (std::vector<Shown>{kCenter, kReader, kLirae}))
      << "the control center first, with its own version whatever its key says";
  ASSERT_NE(list.findByCode(u"VOICE_LIRAE"), nullptr);
  EXPECT_EQ(list.findByCode(u"VOICE_LIRAE")->id(), 3);
  EXPECT_EQ(list.findByCode(u"voice_lirae"), nullptr) << "codes compare exactly";
  EXPECT_EQ(list.findByCode(u"VOICE_TORVIN"), nullptr);
}

TEST_F(ProductsTest, AVoiceWhoseVersionDoesNotReadIsLeftOut) {
  const struct Case {
    RegValue version;
    std::optional<std::u16string> shown;
  } cases[] = {
      {RegValue::String(u"1.2.3.456"), u"1.2.3.456"},  // nine characters: the most that fits
      {RegValue::String(u"2"), u"2.0.0.0"},
      {RegValue::String(u"1.10.100.1000"), std::nullopt},
      {RegValue::String(u"1.10.10.10"), std::nullopt},
      {RegValue::String(u"1.x"), std::nullopt},
      {RegValue::String(u""), std::nullopt},
      {RegValue::DWord(1), std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same value and builds a new list, so no result depends on an
    // earlier case or on refresh().
    ASSERT_EQ(registry_.SetValue(RegRoot::LocalMachine, kTorvinKey, u"Version", c.version), 0u);
    InstalledProductList list(registry_);
    const InstalledProduct* torvin = list.findByCode(u"VOICE_TORVIN");
    ASSERT_EQ(torvin != nullptr, c.shown.has_value()) << plat::U16ToUtf8(c.version.text);
    if (torvin) {
      EXPECT_EQ(torvin->version().toString(4), *c.shown);
    }
    // Three products come from SetUp(), and Torvin makes four when its version reads.
    EXPECT_EQ(list.products().size(), torvin ? 4u : 3u) << "the others stay";
  }
}

TEST_F(ProductsTest, RefreshReportsChangesAndRebuildsWhenTheSetChanges) {
  InstalledProductList list(registry_);
  EXPECT_FALSE(list.refresh()) << "nothing changed";

  Version(kReaderKey, u"1.5");
  EXPECT_TRUE(list.refresh());
  EXPECT_EQ(list.findByCode(u"KALEMO_READER")->version().toString(4), u"1.5.0.0");
  // The previous call took over the new version, so a second one finds no difference.
  EXPECT_FALSE(list.refresh());

  ASSERT_EQ(registry_.DeleteKey(RegRoot::LocalMachine, kLiraeKey), 0u);
  EXPECT_TRUE(list.refresh());
  EXPECT_EQ(list.findByCode(u"VOICE_LIRAE"), nullptr);

  Version(kTorvinKey, u"1.1");
  EXPECT_TRUE(list.refresh());
  // With Lirae gone, the center and the reader fill positions 0 and 1, and Torvin comes third.
  EXPECT_EQ(Show(list).at(2), (Shown{2, 2, u"Kalemo Torvin", u"PL", u"1.1.0.0"}));

  Version(kReaderKey, u"1.x");
  EXPECT_TRUE(list.refresh()) << "a product that no longer reads";
  EXPECT_EQ(list.findByCode(u"KALEMO_READER"), nullptr);
  EXPECT_EQ(list.products().size(), 2u);
}

TEST_F(ProductsTest, KeyPathsAndLookups) {
  std::string path;
  EXPECT_TRUE(GetProductKeyPath(2, path));
  EXPECT_EQ(path, "Software\\Kalemo\\Kalemo Voice\\Torvin22");
  EXPECT_TRUE(GetProductKeyPath(9, path));
  EXPECT_EQ(path, "Software\\Kalemo\\Kalemo Player");
  // The limit is the length of the player's path still held in path, 29, while Torvin's path needs
  // 37 characters.
  EXPECT_FALSE(GetProductKeyPath(2, path, path.size()));
  EXPECT_EQ(path, "") << "a path that does not fit with its terminator";
  // Exactly enough: 29 characters and the terminator.
  EXPECT_TRUE(GetProductKeyPath(9, path, 30));
  EXPECT_FALSE(GetProductKeyPath(12, path));

  ASSERT_NE(FindProductBySubkey("lirae22"), nullptr);
  // Case is ignored, but the whole subkey name must match, so "Lirae" without its digits finds
  // nothing.
  EXPECT_EQ(FindProductBySubkey("lirae22")->id, 3);
  EXPECT_EQ(FindProductBySubkey("Lirae"), nullptr);
  for (int id = 0; id < 12; ++id) {
    ASSERT_NE(FindProductById(id), nullptr);
    EXPECT_EQ(FindProductById(id)->id, id) << "a row's id is its position";
  }
  EXPECT_EQ(FindProductById(-1), nullptr);
  EXPECT_EQ(CollectInstalledProductIds(registry_), (std::vector<int>{0, 1, 3}));
}

TEST_F(ProductsTest, ThePlayerStartsOnlyFromARecordedFullPath) {
  EXPECT_FALSE(IsPlayerInstalled(registry_));
  EXPECT_FALSE(StartPlayer(registry_));
  ASSERT_EQ(registry_.SetString(RegRoot::LocalMachine, kPlayerKeyPath, kPlayerPathValue, u""), 0u);
  EXPECT_FALSE(IsPlayerInstalled(registry_));
  EXPECT_FALSE(StartPlayer(registry_));

  // A bare name that a PATH search would normally find, which shows that no such search is made.
  ASSERT_EQ(registry_.SetString(RegRoot::LocalMachine, kPlayerKeyPath, kPlayerPathValue, u"sh"), 0u);
  EXPECT_FALSE(IsPlayerInstalled(registry_)) << "a player that cannot start offers no start";
  EXPECT_FALSE(StartPlayer(registry_)) << "not looked up in PATH";

  const std::string player = scratch_ / "player";
  const std::string mark = scratch_ / "started";
  // The script writes its argument count, so the file proves both that it ran and what it was
  // given.
  plat::test::WriteFileBytes(player, "#!/bin/sh\necho \"$#\" > '" + mark + "'\n");
  chmod(player.c_str(), 0700);
  ASSERT_EQ(
      registry_.SetString(RegRoot::LocalMachine, kPlayerKeyPath, kPlayerPathValue, plat::Utf8ToU16(player)),
      0u);
  EXPECT_TRUE(StartPlayer(registry_));
  // The script runs as a separate process, and the shell creates the file before echo fills it, so
  // the wait is for content, not for existence.
  plat::test::Until([&] { return !plat::test::ReadFileBytes(mark).empty(); });
  EXPECT_EQ(plat::test::ReadFileBytes(mark), "0\n") << "started with no arguments";

  EXPECT_TRUE(IsPlayerInstalled(registry_));

  // A player removed or broken since it was recorded leaves its record behind: its start is not
  // offered, so that the menu item and the button are never dead.
  const std::string text = scratch_ / "player.txt";
  plat::test::WriteFileBytes(text, "not a program");
  chmod(text.c_str(), 0600);
  // Three kinds of stale record: a path with nothing there, a file without execute permission, and
  // a folder, whose execute bit does not make it a program.
  for (const std::string& left : {scratch_ / "missing", text, scratch_.path()}) {
    SCOPED_TRACE(left);
    ASSERT_EQ(
        registry_.SetString(RegRoot::LocalMachine, kPlayerKeyPath, kPlayerPathValue, plat::Utf8ToU16(left)),
        0u);
    EXPECT_FALSE(IsPlayerInstalled(registry_));
    EXPECT_FALSE(StartPlayer(registry_));
  }
}

}  // namespace
}  // namespace center
