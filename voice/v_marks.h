/* Word marks carried through text rewriting. */
#pragma once

/* One word of the caller's text: `source` is the token end position in the
 * caller's narrow text and never changes; `current` follows the text through
 * every rewrite. An array of marks ends with {-1, -1}. */
typedef struct v_text_mark {
  int source;
  int current;
} v_text_mark;
