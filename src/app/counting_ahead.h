#pragma once
// The logs of a run counted ahead of their turn: while the main thread counts and lists the
// logs in order, lanes on the worker pool take the next logs not yet taken, one after the
// other, and count each on its own. When the main thread comes to a log, either a lane has
// taken it (the main thread waits for the lane to be done with it) or none has (the main thread
// takes it and counts it itself, with nothing to keep).

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "tally/worker_pool.h"

class CountingAhead {
 public:
  /// Counts the log at an index; must not throw.
  using Count = std::function<void(size_t index)>;

  /// Posts `lanes` tasks to the pool that take the logs from index 1 on (index 0 is the main
  /// thread's) in order and `count` each, until none is left.
  CountingAhead(size_t logs, size_t lanes, WorkerPool& pool, Count count);
  /// Waits for the lanes' tasks.
  ~CountingAhead();
  CountingAhead(const CountingAhead&) = delete;
  CountingAhead& operator=(const CountingAhead&) = delete;

  /// Takes the log at `index` for the calling thread, unless a lane has taken it: true when the
  /// caller is to count it. The logs are come to in order: index 0 first, then each once.
  bool take(size_t index);

  /// Returns once the lane that took the log at `index` has counted it.
  void waitFor(size_t index);

 private:
  void runLane();

  WorkerPool& pool_;
  Count count_;
  std::mutex mutex_;
  std::condition_variable counted_;
  size_t next_ = 1;         ///< the first log no one has taken; guarded by mutex_
  std::vector<bool> done_;  ///< the logs counted by a lane; guarded by mutex_
  std::vector<WorkerPool::Handle> lanes_;
};
