// The application reaching up into the windows that put it on the desktop.
#include "center/ui/desktop/desktop.h"
