#include "reader/windows/splash_model.h"

#include <algorithm>

bool CFadeModel::Tick() {
  ++ticks_;
  step_ *= 2;
  level_ = std::max(level_ - step_, 0);
  if (level_ == 0) running_ = false;
  return level_ == 0;
}

void CSplashModel::OnClick(int x, int y, bool shiftOrCtrl) {
  if (fade_.Running()) return;
  const int dx = x - kSplashSecretX, dy = y - kSplashSecretY;
  result_ = shiftOrCtrl && dx * dx + dy * dy < kSplashSecretDistance2 ? kSplashShowCredits : 0;
  fade_.Start();
}
