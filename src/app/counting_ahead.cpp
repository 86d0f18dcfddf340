/*
 * Lanes and the main thread share one cursor, next_: a lane claims the log there and moves it on
 * by one, while take moves it past the log its caller claims. An index below the cursor that take
 * refuses is a lane's, and waitFor then sleeps until its done_ flag is set.
 */
#include "app/counting_ahead.h"

#include <utility>

CountingAhead::CountingAhead(size_t logs, size_t lanes, WorkerPool& pool, Count count)
    : pool_(pool), count_(std::move(count)), done_(logs, false) {
  for (size_t i = 0; i < lanes && i + 1 < logs; ++i)
    lanes_.push_back(pool_.post([this] { runLane(); }));
}

CountingAhead::~CountingAhead() {
  {
    std::lock_guard lock(mutex_);
    next_ = done_.size();  // a lane that has not started yet takes nothing
  }
  for (const WorkerPool::Handle& lane : lanes_) {
    try {
      pool_.wait(lane);
    } catch (...) {  // NOLINT(bugprone-empty-catch): a lane catches what its counting throws
    }
  }
}

void CountingAhead::runLane() {
  for (;;) {
    size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      if (next_ >= done_.size()) return;
      index = next_++;
    }
    // Counts outside the lock, so that take and the other lanes can claim logs meanwhile.
    count_(index);
    {
      std::lock_guard lock(mutex_);
      done_[index] = true;
    }
    counted_.notify_all();
  }
}

bool CountingAhead::take(size_t index) {
  if (index == 0) return true;
  std::lock_guard lock(mutex_);
  if (index < next_) return false;
  next_ = index + 1;
  return true;
}

void CountingAhead::waitFor(size_t index) {
  std::unique_lock lock(mutex_);
  counted_.wait(lock, [&] { return bool(done_[index]); });
}
