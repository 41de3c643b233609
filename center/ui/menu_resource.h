// Menus and dialogs of the resource libraries, as XML resources.
//
// A menu (type "MENU") lists its items in order:
//
//   <Menu>
//     <Item Id="12000" Text="&amp;Open" Default="true"/>
//     <Separator/>
//     <Item Id="118" Text="Quit"/>
//   </Menu>
//
// A dialog (type "DIALOG") lists its controls top to bottom; the buttons
// form a row at the bottom. Width and Height are its least size at 100 %.
//
//   <Dialog Caption="Updates" Width="460" Height="300">
//     <Label Id="-1" Text="New versions are available."/>
//     <List Id="108"/>
//     <Progress Id="14000"/>
//     <Button Id="1" Text="&amp;Download" Default="true"/>
//   </Dialog>
//
// In texts "&" before a letter marks its access key ("&&" is a plain "&").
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

// The resource type of dialogs.
inline constexpr char16_t kDialogResourceType[] = u"DIALOG";

struct DialogControl {
  enum class Kind { Label, List, Progress, Button };
  Kind kind = Kind::Label;
  // Negative for controls nobody addresses.
  int id = -1;
  std::u16string text;
  bool isDefault = false;
};

struct DialogTemplate {
  std::u16string caption;
  int width = 0;
  int height = 0;
  std::vector<DialogControl> controls;
};

// None when the resource is no such dialog (not XML, another root, an
// unknown control, an id that is no number, a size that is not positive).
std::optional<DialogTemplate> ReadDialogResource(const MemoryView& bytes);

}  // namespace center
