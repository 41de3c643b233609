// Drives a skinned context menu in a test: the menu is opened by the right
// button or the context key (or whatever opens it), what it shows is
// recorded (each command with its text, enabled and checked state, the
// items of its submenus too), it may be saved as a picture, and one command
// is chosen as the user would, in a submenu as well (or none, and the menu
// is closed).
#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/testing/shots.h"
#include "reader/controls/menu_qt.h"

namespace menutest {

struct ShownItem {
  unsigned id;
  bool enabled, checked;
  std::u16string text;  // the item's text, its "&" and its shortcut after a tab included
  int depth = 0;        // 0 in the menu itself, 1 in its submenus, ...
};

struct ShownMenu {
  bool opened = false;
  std::vector<ShownItem> items;
  std::vector<unsigned> Ids() const {
    std::vector<unsigned> ids;
    for (const ShownItem& i : items) ids.push_back(i.id);
    return ids;
  }
  const ShownItem* Find(unsigned id) const {
    for (const ShownItem& i : items)
      if (i.id == id) return &i;
    return nullptr;
  }
};

// The context key on a widget (the menu of its selected row).
inline void PressContextKey(QWidget* w) {
  QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0), w->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(w, &e);
}

// The right button at a point of a scrolling list's viewport.
inline void RightClick(QWidget* viewport, QPoint at) {
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &e);
}

// The items of a popup and its submenus, depth first; the action of
// `command` (enabled) is kept in `chosen`.
inline void RecordItems(QMenu* popup, int depth, unsigned command, ShownMenu& shown, QAction*& chosen) {
  for (QAction* a : popup->actions()) {
    if (a->isSeparator()) continue;
    if (QMenu* sub = a->menu()) {
      RecordItems(sub, depth + 1, command, shown, chosen);
      continue;
    }
    const CNewMenuItemData* record = ctl::RecordOfAction(a);
    if (!record) continue;
    const auto id = static_cast<unsigned>(record->m_nID);
    shown.items.push_back({id, a->isEnabled(), a->isChecked(), record->m_szMenuText, depth});
    if (id == command && a->isEnabled() && !chosen) chosen = a;
  }
}

// Runs `open`, answers the first skinned menu it shows by choosing
// `command` (0: none) and returns what that menu showed. With a picture
// path the open menu is saved there first; `look` may look at the open
// menu before the choice (to take a picture of its own, for example).
inline ShownMenu ChooseInMenu(const std::function<void()>& open, unsigned command,
                              const std::string& picture = {}, const std::function<void(QMenu*)>& look = {}) {
  ShownMenu shown;
  int waited = 0;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    waited += 10;
    auto* popup = dynamic_cast<ctl::CNewMenuPopup*>(QApplication::activePopupWidget());
    if (!popup || shown.opened) {
      if (popup && waited > 3000) popup->close();
      if (waited > 3000) poll.stop();
      return;
    }
    shown.opened = true;
    QAction* chosen = nullptr;
    RecordItems(popup, 0, command, shown, chosen);
    if (!picture.empty()) {
      EXPECT_TRUE(plat::test::SavePicture(popup->grab().toImage(), picture));
    }
    if (look) look(popup);
    if (chosen) chosen->trigger();
    popup->close();
  });
  poll.start();
  open();
  poll.stop();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  return shown;
}

// Runs `run` and cancels every modal dialog of type `Dialog` that opens
// meanwhile; returns how many did.
template <class Dialog>
int CancelModals(const std::function<void()>& run) {
  int count = 0;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget())) {
      ++count;
      static_cast<QDialog*>(dialog)->reject();
    }
  });
  watch.start();
  run();
  watch.stop();
  return count;
}

}  // namespace menutest
