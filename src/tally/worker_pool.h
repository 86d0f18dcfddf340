#pragma once
// The run's one pool of worker threads: every piece of work that runs beside the main thread
// (the chunks of one log, several logs at once, the blocks of a compressed log) is a task of
// it, so that the thread count the run was given bounds them all together.
//
// A task is posted and gives a handle; waiting on the handle gives the task's exception, if it
// threw. A thread that waits with `wait` runs queued tasks meanwhile, so a task may post tasks
// and wait for them without ever leaving every worker blocked. `waitFor` waits without running
// anything, for a caller that has other things to do at intervals (a progress line).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/// The processors this process may run on (its affinity mask), at least 1.
unsigned usableProcessors();

/// The workers that fit, with room to spare, in an address space of `limit` bytes (a limit
/// such as `ulimit -v` sets): every thread takes its stack and, once it allocates, a heap of
/// its own (64 MiB of addresses on a 64-bit system), which a thread per processor may not
/// leave room for. Between 1 and `processors`; all of them when there is no limit.
unsigned workersWithinAddressSpace(unsigned processors, std::optional<uint64_t> limit);

/// The run's workers when it is not told how many: one per usable processor, fewer under a
/// limit on the address space.
unsigned defaultWorkers();

class WorkerPool {
 public:
  struct TaskState;
  /// A posted task, to wait for. Copies refer to the same task.
  using Handle = std::shared_ptr<TaskState>;

  /// A pool of `workers` threads, started with the first task (a run that posts none starts
  /// none); with 0, tasks run in the thread that waits for them.
  explicit WorkerPool(unsigned workers) : workers_(workers) {}
  /// Runs every task still queued, then ends the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned workers() const { return workers_; }

  /// Queues the task; tasks start in the order they were posted.
  Handle post(std::function<void()> task);

  /// Returns once the task has run, running queued tasks in this thread meanwhile; rethrows
  /// what the task threw.
  void wait(const Handle& handle);

  /// Returns once the task has run: in this thread, when no worker has started it yet; rethrows
  /// what the task threw. For a caller that takes results in order: it runs no other task
  /// meanwhile, which would hold up its taking the next.
  void waitOrRun(const Handle& handle);

  /// As waitOrRun, waiting up to `timeout` for a task that a worker runs: whether it has run
  /// (rethrowing what it threw).
  bool waitOrRunFor(const Handle& handle, std::chrono::nanoseconds timeout);

  /// Whether the task has run, after waiting up to `timeout` for it (running nothing). A pool
  /// without workers runs the queued tasks up to this one instead, and gives true; one of the
  /// pool's own workers (a task that waits on tasks it posted) runs one queued task instead of
  /// waiting, when there is one, so that workers waiting so never leave the queue to nobody.
  bool waitFor(const Handle& handle, std::chrono::nanoseconds timeout);

 private:
  void work();
  /// Starts the workers; called with the mutex held.
  void startThreads();
  /// Runs the oldest queued task, if any; `lock` is held on entry and on return.
  bool runOne(std::unique_lock<std::mutex>& lock);
  /// Runs the task, taken from the queue; `lock` is held on entry and on return.
  void run(const Handle& task, std::unique_lock<std::mutex>& lock);

  const unsigned workers_;
  std::mutex mutex_;
  /// A task was queued, or the pool ends: what idle workers wait for. Kept apart from
  /// `changed_`, so that a task's end does not wake every idle worker (with hundreds of them,
  /// the wake-ups would take longer than the tasks).
  std::condition_variable queued_;
  std::condition_variable changed_;  ///< a task was queued or has finished, or the pool ends
  std::deque<Handle> queue_;
  bool started_ = false;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

struct WorkerPool::TaskState {
  std::function<void()> task;
  bool done = false;  ///< guarded by the pool's mutex
  std::exception_ptr failure;
};
