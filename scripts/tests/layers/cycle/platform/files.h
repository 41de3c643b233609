// The platform below the HTML engine reaching up into it.
#pragma once

#include "platform/htmlayout/engine.h"
