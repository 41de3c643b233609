// Test-only exports of the tests' build of the plug-in (RSSRadozo_test.so,
// never shipped): a test host runs a command of the news window's menu and
// reads what the window shows, on the interface thread.
#include <string>

#include "platform/text.h"
#include "platform/ui/ui_thread.h"
#include "plugins/news/news_window.h"

#define RADOZO_TEST_EXPORT extern "C" __attribute__((visibility("default")))

// Runs a menu command of the open news window; false without one.
RADOZO_TEST_EXPORT bool radozoTestCommand(int command) {
  bool done = false;
  plat::ui::RunOnUiThread([&] {
    radozo::Crss_radozoDlg* window = radozo::ModuleWindows().Window();
    if (!window || !window->isVisible()) return;
    window->OnCommand(command);
    done = true;
  });
  return done;
}

// The open window as text: "tab=T row=R" and a line per tab, "caption|
// icon or -|item titles separated by ';'"; empty without a window.
RADOZO_TEST_EXPORT const char* radozoTestWindowState() {
  static std::string text;
  text.clear();
  plat::ui::RunOnUiThread([&] {
    radozo::Crss_radozoDlg* window = radozo::ModuleWindows().Window();
    if (!window || !window->isVisible()) return;
    text =
        "tab=" + std::to_string(window->CurrentTab()) + " row=" + std::to_string(window->CurrentRow()) + "\n";
    for (const radozo::NewsTab& tab : window->Tabs()) {
      text += plat::U16ToUtf8(tab.caption) + "|" + (tab.icon ? "icon" : "-") + "|";
      for (const radozo::FeedItem& item : tab.items) text += plat::U16ToUtf8(item.title) + ";";
      text += "\n";
    }
  });
  return text.c_str();
}
