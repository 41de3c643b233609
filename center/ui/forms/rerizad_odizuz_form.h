// The control center's main window: a frameless, translucent top-level window whose whole face is
// the page "RerizadOdizuzForm" of the resource libraries. Around the drawn frame lies a transparent
// margin that the window's shape leaves out, so clicks there reach the windows behind; inside the
// frame the caption (the frame less its content and the link area) moves the window with the
// desktop's own move, and the content is the page's.
#pragma once

#include <QTimer>
#include <memory>
#include <optional>

#include "center/ui/forms/main_page.h"
#include "center/ui/forms/resource_page_window.h"

namespace center {

class IResourceManager;

// Client size and the drawn frame's rectangles, in client coordinates.
inline constexpr int kMainWindowWidth = 712;
inline constexpr int kMainWindowHeight = 485;
inline constexpr HL_RECT kMainFrameRect{20, 19, 693, 466};
inline constexpr HL_RECT kMainContentRect{21, 109, 692, 428};

enum class HitCode : int { Nowhere = 0, Client = 1, Caption = 2 };

// Where a point of the client area falls. `link` is the link area's box and `prompt` the open
// prompt box's border box, when there are.
HitCode MainWindowHitTest(int x, int y, const HL_RECT& client, const std::optional<HL_RECT>& link,
                          const std::optional<HL_RECT>& prompt);

class RerizadOdizuzForm : public ResourcePageWindow {
 public:
  // The page is read from `resources`; its state comes from `services`.
  RerizadOdizuzForm(IResourceManager& resources, IMainWindowServices& services);
  ~RerizadOdizuzForm() override;

  MainPage& page() { return *page_; }
  // Loads the page and reads everything it shows; the window is sized and centred on the screen.
  void create();
  // The page again in the resource manager's current language, on the settings panel.
  void onLanguageChanged();
  void refresh() { page_->refresh(); }
  // The hit code of a point in client coordinates.
  HitCode hitTest(const QPoint& point);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadPage();
  static int eventProc(void* tag, HELEMENT he, unsigned group, void* params);

  IMainWindowServices& services_;
  std::unique_ptr<MainPage> page_;
  QTimer progressTimer_;
};

}  // namespace center
