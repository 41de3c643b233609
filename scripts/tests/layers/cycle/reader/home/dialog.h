#pragma once

#include "reader/sources/source.h"
