/* The parts of CMU Flite the front end uses beyond the voice and utterance
 * model; its headers carry no C++ linkage markers. */
#pragma once

#include "voice/v_flite.h"

extern "C" {
#include <flite/cst_cart.h>
#include <flite/cst_synth.h>
}
