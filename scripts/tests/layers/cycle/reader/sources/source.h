// Reaches up into the main dialog: a direction the table forbids, and a cycle.
#pragma once

#include "reader/home/dialog.h"
