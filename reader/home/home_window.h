// The main dialog as its parts see it: the window everything of the reader
// reports to (made at the start, so its parts ask for it when they need
// it), and the close that ends the reader as the window's close does.
#pragma once

#include "platform/messages.h"

class IHomeWindow {
 public:
  virtual ~IHomeWindow() = default;
  // The dialog's window; null before the start.
  virtual plat::HWND Window() const = 0;
  // Closes the reader as the window's close does: changed texts are offered
  // for saving first, and a cancelled save keeps the reader open.
  virtual void Close() = 0;
};
