#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/testing/timing.h"
#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/tofile/task_queue.h"
#include "reader/speech/tofile/tests/tofile_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A task that records the order of execution and can be held inside
// Execute until released (or deleted).
struct Journal {
  std::mutex lock;
  std::vector<int> order;
  std::atomic<int> destroyed{0};
};

class RecordingTask : public Task {
 public:
  RecordingTask(Journal* journal, int id, int priority = 0) : Task(priority), journal_(journal), id_(id) {}
  ~RecordingTask() override { ++journal_->destroyed; }
  void Execute() override {
    Task::Execute();
    if (State() == kTaskFinished) return;
    {
      std::lock_guard<std::mutex> hold(journal_->lock);
      journal_->order.push_back(id_);
    }
    entered.store(true);
    // Held until released; a careful task also ends when it is deleted.
    while (hold.load() && !(stopOnDelete && State() == kTaskDeleted))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::atomic<bool> hold{false};
  std::atomic<bool> entered{false};
  bool stopOnDelete = true;

 private:
  Journal* journal_;
  int id_;
};

// Waits until `pred` holds; false after `ms` (by default only when it never
// does).
template <class Pred>
bool WaitFor(Pred pred, int ms = plat::test::kEventDeadlineMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(TaskQueue, HigherPriorityFirstThenInTheOrderAdded) {
  Journal journal;
  TaskQueue queue(1);
  // Added before the worker starts, so the queue's choice decides the order.
  auto a = std::make_shared<RecordingTask>(&journal, 1), b = std::make_shared<RecordingTask>(&journal, 2, 5),
       c = std::make_shared<RecordingTask>(&journal, 3), d = std::make_shared<RecordingTask>(&journal, 4, 5);
  for (const auto& t : {a, b, c, d}) queue.Add(t);
  EXPECT_EQ(queue.PendingCount(), 4);
  queue.Add(a);  // pending already: not queued twice
  EXPECT_EQ(queue.PendingCount(), 4);
  queue.StartWorkers();
  ASSERT_TRUE(WaitFor([&] { return c->State() == kTaskFinished; }));
  queue.StopWorkers();
  std::lock_guard<std::mutex> hold(journal.lock);
  EXPECT_EQ(journal.order, (std::vector<int>{2, 4, 1, 3}));
  EXPECT_EQ(journal.destroyed.load(), 0) << "finished tasks stay with their owner";
}

TEST(TaskQueue, AddingARunningOrFinishedTaskChangesNothing) {
  Journal journal;
  TaskQueue queue(1);
  queue.StartWorkers();
  const auto task = std::make_shared<RecordingTask>(&journal, 1);
  RecordingTask& running = *task;
  running.hold = true;
  queue.Add(task);
  ASSERT_TRUE(WaitFor([&] { return running.entered.load(); }));
  EXPECT_EQ(running.State(), kTaskRunning);
  EXPECT_TRUE(queue.IsHeld(&running));
  queue.Add(task);
  EXPECT_EQ(queue.PendingCount(), 0);
  running.hold = false;
  ASSERT_TRUE(WaitFor([&] { return running.State() == kTaskFinished; }));
  ASSERT_TRUE(WaitFor([&] { return !queue.IsHeld(&running); }));

  // Finished and added again without Resume: taken, seen finished, let go.
  queue.Add(task);
  ASSERT_TRUE(WaitFor([&] { return queue.PendingCount() == 0 && !queue.IsHeld(&running); }));
  EXPECT_EQ(running.State(), kTaskFinished);
  {
    std::lock_guard<std::mutex> hold(journal.lock);
    EXPECT_EQ(journal.order.size(), 1u);
  }
  // Resumed, it runs again.
  running.Resume();
  queue.Add(task);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(journal.lock);
    return journal.order.size() == 2;
  }));
  queue.StopWorkers();
}

// A task that stops itself on its first run (as a job the user stopped
// does) and waits there until `requeued` before it returns; later runs end
// normally.
class StoppingTask : public RecordingTask {
 public:
  using RecordingTask::RecordingTask;
  void Execute() override {
    RecordingTask::Execute();
    if (runs_++ > 0) return;
    SetStateUnlessDeleted(kTaskStopped);
    WaitFor([&] { return requeued.load(); });
  }
  std::atomic<bool> requeued{false};

 private:
  int runs_ = 0;
};

// Space on a job that has just stopped queues it again while its worker may
// still be letting go of it: the worker must leave it queued, not mark it
// finished, and it runs again.
TEST(TaskQueue, ATaskQueuedAgainWhileItsRunEndsRunsAgain) {
  Journal journal;
  TaskQueue queue(1);
  queue.StartWorkers();
  const auto task = std::make_shared<StoppingTask>(&journal, 1);
  queue.Add(task);
  ASSERT_TRUE(WaitFor([&] { return task->State() == kTaskStopped; }));
  EXPECT_TRUE(queue.IsHeld(task.get()));
  queue.Add(task);
  EXPECT_EQ(task->State(), kTaskQueued);
  task->requeued = true;
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(journal.lock);
    return journal.order.size() == 2;
  })) << "the second run never came";
  EXPECT_TRUE(WaitFor([&] { return task->State() == kTaskFinished && !queue.IsHeld(task.get()); }));
  queue.StopWorkers();
}

TEST(TaskQueue, RemoveLetsGoOfPendingTasksAndDeletesHeldOnes) {
  Journal journal;
  TaskQueue queue(1);
  auto pending = std::make_shared<RecordingTask>(&journal, 1);
  queue.Add(pending);
  EXPECT_TRUE(queue.Remove(pending.get()));
  EXPECT_EQ(queue.PendingCount(), 0);
  EXPECT_EQ(journal.destroyed.load(), 0) << "its owner still holds it";
  pending.reset();
  EXPECT_EQ(journal.destroyed.load(), 1) << "the queue kept nothing of it";

  RecordingTask notQueued(&journal, 2);
  EXPECT_FALSE(queue.Remove(&notQueued)) << "neither pending nor held";

  queue.StartWorkers();
  auto held = std::make_shared<RecordingTask>(&journal, 3);
  held->hold = true;
  queue.Add(held);
  ASSERT_TRUE(WaitFor([&] { return held->entered.load(); }));
  EXPECT_TRUE(queue.Remove(held.get()));
  EXPECT_EQ(held->State(), kTaskDeleted);
  held.reset();  // its owner lets go while the worker still runs it
  // The worker lets go of a deleted task when Execute returns: it is destroyed then.
  ASSERT_TRUE(WaitFor([&] { return journal.destroyed.load() == 2; }));
  queue.StopWorkers();
}

// The speak-to-file command waits on this for its job instead of looking
// at it every few milliseconds.
TEST(TaskQueue, WaitingUntilLetGoReturnsOnceTheWorkerOrARemovalHasLetGoOfTheTask) {
  Journal journal;
  TaskQueue queue(1);
  auto task = std::make_shared<RecordingTask>(&journal, 1);
  task->hold = true;
  queue.Add(task);
  std::atomic<bool> returned{false};
  std::atomic<bool> heldAtReturn{true};
  std::atomic<int> stateAtReturn{-1};
  std::thread waiter([&] {
    queue.WaitUntilLetGo(task.get());
    heldAtReturn = queue.IsHeld(task.get());
    stateAtReturn = task->State();
    returned = true;
  });
  // Pending, then held by the worker: no return.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load()) << "returned while the task was pending";
  queue.StartWorkers();
  ASSERT_TRUE(WaitFor([&] { return task->entered.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load()) << "returned while a worker held the task";
  task->hold = false;
  ASSERT_TRUE(WaitFor([&] { return returned.load(); })) << "not woken when the worker let go";
  waiter.join();
  EXPECT_FALSE(heldAtReturn.load());
  EXPECT_EQ(stateAtReturn.load(), kTaskFinished);
  queue.StopWorkers();

  // A pending task taken out of the queue is let go of too.
  auto removed = std::make_shared<RecordingTask>(&journal, 2);
  queue.Add(removed);
  returned = false;
  std::thread second([&] {
    queue.WaitUntilLetGo(removed.get());
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());
  EXPECT_TRUE(queue.Remove(removed.get()));
  ASSERT_TRUE(WaitFor([&] { return returned.load(); })) << "not woken by the removal";
  second.join();
}

TEST(TaskQueue, RestartRunsTheTaskAgainAtOnce) {
  Journal journal;
  TaskQueue queue(1);
  queue.StartWorkers();
  const auto owned = std::make_shared<RecordingTask>(&journal, 1);
  RecordingTask& task = *owned;
  task.hold = true;
  queue.Add(owned);
  ASSERT_TRUE(WaitFor([&] { return task.entered.load(); }));
  task.Restart();
  task.entered = false;
  task.hold = false;
  ASSERT_TRUE(WaitFor([&] { return task.State() == kTaskFinished; }));
  queue.StopWorkers();
  std::lock_guard<std::mutex> hold(journal.lock);
  EXPECT_EQ(journal.order, (std::vector<int>{1, 1}));
}

TEST(TaskQueue, StoppingIdleWorkersReturnsAtOnce) {
  // Waited for as long as a test waits for an event: an idle worker that is
  // never woken does not end at all.
  TaskQueue queue(2, plat::test::kEventDeadlineMs);
  queue.StartWorkers();
  EXPECT_TRUE(queue.IsRunning());
  EXPECT_TRUE(queue.StopWorkers()) << "every idle worker woke and ended within the wait for it";
  EXPECT_FALSE(queue.IsRunning());
}

TEST(TaskQueue, AWorkerThatDoesNotStopInTimeIsLeftToDestroyItsTask) {
  Journal journal;
  auto owned = std::make_shared<RecordingTask>(&journal, 1);
  RecordingTask* stubborn = owned.get();
  stubborn->stopOnDelete = false;  // ignores being deleted
  stubborn->hold = true;
  auto queue = std::make_unique<TaskQueue>(1);
  queue->StartWorkers();
  queue->Add(std::move(owned));  // the queue's alone
  ASSERT_TRUE(WaitFor([&] { return stubborn->entered.load(); }));
  const auto start = Clock::now();
  EXPECT_FALSE(queue->StopWorkers()) << "the worker was left";
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(TaskQueue::kWorkerStopMs - 50))
      << "after its wait";
  EXPECT_EQ(stubborn->State(), kTaskDeleted);
  EXPECT_EQ(journal.destroyed.load(), 0) << "never killed: still inside its task";
  // The queue goes first; the worker still ends cleanly and destroys its task.
  queue.reset();
  stubborn->hold = false;
  EXPECT_TRUE(WaitFor([&] { return journal.destroyed.load() == 1; }));
}

// The owners of many short tasks let go of them at every moment of their
// lives on two workers: while they wait, while they run, as their workers
// finish them and after. Each task is destroyed once, by whichever of its
// owner and its worker lets go last, and never while the other still uses it.
TEST(TaskQueue, TasksTheirOwnersGiveUpAtAnyMomentAreEachDestroyedOnce) {
  Journal journal;
  TaskQueue queue(2, plat::test::kEventDeadlineMs);  // its idle workers end, however busy the machine
  queue.StartWorkers();
  constexpr int kTasks = 300;
  for (int i = 0; i < kTasks; ++i) {
    auto owned = std::make_shared<RecordingTask>(&journal, i);
    const Task* task = owned.get();
    queue.Add(std::move(owned));
    // The queue's hold alone is left; every few tasks the owner takes it out
    // of the queue too, sooner or later.
    if (i % 3 == 0) {
      if (i % 2) std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 7)));
      queue.Remove(task);
    }
  }
  // Most of these stay with their rows, whatever became of them.
  std::vector<std::shared_ptr<Task>> rows;
  for (int i = 0; i < kTasks; ++i) {
    auto owned = std::make_shared<RecordingTask>(&journal, kTasks + i);
    queue.Add(owned);
    if (i % 2) std::this_thread::sleep_for(std::chrono::microseconds(20 * (i % 5)));
    if (i % 4 == 0) queue.Remove(owned.get());
    if (i % 3) rows.push_back(std::move(owned));
  }
  // A worker lets go of its task just after it stops holding it.
  const int unowned = 2 * kTasks - int(rows.size());
  ASSERT_TRUE(WaitFor([&] { return journal.destroyed.load() >= unowned; }));
  EXPECT_TRUE(WaitFor([&] { return queue.PendingCount() == 0 && queue.HeldCount() == 0; }));
  EXPECT_EQ(journal.destroyed.load(), unowned) << "the rows still hold theirs";
  rows.clear();
  EXPECT_TRUE(WaitFor([&] { return journal.destroyed.load() == 2 * kTasks; }));
  EXPECT_TRUE(queue.StopWorkers());
  EXPECT_EQ(journal.destroyed.load(), 2 * kTasks);
}

// What is seen of a job's worker: the clock of its processor time, and that
// time when the job is destroyed (on the worker, its last owner).
struct WorkerSeen {
  std::atomic<bool> destroyed{false};
  std::atomic<bool> clockKnown{false};
  clockid_t clock{};
  std::atomic<double> secondsAtDestruction{0};
  std::atomic<uint64_t> samplesAtDestruction{0};
};

double ClockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A real speak-to-file job whose worker and destruction are seen.
class ObservedJob : public SpeakToFileTask {
 public:
  ObservedJob(const SpeakToFileServices& services, const std::u16string& name, const SpeakToFileSettings& s,
              WorkerSeen* seen)
      : SpeakToFileTask(services, name, s), seen_(seen) {}
  ~ObservedJob() override {
    seen_->secondsAtDestruction.store(ClockSeconds(CLOCK_THREAD_CPUTIME_ID));
    seen_->samplesAtDestruction.store(SpeechSamplesRendered());
    seen_->destroyed.store(true);
  }
  void Execute() override {
    if (!seen_->clockKnown.load() && pthread_getcpuclockid(pthread_self(), &seen_->clock) == 0)
      seen_->clockKnown.store(true);
    SpeakToFileTask::Execute();
  }

 private:
  WorkerSeen* seen_;
};

class StopJobTest : public ToFileFixture {};

TEST_F(StopJobTest, StoppingARunningJobEndsItsSentenceAndTheWorkerInTime) {
  // One long sentence of many phrases, stopped in the middle: espeak-ng
  // looks at the stop between pieces of audio it renders, Flite between
  // phrases and pieces of a phrase's audio; the own voice
  // between the chunks its streamer gives (a phrase or so each), so its
  // sentence is of a length real texts have.
  auto sentence = [](int phrases) {
    std::u16string text;
    for (int i = 0; i < phrases; ++i) text += u"i znowu idziemy razem, powoli przez zielony las, ";
    return text + u".";
  };
  struct Case {
    int voice;
    std::u16string text;
  };
  // espeak-ng's first voice, Flite's diphone voice kal and its clustergen
  // voice slt (which analyses a whole utterance before its first sample, so
  // it is given phrase by phrase), and the first own voice where the build
  // staged one (the ThreadSanitizer build makes only its tests).
  const int flite = registry.OwnCount() + registry.Sapi5Count();
  std::vector<Case> cases = {
      {registry.OwnCount(), sentence(400)}, {flite, sentence(400)}, {flite + 2, sentence(400)}};
  if (registry.OwnCount() > 0) cases.push_back({0, sentence(60)});
  for (const Case& c : cases) {
    const int voice = c.voice;
    const std::u16string& text = c.text;
    WorkerSeen seen;
    SpeakToFileSettings s = Settings(kTypeMp3);
    s.no = voice;
    s.overwrite = 1;
    auto owned = std::make_shared<ObservedJob>(services, plat::FromNativePath(dir_ / "long.txt"), s, &seen);
    ObservedJob* job = owned.get();
    job->SetText(text);
    // The queue waits for its worker as long as a test waits for an event:
    // on a busy machine the product's second may run out before a worker
    // that stops at once has been given the processor to end.
    TaskQueue queue(1, plat::test::kEventDeadlineMs);
    queue.StartWorkers();
    queue.Add(std::move(owned));  // the queue's alone
    ASSERT_TRUE(WaitFor([&] { return job->State() == kTaskRunning && job->LastStatusId() != 513; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // inside the sentence
    ASSERT_EQ(job->Position(), 0) << "the sentence is still being spoken";
    ASSERT_TRUE(seen.clockKnown.load());
    const double atStop = ClockSeconds(seen.clock);
    const uint64_t samplesAtStop = SpeechSamplesRendered();
    const bool ended = queue.StopWorkers();
    EXPECT_TRUE(ended) << "voice " << voice << ": the worker ended within the wait for it";
    ASSERT_TRUE(seen.destroyed.load())
        << "the worker ended and destroyed the deleted job before StopWorkers returned";
    // At once: the engines count the samples they render as they render
    // them, and from the stop to the job's end they render at most the piece
    // they were in (a chunk of the own voice, a callback's audio of
    // espeak-ng's, Flite's phrase): under ten seconds of audio, where the
    // rest of the sentence is twenty minutes. The worker's processor time
    // meanwhile fits in the product's wait for it, in the plain build.
    const uint64_t samplesAfterStop = seen.samplesAtDestruction.load() - samplesAtStop;
    const double stopSeconds = seen.secondsAtDestruction.load() - atStop;
    RecordProperty("stop_ms_voice_" + std::to_string(voice), int(stopSeconds * 1000));
    RecordProperty("stop_samples_voice_" + std::to_string(voice), int(samplesAfterStop));
    EXPECT_LT(samplesAfterStop, uint64_t(10 * 48000))
        << "voice " << voice << ": samples the engine rendered after the stop";
    plat::test::ExpectSecondsBackstop(
        stopSeconds, TaskQueue::kWorkerStopMs / 1000.0,
        "voice " + std::to_string(voice) + ": the worker's work after the stop");
  }
}

}  // namespace
