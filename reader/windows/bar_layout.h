// The main window's rebar as its logic sees it: four bands (1 the buttons
// bar, 2 the volume bar, 3 the speed bar, 4 the voice bar) in an order, each
// shown or hidden, with a width; where rows break; and the buttons bar's
// style (1 icons with text, 2 icons only). The settings keep the order and
// the widths ("typeSequence", "widthSequence") and the style
// ("iconsPlusText").
#pragma once

#include <array>
#include <cstddef>
#include <vector>

inline constexpr int kBandCount = 4;
inline constexpr int kBandButtons = 1;
inline constexpr int kBandVolume = 2;
inline constexpr int kBandSpeed = 3;
inline constexpr int kBandVoice = 4;

// The rebar keeps this much of its width free before a row breaks.
inline constexpr int kRebarBreakMargin = 5;

class CBarLayout {
 public:
  CBarLayout();

  // Puts the bands in the order of `ids` (the first `count` of them; ids
  // outside 1 .. 4 and ids already placed are skipped), the missing bands
  // after them in the order 1 .. 4. With `widths`, each placed id takes the
  // width given beside it (0 hides its band); the bands appended keep theirs.
  // Then rows break where the widths pass the rebar's width.
  void SetBarLayout(const int* ids, const int* widths, int count, int rebarWidth);
  // The bands in their order with their widths (0 for a hidden band); false
  // when either array is missing. Both hold four entries.
  bool GetBarLayout(int* ids, int* widths) const;

  int IdAt(int position) const { return order_[std::size_t(position)]; }
  int PositionOf(int id) const;
  bool IsVisible(int id) const;
  void ToggleBand(int id);
  void ShowBand(int id, bool show);
  // The band's width as the window last measured it (kept while hidden).
  int Width(int id) const;
  void SetWidth(int id, int width);
  // Whether a new row starts at the band at `position`.
  bool BreaksBefore(int position) const { return breaks_[std::size_t(position)]; }
  // Recomputes the row breaks for a rebar this wide from the bands' widths.
  void ComputeBreaks(int rebarWidth);

  // Buttons bar style: 1 icons with text, 2 icons only; other values are refused.
  bool SetButtonsStyle(int style);
  int ButtonsStyle() const { return buttonsStyle_; }

 private:
  static bool Valid(int id) { return id >= 1 && id <= kBandCount; }

  std::array<int, kBandCount> order_{1, 2, 3, 4};
  std::array<int, kBandCount + 1> width_{};  // by id
  std::array<bool, kBandCount + 1> hidden_{};
  std::array<bool, kBandCount> breaks_{};
  int buttonsStyle_ = 1;
};
