#include "reader/windows/bar_layout.h"

#include <algorithm>

namespace {

// Widths of the bands before the window measures them, by id 1 .. 4.
constexpr std::array<int, kBandCount + 1> kDefaultWidths{0, 300, 120, 120, 220};

}  // namespace

CBarLayout::CBarLayout() : width_(kDefaultWidths) {}

void CBarLayout::SetBarLayout(const int* ids, const int* widths, int count, int rebarWidth) {
  if (!ids) return;
  std::array<int, kBandCount> order{};
  int n = 0;
  auto placed = [&](int id) { return std::find(order.begin(), order.begin() + n, id) != order.begin() + n; };
  // Saved layouts may be damaged: unknown and repeated ids are skipped, and
  // never more than the four bands are walked.
  for (int i = 0; i < count && n < kBandCount; ++i) {
    const int id = ids[i];
    if (!Valid(id) || placed(id)) continue;
    order[size_t(n++)] = id;
    if (widths) {
      hidden_[size_t(id)] = widths[i] == 0;
      if (widths[i] > 0) width_[size_t(id)] = widths[i];
    }
  }
  for (int id = 1; id <= kBandCount; ++id)
    if (!placed(id)) order[size_t(n++)] = id;
  order_ = order;
  ComputeBreaks(rebarWidth);
}

bool CBarLayout::GetBarLayout(int* ids, int* widths) const {
  if (!ids || !widths) return false;
  for (int i = 0; i < kBandCount; ++i) {
    const int id = order_[size_t(i)];
    ids[i] = id;
    widths[i] = hidden_[size_t(id)] ? 0 : width_[size_t(id)];
  }
  return true;
}

int CBarLayout::PositionOf(int id) const {
  const auto at = std::find(order_.begin(), order_.end(), id);
  return at == order_.end() ? -1 : int(at - order_.begin());
}

bool CBarLayout::IsVisible(int id) const { return Valid(id) && !hidden_[size_t(id)]; }

void CBarLayout::ToggleBand(int id) {
  if (Valid(id)) hidden_[size_t(id)] = !hidden_[size_t(id)];
}

void CBarLayout::ShowBand(int id, bool show) {
  if (Valid(id)) hidden_[size_t(id)] = !show;
}

int CBarLayout::Width(int id) const { return Valid(id) ? width_[size_t(id)] : 0; }

void CBarLayout::SetWidth(int id, int width) {
  if (Valid(id) && width > 0) width_[size_t(id)] = width;
}

void CBarLayout::ComputeBreaks(int rebarWidth) {
  // A band that overflows its row stays on it; the next shown band starts
  // the new row.
  breaks_.fill(false);
  int sum = 0;
  bool pending = false;
  for (int i = 0; i < kBandCount; ++i) {
    const int id = order_[size_t(i)];
    const bool hidden = hidden_[size_t(id)];
    const int width = hidden ? 0 : width_[size_t(id)];
    sum += width;
    if (pending && !hidden) breaks_[size_t(i)] = true;
    if (!hidden) pending = false;
    if (sum > rebarWidth - kRebarBreakMargin) {
      pending = true;
      sum = 0;
    }
  }
}

bool CBarLayout::SetButtonsStyle(int style) {
  if (style != 1 && style != 2) return false;
  buttonsStyle_ = style;
  return true;
}
