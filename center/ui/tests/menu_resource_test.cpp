// Menus read from XML, and the tray menu in every language library the
// build makes.
#include "center/ui/menu_resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "center/app/framework/text.h"
#include "center/ui/resource_library.h"
#include "platform/text.h"

namespace center {
namespace {

// Calls `check` with every language library the build makes.
void ForEachLanguageLibrary(const std::function<void(ResourceModule&)>& check) {
  // A library that fails to load ends the whole loop, because the assertion returns from this
  // function. A fatal failure inside `check` returns only from `check`, so the libraries after it
  // are still tried. The module lives for one pass, so `check` must not keep the reference.
  for (const char* name :
       {"Kalemo-1033", "Kalemo-1045", "Kalemo-1048", "Kalemo-1041", "Lectavo-1033", "Lectavo-1045"}) {
    SCOPED_TRACE(name);
    auto module =
        ResourceModule::load(plat::Utf8ToU16(std::string(CENTER_RESOURCES_DIR) + "/" + name + ".rcc"));
    ASSERT_TRUE(module);
    check(*module);
  }
}

// The XML is held by the caller's string, which outlives the call, so the view is valid for as
// long as the reader needs it.
std::optional<std::vector<MenuEntry>> Read(const std::string& xml) {
  return ReadMenuResource(MemoryView(xml));
}

TEST(MenuResource, ItemsAndSeparatorsInOrder) {
  const auto menu = Read(
      "<Menu><Item Id='12000' Text='&amp;Open' Default='true'/><Separator/>"
      "<Item Id='118' Text='Quit'/></Menu>");
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->size(), 3u);
  EXPECT_EQ((*menu)[0].id, 12000);
  EXPECT_EQ((*menu)[0].text, u"&Open");
  EXPECT_TRUE((*menu)[0].isDefault);
  // A separator takes a place in the list as an entry with id 0. Items can't have that id, as the
  // next test shows, so the id alone tells the two apart.
  EXPECT_EQ((*menu)[1].id, 0);
  EXPECT_EQ((*menu)[2].id, 118);
  EXPECT_FALSE((*menu)[2].isDefault);
}

TEST(MenuResource, BrokenMenusAreRefused) {
  // Each text has one thing wrong: no XML at all, another root, an id that is missing, no number
  // or zero, a missing text, an unknown element, or an element left open. One bad item refuses the
  // whole menu instead of being skipped.
  for (const char* xml : {
           "",
           "not xml",
           "<Dialog/>",
           "<Menu><Item Text='No id'/></Menu>",
           "<Menu><Item Id='x' Text='Bad id'/></Menu>",
           "<Menu><Item Id='0' Text='Zero'/></Menu>",
           "<Menu><Item Id='5'/></Menu>",
           "<Menu><Button Id='5' Text='Other element'/></Menu>",
           "<Menu><Item Id='5' Text='Unclosed'>",
       })
    EXPECT_FALSE(Read(xml)) << xml;
}

TEST(MenuResource, EveryLanguageLibraryHasTheTrayMenu) {
  ForEachLanguageLibrary([](ResourceModule& module) {
    const auto bytes = module.find(kMenuResourceType, 115);
    ASSERT_TRUE(bytes);
    const auto menu = ReadMenuResource(*bytes);
    ASSERT_TRUE(menu);
    // The ids are compared as one list, so a missing, extra or moved item fails in whichever
    // language has it. The 0 before 118 is the separator.
    std::vector<int> ids;
    for (const MenuEntry& entry : *menu) ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<int>{12000, 117, 120, 0, 118}));
  });
}

// Each item of the tray menu has its own access key in every language: with two items on one
// key, the key only moves between them and starts neither.
TEST(MenuResource, EveryTrayMenuItemHasAnAccessKeyOfItsOwn) {
  ForEachLanguageLibrary([](ResourceModule& module) {
    const auto bytes = module.find(kMenuResourceType, 115);
    ASSERT_TRUE(bytes);
    const auto menu = ReadMenuResource(*bytes);
    ASSERT_TRUE(menu);
    std::map<char16_t, std::u16string> keys;
    for (const MenuEntry& entry : *menu) {
      // Separators have no text to look for a key in.
      if (entry.id == 0) continue;
      const size_t amp = entry.text.find(u'&');
      // The mark must have a character after it: "Open&" fails here, which also keeps the substr
      // below from giving an empty string. For "&Open" the mark is at 0 and the key is "o".
      ASSERT_TRUE(amp != std::u16string::npos && amp + 1 < entry.text.size()) << plat::U16ToUtf8(entry.text);
      // Lower case makes "&Open" and "&options" count as the same key.
      const char16_t key = ToLowerCopy(entry.text.substr(amp + 1, 1))[0];
      // emplace leaves an entry that is already there alone, so on a clash `at` points to the
      // earlier item and the message can name both.
      const auto [at, fresh] = keys.emplace(key, entry.text);
      EXPECT_TRUE(fresh) << plat::U16ToUtf8(entry.text) << " and " << plat::U16ToUtf8(at->second);
    }
  });
}

TEST(DialogResource, ControlsInOrderAndBrokenDialogsRefused) {
  const auto dialog = ReadDialogResource(MemoryView(std::string(
      "<Dialog Caption='Updates' Width='460' Height='300'><Label Id='-1' Text='Hello'/><List Id='108'/>"
      "<Progress Id='14000'/><Button Id='1' Text='&amp;Go' Default='true'/></Dialog>")));
  // The XML string was a temporary and is gone by now, so the texts checked below must belong to
  // the dialog itself.
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->caption, u"Updates");
  EXPECT_EQ(dialog->width, 460);
  ASSERT_EQ(dialog->controls.size(), 4u);
  // The label is accepted with the id -1, so a negative id is valid for a control.
  EXPECT_EQ(dialog->controls[0].kind, DialogControl::Kind::Label);
  EXPECT_EQ(dialog->controls[0].text, u"Hello");
  EXPECT_EQ(dialog->controls[1].id, 108);
  EXPECT_EQ(dialog->controls[3].kind, DialogControl::Kind::Button);
  EXPECT_TRUE(dialog->controls[3].isDefault);
  // Refused are another root, a missing height, a zero width, an unknown control, a list without
  // an id, and an element left open. As with menus, one bad control refuses the whole dialog.
  for (const char* xml : {
           "<Menu/>",
           "<Dialog Width='10'/>",
           "<Dialog Width='0' Height='10'/>",
           "<Dialog Width='10' Height='10'><Slider Id='3'/></Dialog>",
           "<Dialog Width='10' Height='10'><List/></Dialog>",
           "<Dialog Width='10' Height='10'><List Id='1'>",
       })
    EXPECT_FALSE(ReadDialogResource(MemoryView(std::string(xml)))) << xml;
}

TEST(DialogResource, EveryLanguageLibraryHasTheUpdatesWindow) {
  ForEachLanguageLibrary([](ResourceModule& module) {
    const auto bytes = module.find(kDialogResourceType, 113);
    ASSERT_TRUE(bytes);
    const auto dialog = ReadDialogResource(*bytes);
    ASSERT_TRUE(dialog);
    std::vector<int> ids;
    for (const DialogControl& control : dialog->controls) ids.push_back(control.id);
    // This fixes both the set of controls and their order in each library, so a control added to
    // the window has to be added in every language and here.
    EXPECT_EQ(ids, (std::vector<int>{-1, 108, 14001, 14000, 1, 2}));
  });
}

}  // namespace
}  // namespace center
