// A fake of the update client as the classic updates window sees it: it
// stands in for the client's install state and download totals, which the
// tests set, and records what the window asks of it.
#pragma once

#include <string>
#include <vector>

#include "center/app/updates_window.h"

namespace center {

class FakeUpdatesSource : public IUpdatesSource {
 public:
  InstallState installState() const override { return state; }
  void totals(int64_t& r, int64_t& t) const override {
    r = received;
    t = total;
  }
  void startDownloads() override { calls.push_back("start"); }
  void stopDownloads() override { calls.push_back("stop"); }
  void executeUpdates() override { calls.push_back("execute"); }

  InstallState state = InstallState::Idle;
  int64_t received = 0, total = 0;
  std::vector<std::string> calls;
};

}  // namespace center
