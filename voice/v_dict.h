/* The user dictionary: an ordered list of rewrite rules (a POSIX extended
 * expression, case-insensitive with the Polish letters, and a replacement),
 * its text file format and the rewriting of a text with its word marks. */
#pragma once

#include <regex.h>

#include "voice/v_marks.h"

typedef struct vd_rule {
  char* pattern;
  char* replacement;
  regex_t compiled;
} vd_rule;

/* Rule pointers ended by a null pointer. The capacity is a whole number of
 * blocks of 512 pointers; it grows block by block and never shrinks. */
typedef struct vd_list {
  vd_rule** rules;
  int count;
  int blocks;
} vd_list;

enum { VD_BLOCK = 512 };

/* 0, or -1 when memory runs out. */
int vd_init(vd_list* list);
void vd_free(vd_list* list);
/* Frees every rule and starts an empty list of one block (0 or -1). */
int vd_cleanup(vd_list* list);

/* Inserts a copy of the rule at `position` (-1 or beyond the count appends).
 * Returns the new count, or -1 when the pattern does not compile, the
 * position is below -1 or memory runs out; nothing is added then. */
int vd_insert(vd_list* list, const char* pattern, const char* replacement, int position);
/* Returns the new count, or -1 for an index outside 0 .. count-1. */
int vd_remove(vd_list* list, int index);

/* Appends the rules of a dictionary file ("-" = standard input). Returns the
 * number of lines of a rule form, or -1 when the file cannot be opened. */
int vd_load(vd_list* list, const char* path);
/* Writes the rules (atomically: a temporary file renamed over `path`).
 * Returns 1, or -1 when creating, writing or closing fails. */
int vd_save(const vd_list* list, const char* path);

/* Rewrites `text` (malloc'ed; freed here) with every rule in order and moves
 * the marks (current offsets) along. Returns the new malloc'ed text, or
 * NULL when memory runs out (the old text is freed all the same). */
char* vd_apply(const vd_list* list, char* text, v_text_mark* marks);

/* The file reader's unescaping of a field: a backslash directly before a
 * double quote is dropped unless it follows a backslash itself. */
void vd_unescape(char* field);
