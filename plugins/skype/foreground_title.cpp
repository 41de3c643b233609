/*
 * Asks the X server which window is active and then for that window's title, over a connection
 * opened and closed within each call. Each step depends on the one before, and a failure at any of
 * them ends in false with the caller's title untouched.
 */
#include "plugins/skype/foreground_title.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace callumo {
namespace {

// Errors come back as values through xcb, so a window that is gone by the
// time it is asked about costs nothing but the answer.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  // The 1 means "only if it exists": an unknown name yields no atom instead of creating one, and
  // Property then refuses it.
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(reply);
  return atom;
}

bool Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
              std::string* bytes, uint8_t* format) {
  if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return false;
  // The length limit counts 32-bit units, so 4096 allows up to 16384 bytes; a longer title is cut
  // there.
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
  if (!reply) return false;
  const int length = xcb_get_property_value_length(reply);
  // On a type mismatch the server still replies, but with the real type and no data, so both are
  // checked.
  const bool ok = reply->type == type && length > 0;
  if (ok) {
    bytes->assign(static_cast<const char*>(xcb_get_property_value(reply)), size_t(length));
    *format = reply->format;
  }
  free(reply);
  return ok;
}

}  // namespace

bool ReadForegroundTitle(std::u16string* title) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display, &screenNumber);
  // xcb_connect does not return null on failure; the error is read from the object, which must be
  // disconnected even then.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // A display of ":0.1" gives screen number 1, so the iterator moves one step from the first root.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  bool found = false;
  std::string bytes;
  uint8_t format = 0;
  if (it.rem && Property(c, it.data->root, Atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, &bytes, &format) &&
      format == 32 && bytes.size() >= 4) {
    xcb_window_t window;
    // Copied out because the byte buffer promises no alignment for a window id.
    std::memcpy(&window, bytes.data(), sizeof window);
    if (window != XCB_WINDOW_NONE &&
        Property(c, window, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), &bytes, &format) &&
        format == 8) {
      *title = plat::Utf8ToU16(bytes);
      found = true;
    }
  }
  xcb_disconnect(c);
  return found;
}

}  // namespace callumo
