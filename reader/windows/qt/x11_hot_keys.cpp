/*
 * Grabs key combinations on the X root window and turns their presses into posted messages.
 * Register translates a virtual key to a keysym and then to a keycode, grabs it under four lock
 * states, and records it in grabs_. The event filter looks each key press up in that list, and
 * Unregister undoes both the grab and the record. Create installs the filter and the destructor
 * removes it, so grabs_ must list exactly what is held.
 */
#include "reader/windows/qt/x11_hot_keys.h"
#include "reader/core/reader_ids.h"

#include <QGuiApplication>

#include "platform/log.h"

// Xlib's macros (Status, None, Bool ...) clash with Qt's names: its headers
// come after every Qt header.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

using plat::WM_HOTKEY;
// The lock modifiers X reports with a key: none, Num Lock (Mod2), Caps Lock, both.
constexpr unsigned kLockMasks[] = {0, Mod2Mask, LockMask, Mod2Mask | LockMask};

// A grab another program holds answers BadAccess; Xlib would end the
// process on it, so errors are counted while grabbing instead.
int g_grabErrors = 0;
// Returning at all is what matters: Xlib ignores the handler's result and carries on, whereas its
// default handler exits.
int CountError(Display*, XErrorEvent*) {
  ++g_grabErrors;
  return 0;
}

}  // namespace

// The ranges rely on X numbering these keysyms consecutively: 0x74 gives XK_F1 + 4, which is
// XK_F5. Letters map to the lower-case keysym; Shift travels separately in the modifier mask.
unsigned long KeysymOfVirtualKey(unsigned vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  switch (vk) {
    case 0x08:
      return XK_BackSpace;
    case 0x09:
      return XK_Tab;
    case 0x0D:
      return XK_Return;
    case 0x13:
      return XK_Pause;
    case 0x1B:
      return XK_Escape;
    case 0x20:
      return XK_space;
    case 0x21:
      return XK_Prior;
    case 0x22:
      return XK_Next;
    case 0x23:
      return XK_End;
    case 0x24:
      return XK_Home;
    case 0x25:
      return XK_Left;
    case 0x26:
      return XK_Up;
    case 0x27:
      return XK_Right;
    case 0x28:
      return XK_Down;
    case 0x2D:
      return XK_Insert;
    case 0x2E:
      return XK_Delete;
    case 0x6A:
      return XK_KP_Multiply;
    case 0x6B:
      return XK_KP_Add;
    case 0x6D:
      return XK_KP_Subtract;
    case 0x6F:
      return XK_KP_Divide;
    case 0xBB:
      return XK_plus;
    case 0xBC:
      return XK_comma;
    case 0xBD:
      return XK_minus;
    case 0xBE:
      return XK_period;
  }
  return 0;
}

// Other modifier bits are dropped without a refusal. The three masks used here must match those
// nativeEventFilter keeps from an event's state, or a grabbed key would find no owner.
unsigned X11ModifiersOf(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & plat::MOD_ALT) mask |= Mod1Mask;
  if (modifiers & plat::MOD_CONTROL) mask |= ControlMask;
  if (modifiers & plat::MOD_SHIFT) mask |= ShiftMask;
  return mask;
}

std::unique_ptr<CX11HotKeys> CX11HotKeys::Create() {
  // The display is borrowed from Qt and is not closed here, so it must stay open as long as this
  // object holds grabs.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display()) return nullptr;
  Display* display = x11->display();
  std::unique_ptr<CX11HotKeys> keys(new CX11HotKeys(display, DefaultRootWindow(display)));
  qGuiApp->installNativeEventFilter(keys.get());
  return keys;
}

CX11HotKeys::CX11HotKeys(void* display, unsigned long root) : display_(display), root_(root) {}

CX11HotKeys::~CX11HotKeys() {
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
  while (!grabs_.empty()) Unregister(grabs_.back().owner, grabs_.back().id);
}

bool CX11HotKeys::Register(plat::HWND owner, int id, unsigned modifiers, unsigned virtualKey) {
  auto* display = static_cast<Display*>(display_);
  const unsigned long keysym = KeysymOfVirtualKey(virtualKey);
  // Keycode 0 means the keyboard lacks the key. It must not reach XGrabKey, where 0 is AnyKey and
  // would grab every key with these modifiers.
  const unsigned keycode = keysym ? XKeysymToKeycode(display, keysym) : 0;
  if (!keycode) {
    plat::LogWarning("hot keys", "key %u has no key on this keyboard", virtualKey);
    return false;
  }
  const unsigned mask = X11ModifiersOf(modifiers);
  // Flushes out errors of earlier requests while the previous handler is still in place, so that
  // they are not counted against this grab.
  XSync(display, False);
  g_grabErrors = 0;
  auto* previous = XSetErrorHandler(CountError);
  for (unsigned lock : kLockMasks)
    XGrabKey(display, int(keycode), mask | lock, root_, True, GrabModeAsync, GrabModeAsync);
  // XGrabKey only queues a request, and its error comes back later. This waits for the answers to
  // all four before the handler is put back and the count is read.
  XSync(display, False);
  XSetErrorHandler(previous);
  if (g_grabErrors > 0) {
    // The variants already grabbed are let go before the refusal returns.
    for (unsigned lock : kLockMasks) XUngrabKey(display, int(keycode), mask | lock, root_);
    XSync(display, False);
    plat::LogInfo("hot keys", "key %u with modifiers %u belongs to another program", virtualKey, modifiers);
    return false;
  }
  // Stored without the lock bits; Unregister adds them again.
  grabs_.push_back({owner, id, keycode, mask});
  return true;
}

// Removes the first entry with this owner and id; an unknown pair does nothing.
void CX11HotKeys::Unregister(plat::HWND owner, int id) {
  auto* display = static_cast<Display*>(display_);
  for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
    if (it->owner != owner || it->id != id) continue;
    // Done when this returns, as the server has handled it: another
    // program may take the key at once.
    for (unsigned lock : kLockMasks) XUngrabKey(display, int(it->keycode), it->modifiers | lock, root_);
    XSync(display, False);
    grabs_.erase(it);
    return;
  }
}

bool CX11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only marks events sent by another client, so it is masked off before the type is
  // compared.
  if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
  const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
  // Drops the lock bits so that one record matches all four grabs: Ctrl+Alt with Num Lock on
  // arrives as 4 + 8 + 16 = 28 and is compared as 12.
  const unsigned state = key->state & (ShiftMask | ControlMask | Mod1Mask);
  for (const Grab& g : grabs_) {
    if (g.keycode != key->detail || g.modifiers != state) continue;
    plat::PostMessage(g.owner, WM_HOTKEY, plat::WPARAM(g.id), 0);
    // True stops Qt from also delivering the press as ordinary key input.
    return true;
  }
  return false;
}
