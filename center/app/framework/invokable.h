// The queue through which work is handed to another thread (the GUI
// thread's MessageLoop), and the lifeline that keeps such work from reaching
// an object that has gone meanwhile.
#pragma once

#include <atomic>
#include <boost/signals2/connection.hpp>
#include <functional>
#include <memory>
#include <utility>

namespace center {

// Hands a function to the thread behind the object. The returned connection
// cancels the function while it has not run yet.
class IInvokable {
 public:
  virtual ~IInvokable() = default;
  virtual boost::signals2::connection invoke(std::function<void()> function) = 0;
};

// The one way work comes back to an object on its thread: a worker (or a
// later turn of the loop) queues it with post(), or wraps a slot with bind(),
// and it runs only while the object lives. The object holds its lifeline as
// a member and cuts it first thing in its destructor, on the thread the work
// runs on; work that arrives later does nothing and only frees what it holds.
// (An object shared between threads, whose last owner may go on a worker,
// guards its work with weak_from_this() instead.)
class Lifeline {
 public:
  Lifeline() = default;
  ~Lifeline() { cut(); }
  Lifeline(const Lifeline&) = delete;
  Lifeline& operator=(const Lifeline&) = delete;

  void cut() { alive_->store(false); }
  bool alive() const { return alive_->load(); }

  // `function`, made to do nothing once the owner is gone; the result may be
  // called on any thread and may outlive the owner.
  template <class Function>
  auto bind(Function function) const {
    return [alive = alive_, function = std::move(function)](auto&&... args) {
      if (alive->load()) function(std::forward<decltype(args)>(args)...);
    };
  }
  // Queues `function` on `queue`, to run there while the owner lives.
  boost::signals2::connection post(IInvokable& queue, std::function<void()> function) const {
    return queue.invoke(bind(std::move(function)));
  }

 private:
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace center
