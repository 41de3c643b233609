// Global hot keys on X11: each registration grabs its key combination on
// the root window (with and without Num Lock and Caps Lock, which X counts
// as modifiers), and a native event filter turns a press of a grabbed
// combination into WM_HOTKEY (wParam the id) to the owner. Elsewhere (a
// Wayland session, the offscreen platform) there is no registrar: global
// keys become the windows' accelerators.
#pragma once

#include <QAbstractNativeEventFilter>
#include <memory>
#include <vector>

#include "reader/windows/hot_keys.h"

// The X keysym of a virtual key (0 when it has none).
unsigned long KeysymOfVirtualKey(unsigned virtualKey);
// The X modifier mask of registration modifiers (MOD_ALT, MOD_CONTROL, MOD_SHIFT).
unsigned X11ModifiersOf(unsigned modifiers);

class CX11HotKeys : public IHotKeyRegistrar, public QAbstractNativeEventFilter {
 public:
  // Null unless the application runs on X11.
  static std::unique_ptr<CX11HotKeys> Create();
  ~CX11HotKeys() override;

  bool Register(plat::HWND owner, int id, unsigned modifiers, unsigned virtualKey) override;
  void Unregister(plat::HWND owner, int id) override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Grab {
    plat::HWND owner;
    int id;
    unsigned keycode;
    unsigned modifiers;
  };
  CX11HotKeys(void* display, unsigned long root);

  void* display_;  // Display*
  unsigned long root_;
  std::vector<Grab> grabs_;
};
