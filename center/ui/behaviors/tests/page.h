// A view of the engine showing one page, whose behaviours are attached from the registry as the
// host window attaches them. At the end no element handle may be left used.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "center/ui/behaviors/behavior.h"
#include "center/ui/behaviors/dom.h"

namespace behaviors_testing {

// ASCII text of a page as a narrow string, for comparing in tests.
inline std::string narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += static_cast<char>(c);
  return out;
}

class PageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    root_ = nullptr;
    if (view_) HTMLayoutDestroyView(view_);
    EXPECT_EQ(HTMLayoutUsesHeld(), uses_before_) << "an element handle was used and never released";
  }
  void load(const std::string& html) {
    if (!view_) {
      view_ = HTMLayoutCreateView();
      HTMLayoutSetCallback(
          view_,
          [](NMHL_HEADER* rec, void*) -> uintptr_t {
            if (rec->code == HLN_ATTACH_BEHAVIOR)
              htmlayout::attach_behavior(reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(rec));
            return 0;
          },
          nullptr);
    }
    root_ = nullptr;
    ASSERT_TRUE(HTMLayoutLoadHtml(view_, reinterpret_cast<const uint8_t*>(html.data()), html.size()));
    HELEMENT r = nullptr;
    HTMLayoutGetRootElement(view_, &r);
    root_ = r;
  }
  htmlayout::dom::element find(const char* css) { return root_.find_first("%s", css); }
  unsigned state(const char* css) { return find(css).get_state(); }
  void click(const char* css, unsigned cmd = MOUSE_DOWN, unsigned buttons = MAIN_MOUSE_BUTTON) {
    HTMLayoutTraverseMouseEvent(find(css), cmd, {1, 1}, buttons, 0);
    if (cmd == MOUSE_DOWN) HTMLayoutTraverseMouseEvent(find(css), MOUSE_UP, {1, 1}, buttons, 0);
  }
  int key(const char* focus_css, unsigned code, unsigned alt = 0) {
    if (focus_css) find(focus_css).set_state(STATE_FOCUS);
    return HTMLayoutKeyInput(view_, KEY_DOWN, code, alt);
  }
  unsigned run_posted() { return HTMLayoutDoPostedEvents(view_); }

  HLVIEW view_ = nullptr;
  size_t uses_before_ = HTMLayoutUsesHeld();
  htmlayout::dom::element root_;
};

}  // namespace behaviors_testing
