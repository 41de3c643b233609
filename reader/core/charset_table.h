// Charset names of XML declarations and their Windows code pages.
#pragma once

#include <cstddef>

struct CharsetCodePage {
  const char* name;  // lower-case ASCII
  int codePage;
};

extern const CharsetCodePage CharsetCodePageTable[];
extern const size_t CharsetCodePageTableSize;
