// Menus of the resource libraries: an XML resource of type "MENU" listing
// the items in order.
//
//   <Menu>
//     <Item Id="12000" Text="&amp;Open" Default="true"/>
//     <Separator/>
//     <Item Id="118" Text="Quit"/>
//   </Menu>
//
// "&" before a letter marks its access key ("&&" is a plain "&").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "center/app/framework/files.h"

namespace center {

// The resource type of menus.
inline constexpr char16_t kMenuResourceType[] = u"MENU";

struct MenuEntry {
  // 0 for a separator.
  int id = 0;
  std::u16string text;
  bool isDefault = false;
};

// The entries in order; none when the resource is no such menu (not XML,
// another root, an item without a numeric id above 0 or without text).
std::optional<std::vector<MenuEntry>> ReadMenuResource(const MemoryView& bytes);

}  // namespace center
