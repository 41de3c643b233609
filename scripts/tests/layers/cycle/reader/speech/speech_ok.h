// Allowed: the core below the speech.
#pragma once

#include "reader/core/core.h"
