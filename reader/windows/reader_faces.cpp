#include "reader/windows/reader_faces.h"

#include <algorithm>
#include <mutex>

namespace {

// Widths of the bands when shown, in the order of their ids 1 .. 4.
constexpr std::array<int, kBandCount> kDefaultBandWidths{300, 120, 120, 220};
// Sizes of the faces before any placement is applied.
constexpr FaceRect kMainWindowStart{0, 0, 630, 690};
constexpr FaceRect kAppletStart{0, 0, 340, 90};

std::mutex g_screenLock;
std::function<ScreenSize()> g_screenSource;

int ButtonSlot(unsigned id) {
  switch (id) {
    case kButtonSetReadingPosition:
      return 0;
    case kButtonGoToReadingPosition:
      return 1;
    case kButtonSaveAsSpeech:
      return 2;
  }
  return -1;
}

}  // namespace

ScreenSize GetScreenSize() {
  std::lock_guard<std::mutex> hold(g_screenLock);
  return g_screenSource ? g_screenSource() : kHeadlessScreen;
}

void SetScreenSizeSource(std::function<ScreenSize()> source) {
  std::lock_guard<std::mutex> hold(g_screenLock);
  g_screenSource = std::move(source);
}

CMainWindowModel::CMainWindowModel() : bandWidths_(kDefaultBandWidths) { SetRect(kMainWindowStart); }

bool CMainWindowModel::IsButtonEnabled(unsigned id) const {
  const int slot = ButtonSlot(id);
  return slot >= 0 && buttons_[size_t(slot)];
}

void CMainWindowModel::EnableButton(unsigned id, bool on) {
  const int slot = ButtonSlot(id);
  if (slot >= 0) buttons_[size_t(slot)] = on;
}

void CMainWindowModel::SetBarLayout(const int* ids, const int* widths, int count) {
  std::array<int, kBandCount> order{};
  std::array<int, kBandCount> width{};
  int n = 0;
  auto widthOf = [&](int id) {
    const auto at = std::find(bandIds_.begin(), bandIds_.end(), id);
    return bandWidths_[size_t(at - bandIds_.begin())];
  };
  for (int i = 0; ids && i < count && i < kBandCount; ++i) {
    const int id = ids[i];
    if (id < 1 || id > kBandCount || std::find(order.begin(), order.begin() + n, id) != order.begin() + n)
      continue;
    width[size_t(n)] = widths ? widths[i] : widthOf(id);
    order[size_t(n++)] = id;
  }
  for (int id = 1; id <= kBandCount; ++id)
    if (std::find(order.begin(), order.begin() + n, id) == order.begin() + n) {
      width[size_t(n)] = widths ? 0 : widthOf(id);
      order[size_t(n++)] = id;
    }
  bandIds_ = order;
  bandWidths_ = width;
}

bool CMainWindowModel::GetBarLayout(int* ids, int* widths) const {
  if (!ids || !widths) return false;
  std::copy(bandIds_.begin(), bandIds_.end(), ids);
  std::copy(bandWidths_.begin(), bandWidths_.end(), widths);
  return true;
}

CAppletModel::CAppletModel() { SetRect(kAppletStart); }
