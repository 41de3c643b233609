// The desktop's notification area for the control center's tray manager:
// the icon through QSystemTrayIcon (a StatusNotifierItem where the desktop
// has a watcher, the XEmbed tray otherwise), balloons as freedesktop
// notifications, and the icon's menu from the current language library.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "center/app/tray.h"

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace center {

class ResourceModule;

// The longest texts the notification area takes (in UTF-16 units); longer
// ones are cut.
inline constexpr size_t kTrayTooltipMax = 127;
inline constexpr size_t kBalloonTextMax = 255;
inline constexpr size_t kBalloonTitleMax = 63;

// The menu's resource name in the language library, and the icon's in the
// neutral one.
inline constexpr uint16_t kTrayMenuResource = 115;
inline constexpr char16_t kTrayIconResource[] = u"KalemoTrayIcon";

// `text` cut to at most `max` units, never inside a surrogate pair.
std::u16string CutText(const std::u16string& text, size_t max);

class QtTrayShell : public ITrayShell {
 public:
  struct Resources {
    std::function<std::u16string(const std::u16string& phrase)> translate;
    std::function<std::shared_ptr<ResourceModule>()> neutralModule;
    std::function<std::shared_ptr<ResourceModule>()> languageModule;
  };

  // Attaches itself to `manager` (and detaches when destroyed). Needs the
  // QApplication.
  QtTrayShell(TrayManager& manager, Resources resources);
  ~QtTrayShell() override;
  QtTrayShell(const QtTrayShell&) = delete;
  QtTrayShell& operator=(const QtTrayShell&) = delete;

  bool addIcon() override;
  bool removeIcon() override;
  void showBalloon(const TrayBaloon& balloon) override;
  void showMenu(bool playerInstalled) override;

  // The icon, for who needs its place on the screen.
  QSystemTrayIcon& icon() const { return *icon_; }
  // The menu while it is open, else null.
  QMenu* openMenu() const { return menu_; }
  // The notification service's id of the balloon on screen; 0 while none
  // is on screen or the desktop has no notification service.
  unsigned balloonId() const { return balloonId_; }

 private:
  class Listener;
  void finishBalloon(unsigned id, bool clicked);

  TrayManager& manager_;
  Resources resources_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<Listener> listener_;
  std::unique_ptr<QTimer> fallbackTimer_;
  QMenu* menu_ = nullptr;  // while its loop runs
  unsigned balloonId_ = 0;
  bool balloonUp_ = false;
};

}  // namespace center
