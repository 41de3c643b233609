// The registered behaviours, constructed in this one unit so they join the list in this order (the
// list runs from the last one back to the first).
#include "center/ui/behaviors/drawing.h"
#include "center/ui/behaviors/forms.h"
#include "center/ui/behaviors/grids.h"
#include "center/ui/behaviors/keys_links.h"
#include "center/ui/behaviors/lists_tabs.h"
#include "center/ui/behaviors/selects_popups.h"
#include "center/ui/behaviors/sizing.h"

namespace htmlayout {

behavior*& registry_head() {
  static behavior* list = nullptr;
  return list;
}

namespace {

collapsible_by_icon collapsible_by_icon_behavior;
expandable_list expandable_list_behavior;
collapsible_list collapsible_list_behavior;
tabs tabs_behavior;
editable_select editable_select_behavior;
select_buddy select_buddy_behavior;
select_checkmark select_checkmark_behavior;
popup popup_behavior;
dropdown dropdown_behavior;
richtext_current_objects richtext_current_objects_behavior;
splitter splitter_behavior;
sizer_factory sizer_behavior;
gripper gripper_behavior;
scroller scroller_behavior;
font_size font_size_behavior;
canvas_factory<chart> chart_behavior("chart");
canvas_factory<graphin_clock> graphin_clock_behavior("graphin-clock");
clock clock_behavior;
path path_behavior;
shellicon shellicon_behavior;
grid grid_behavior;
sortable_grid sortable_grid_behavior;
virtual_grid_factory virtual_grid_behavior;
sample_data_source sample_data_source_behavior;
accesskeys accesskeys_behavior;
command command_behavior;
hyperlink hyperlink_behavior;
hover_click hover_click_behavior;
actions actions_behavior;
form form_behavior;

}  // namespace
}  // namespace htmlayout
