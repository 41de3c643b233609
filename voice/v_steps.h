/* The voice's count of its own work on this thread: the items of each
 * piece's utterance once its text stages have run, the moves of every feature
 * path walked and the nodes of every tree interpreted, and the joins unit
 * selection weighs. The caps on words, tokens and phrases keep each of them
 * in proportion to the text; a loop that walked further for a longer text
 * shows in the count. */
#pragma once

#include <stdint.h>

inline thread_local uint64_t v_steps_taken = 0;

inline void v_step(uint64_t n = 1) { v_steps_taken += n; }
/* The steps taken on this thread so far. */
inline uint64_t v_steps() { return v_steps_taken; }
