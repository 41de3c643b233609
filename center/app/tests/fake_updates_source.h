// A fake of the update client as the classic updates window sees it: it
// stands in for the client's install state, download totals, failed
// downloads and installers and the products' names, which the tests set, and
// records what the window asks of it.
#pragma once

#include <map>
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
  std::vector<DownloadProblem> downloadProblems() const override { return problems; }
  void retryDownloads() override {
    calls.push_back("retry");
    problems.clear();
  }
  std::vector<std::u16string> installFailures() const override { return failedInstalls; }
  std::u16string productName(const std::u16string& label) const override {
    const auto it = names.find(label);
    return it == names.end() ? label : it->second;
  }

  InstallState state = InstallState::Idle;
  int64_t received = 0, total = 0;
  std::vector<DownloadProblem> problems;
  std::vector<std::u16string> failedInstalls;
  std::map<std::u16string, std::u16string> names;
  std::vector<std::string> calls;
};

}  // namespace center
