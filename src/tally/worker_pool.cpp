#include "tally/worker_pool.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <new>
#include <system_error>
#include <utility>

namespace {

/// The pool whose worker the calling thread is, if any.
thread_local const WorkerPool* workerOf = nullptr;

}  // namespace

unsigned usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // A mask larger than cpu_set_t (over 1024 processors), or no answer: what the system says.
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

unsigned workersWithinAddressSpace(unsigned processors, std::optional<uint64_t> limit) {
  if (!limit) return processors;
  // A quarter of the space for the workers' stacks and heaps, the rest for the run's own
  // buffers, tally and chart.
  constexpr uint64_t kAddressesPerWorker = uint64_t{128} << 20;
  const uint64_t fitting = *limit / 4 / kAddressesPerWorker;
  return static_cast<unsigned>(std::clamp<uint64_t>(fitting, 1, processors));
}

unsigned defaultWorkers() {
  std::optional<uint64_t> limit;
  if (struct rlimit space{}; getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
    limit = static_cast<uint64_t>(space.rlim_cur);
  return workersWithinAddressSpace(usableProcessors(), limit);
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  queued_.notify_all();
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // Without threads, what nobody waited for still runs: a task is never dropped.
  std::unique_lock lock(mutex_);
  while (runOne(lock)) {
  }
}

void WorkerPool::startThreads() {
  started_ = true;
  // The workers start with every signal blocked (a thread inherits its creator's mask): a
  // signal that ends the run is then handled on the run's own thread, whose handler writes the
  // lines gathered so far while nothing else writes them.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  const bool masked = pthread_sigmask(SIG_BLOCK, &all, &previous) == 0;
  // A system that will not start them all leaves fewer workers (with none, the waiting threads
  // run the tasks): slower, not wrong.
  try {
    threads_.reserve(workers_);
    for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (masked) (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

WorkerPool::Handle WorkerPool::post(std::function<void()> task) {
  auto handle = std::make_shared<TaskState>();
  handle->task = std::move(task);
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(handle);
    if (!started_) startThreads();
  }
  // One idle worker takes the task; the threads that wait for tasks may run it too.
  queued_.notify_one();
  changed_.notify_all();
  return handle;
}

bool WorkerPool::runOne(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  Handle next = std::move(queue_.front());
  queue_.pop_front();
  run(next, lock);
  return true;
}

void WorkerPool::run(const Handle& task, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  try {
    task->task();
  } catch (...) {
    task->failure = std::current_exception();
  }
  task->task = nullptr;  // what it holds goes now, not with the last handle
  lock.lock();
  task->done = true;
  changed_.notify_all();
}

void WorkerPool::work() {
  workerOf = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (runOne(lock)) continue;
    if (ending_) return;
    queued_.wait(lock);
  }
}

void WorkerPool::wait(const Handle& handle) {
  std::unique_lock lock(mutex_);
  while (!handle->done) {
    if (!runOne(lock)) changed_.wait(lock);
  }
  lock.unlock();
  if (handle->failure) std::rethrow_exception(handle->failure);
}

void WorkerPool::waitOrRun(const Handle& handle) {
  while (!waitOrRunFor(handle, std::chrono::hours(1))) {
  }
}

bool WorkerPool::waitOrRunFor(const Handle& handle, std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  if (auto queued = std::find(queue_.begin(), queue_.end(), handle); queued != queue_.end()) {
    queue_.erase(queued);
    run(handle, lock);
  }
  if (!changed_.wait_for(lock, timeout, [&] { return handle->done; })) return false;
  lock.unlock();
  if (handle->failure) std::rethrow_exception(handle->failure);
  return true;
}

bool WorkerPool::waitFor(const Handle& handle, std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  if (threads_.empty()) {
    lock.unlock();
    wait(handle);  // nobody else would run it
    return true;
  }
  // One of the workers waiting idle would leave the tasks it waits for to the others, and, with
  // every worker waiting so, to nobody: it runs one queued task instead.
  if (workerOf == this && !handle->done && runOne(lock)) return handle->done;
  return changed_.wait_for(lock, timeout, [&] { return handle->done; });
}
