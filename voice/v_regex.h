/* Regular expressions over ISO-8859-2 bytes.
 *
 * The user dictionary's expressions are POSIX extended expressions whose
 * character classes and case folding include the nine Polish letter pairs of
 * ISO-8859-2. glibc's regcomp does this in no locale we can rely on, so
 * patterns are rewritten first: every bracket expression becomes an explicit
 * list of bytes (classes expanded, case partners added) and every Polish letter
 * outside brackets becomes a pair. Compiling and matching run in a thread-local
 * C locale, so the process locale is never touched and bytes stay bytes. */
#pragma once

#include <regex.h>

#include <string>

/* Compiles `pattern`; `icase` folds ASCII and Polish case pairs. Returns 0 or
 * a regcomp error code (REG_ECTYPE for an unknown class, REG_EBRACK ...). */
int vre_compile(regex_t* re, const char* pattern, bool icase);
int vre_exec(const regex_t* re, const char* text, size_t nmatch, regmatch_t* match, int eflags);
void vre_free(regex_t* re);

/* The rewritten pattern handed to regcomp (exposed for tests); `error`
 * receives 0 or a regcomp error code. */
std::string vre_translate(const char* pattern, bool icase, int* error);

/* Class membership and case partner of a byte, as the dictionary defines
 * them. A byte without a partner is its own partner. */
bool vre_in_class(const char* name, unsigned char c, bool* known);
unsigned char vre_case_partner(unsigned char c);
