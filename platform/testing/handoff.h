// Functions handed to a view's thread from other threads (as a window's loop receives them), run by
// the test when it waits for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace plat::test {

class Handoff {
 public:
  void push(std::function<void()> fn) {
    std::lock_guard hold(lock_);
    queue_.push_back(std::move(fn));
    ready_.notify_all();
  }
  // Runs the next function, waiting up to `limit` for one; false when none came.
  bool run_one(std::chrono::seconds limit) {
    std::unique_lock hold(lock_);
    if (!ready_.wait_for(hold, limit, [&] { return !queue_.empty(); })) return false;
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    hold.unlock();
    fn();
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace plat::test
