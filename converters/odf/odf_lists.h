// List styles and numbering of the ODF reader: the styles collected from
// "text:list-style" elements, the list state the list tags change, and the
// number text of each format.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace conv {

enum class NumberFormat {
  Decimal,
  LowerAlpha,
  UpperAlpha,
  LowerRoman,
  UpperRoman,
  LowerLetterSync,
  UpperLetterSync
};
enum class ListLevelKind { Number = 0, Bullet = 1, None = 2 };

constexpr int kListLevels = 10;

struct ListLevel {
  NumberFormat format = NumberFormat::Decimal;
  int displayLevels = 1;
  int startValue = 1;
  bool letterSync = false;
  char16_t bullet = 0x2022;
  std::u16string prefix, suffix;
  ListLevelKind kind = ListLevelKind::Number;
  int counter = 1;
};

struct ListStyle {
  std::u16string name;
  bool consecutive = false;
  int lastDepth = 0;
  ListLevel levels[kListLevels];
};

struct ListState {
  std::vector<std::unique_ptr<ListStyle>> styles;  // newest first
  std::map<std::u16string, ListStyle*> byName;
  ListStyle defaultStyle;
  ListStyle* current = &defaultStyle;
  int depth = 0;          // open list levels, 0 to 10
  int overflowDepth = 0;  // list starts beyond the tenth level still open
  bool itemNumbered = false;
  bool continueNumbering = false;

  // Level d (1-based) of the current style.
  ListLevel& level(int d) { return current->levels[d - 1]; }
};

// The number text of `n` in `format`. Roman numbers above 3999 and letter
// runs longer than kMaxLetterRun fall back to decimal.
constexpr int kMaxLetterRun = 16;
std::u16string FormatNumber(int n, NumberFormat format);
std::u16string ToDecimal(int n);
std::u16string ToAlpha(int n, bool upper);
std::u16string ToLetterSync(int n, bool upper);
std::u16string ToRoman(int n, bool upper);

// A number attribute: optional "-", then digits up to the first other
// character, clamped to +-kMaxAttributeNumber.
constexpr int kMaxAttributeNumber = 1000000000;
int ParseAttributeNumber(const std::u16string& value);

}  // namespace conv
