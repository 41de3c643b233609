// Pages of the control center shown in a host window on the tests' private
// desktop: the languages they are shown in, their elements by id with their
// boxes and states, and real clicks on them through the X server.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <ostream>
#include <string>

#include "center/ui/host/html_host.h"
#include "platform/testing/x_desktop.h"
#include "platform/text.h"

namespace center::test {

// A language of the pages: its id and the code in the pictures' names.
struct Language {
  uint16_t langId;
  const char* code;
};

// A case's parameter as the test's name shows it: the language's code, the
// same in every run (a value without a printer shows its bytes, pointers
// among them).
inline void PrintTo(const Language& language, std::ostream* out) { *out << language.code; }

inline HELEMENT PageElement(HLVIEW view, const std::u16string& id) {
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(view, &root);
  return FindElementById(root, id);
}

// The element's border box in the view's coordinates.
inline HL_RECT PageBox(HLVIEW view, const std::u16string& id) {
  HL_RECT r{};
  HTMLayoutGetElementLocation(PageElement(view, id), &r, ROOT_RELATIVE | BORDER_BOX);
  return r;
}

inline unsigned PageState(HLVIEW view, const std::u16string& id) {
  unsigned s = 0;
  HTMLayoutGetElementState(PageElement(view, id), &s);
  return s;
}

// Clicks the middle of the element's box on the screen, as a person does.
inline ::testing::AssertionResult ClickPageElement(plat::test::XDesktop& desktop, const QWidget& window,
                                                   HLVIEW view, const std::u16string& id) {
  const HL_RECT r = PageBox(view, id);
  const QPoint at = window.mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  if (desktop.Click(at.x(), at.y())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no click on " << plat::U16ToUtf8(id);
}

}  // namespace center::test
