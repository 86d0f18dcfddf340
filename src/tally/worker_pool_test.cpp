#include "tally/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <vector>

namespace {

TEST(WorkerPool, RunsEveryTaskOnceWhateverTheWorkers) {
  for (unsigned workers : {0U, 1U, 4U}) {
    WorkerPool pool(workers);
    std::vector<int> ran(100, 0);
    std::vector<WorkerPool::Handle> handles;
    for (int& slot : ran) handles.push_back(pool.post([&slot] { ++slot; }));
    for (const WorkerPool::Handle& handle : handles) pool.wait(handle);
    EXPECT_EQ(ran, std::vector<int>(100, 1)) << workers << " workers";
  }
}

TEST(WorkerPool, WaitGivesWhatTheTaskThrew) {
  for (unsigned workers : {0U, 2U}) {
    WorkerPool pool(workers);
    WorkerPool::Handle failed = pool.post([] { throw std::runtime_error("no room"); });
    WorkerPool::Handle fine = pool.post([] {});
    EXPECT_THROW(pool.wait(failed), std::runtime_error);
    EXPECT_NO_THROW(pool.wait(fine));
  }
}

TEST(WorkerPool, TasksThatWaitForTheirOwnTasksNeverBlockEveryWorker) {
  // More waiting tasks than workers: each must run the tasks it waits for itself when no
  // worker is free.
  WorkerPool pool(2);
  std::atomic<int> inner{0};
  std::vector<WorkerPool::Handle> outer;
  for (int i = 0; i < 8; ++i) {
    outer.push_back(pool.post([&] {
      std::vector<WorkerPool::Handle> mine;
      for (int k = 0; k < 8; ++k) mine.push_back(pool.post([&] { ++inner; }));
      for (const WorkerPool::Handle& handle : mine) pool.wait(handle);
    }));
  }
  for (const WorkerPool::Handle& handle : outer) pool.wait(handle);
  EXPECT_EQ(inner.load(), 64);
}

TEST(WorkerPool, WaitOrRunRunsATaskNoWorkerHasStartedAndNoOther) {
  WorkerPool pool(1);
  std::atomic<bool> release{false};
  WorkerPool::Handle busy = pool.post([&] {
    while (!release) std::this_thread::yield();
  });
  // The one worker takes `busy` first and holds it: the others wait in the queue.
  std::thread::id ranOn;
  int others = 0;
  WorkerPool::Handle other = pool.post([&] { ++others; });
  WorkerPool::Handle mine = pool.post([&] { ranOn = std::this_thread::get_id(); });
  pool.waitOrRun(mine);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(others, 0);
  release = true;
  pool.wait(other);
  EXPECT_EQ(others, 1);
  EXPECT_THROW(pool.waitOrRun(pool.post([] { throw std::runtime_error("failed"); })),
               std::runtime_error);
}

TEST(WorkerPool, WaitForTellsWhetherTheTaskHasRun) {
  WorkerPool pool(1);
  std::atomic<bool> release{false};
  WorkerPool::Handle blocked = pool.post([&] {
    while (!release) std::this_thread::yield();
  });
  EXPECT_FALSE(pool.waitFor(blocked, std::chrono::milliseconds(1)));
  release = true;
  while (!pool.waitFor(blocked, std::chrono::milliseconds(10))) {
  }
  EXPECT_NO_THROW(pool.wait(blocked));

  WorkerPool alone(0);
  int ran = 0;
  EXPECT_TRUE(alone.waitFor(alone.post([&] { ++ran; }), std::chrono::nanoseconds(0)));
  EXPECT_EQ(ran, 1);
}

TEST(WorkerPool, AWorkerWaitingForATaskItPostedRunsQueuedTasks) {
  // Each worker's task waits, polling, for a task it posts: only the waiting workers are there
  // to run those.
  for (unsigned workers : {1U, 3U}) {
    WorkerPool pool(workers);
    std::atomic<int> ran{0};
    std::vector<WorkerPool::Handle> outer;
    for (unsigned i = 0; i < workers; ++i) {
      outer.push_back(pool.post([&] {
        const WorkerPool::Handle inner = pool.post([&] { ++ran; });
        while (!pool.waitFor(inner, std::chrono::milliseconds(1))) {
        }
      }));
    }
    // This thread runs nothing while it waits.
    for (const WorkerPool::Handle& handle : outer) {
      while (!pool.waitFor(handle, std::chrono::milliseconds(1))) {
      }
    }
    EXPECT_EQ(ran.load(), static_cast<int>(workers));
  }
}

TEST(WorkerPool, TasksNobodyWaitedForStillRun) {
  std::atomic<int> ran{0};
  for (unsigned workers : {0U, 3U}) {
    WorkerPool pool(workers);
    for (int i = 0; i < 10; ++i) (void)pool.post([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 20);
}

TEST(WorkerPool, WorkersLeaveTheEndingSignalsToTheThreadThatStartedThem) {
  // A signal that ends the run is handled where its handler may write the gathered output
  // alone: never on a worker; the thread that started them keeps its own mask.
  WorkerPool pool(2);
  bool blockedOnWorker = false;
  WorkerPool::Handle task = pool.post([&] {
    sigset_t mask;
    blockedOnWorker = pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0 &&
                      sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGINT) == 1;
  });
  // waitFor runs nothing itself while the pool has workers: the task ran on one of them.
  while (!pool.waitFor(task, std::chrono::milliseconds(10))) {
  }
  EXPECT_TRUE(blockedOnWorker);
  sigset_t mine;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mine), 0);
  EXPECT_EQ(sigismember(&mine, SIGTERM), 0);
}

TEST(WorkerPool, AnAddressSpaceLimitLeavesRoomForTheWorkers) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  const struct {
    std::optional<uint64_t> limit;
    unsigned processors, workers;
  } cases[] = {
      {std::nullopt, 15, 15}, {256 * kMiB, 15, 1}, {1024 * kMiB, 15, 2},
      {8192 * kMiB, 15, 15},  {8192 * kMiB, 4, 4}, {0, 15, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(workersWithinAddressSpace(c.processors, c.limit), c.workers)
        << (c.limit ? *c.limit / kMiB : 0) << " MiB, " << c.processors << " processors";
}

TEST(WorkerPool, UsableProcessorsIsAtLeastOne) { EXPECT_GE(usableProcessors(), 1U); }

}  // namespace
