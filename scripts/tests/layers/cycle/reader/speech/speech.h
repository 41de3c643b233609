// A logic header that includes a test helper.
#pragma once

#include "reader/core/tests/fixture.h"
