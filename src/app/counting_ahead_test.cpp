/*
 * Checks that each log is counted once, whoever claims it, and that kept text comes back unchanged
 * or not at all. The CountingAhead tests run real worker pools and use short sleeps to vary or
 * widen the timing. The KeptOutput tests use small memory bounds to reach the temporary file, and
 * one of them points TMPDIR at a missing directory.
 */
#include "app/counting_ahead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/kept_output.h"

namespace {

TEST(CountingAhead, EveryLogIsCountedOnceByALaneOrByTheMainThreadInTurn) {
  // One worker gives zero lanes, so there the main thread has to count every log itself.
  for (unsigned workers : {1u, 2u, 4u}) {
    for (size_t logs : {size_t{1}, size_t{2}, size_t{9}}) {
      WorkerPool pool(workers);
      std::vector<std::atomic<int>> counts(logs);
      std::vector<std::atomic<bool>> byLane(logs);
      {
        CountingAhead ahead(logs, workers - 1, pool, [&](size_t index) {
          // Sleeps 0, 200 or 400 microseconds by index, so that lanes may finish out of order.
          std::this_thread::sleep_for(std::chrono::microseconds(200 * (index % 3)));
          byLane[index] = true;
          ++counts[index];
        });
        for (size_t i = 0; i < logs; ++i) {
          if (ahead.take(i)) {
            ++counts[i];
            continue;
          }
          ahead.waitFor(i);
          EXPECT_EQ(counts[i], 1) << "a log waited for is counted";
        }
      }
      for (size_t i = 0; i < logs; ++i)
        EXPECT_EQ(counts[i], 1) << workers << " " << logs << " " << i;
      EXPECT_FALSE(byLane[0]) << "the first log is the main thread's";
    }
  }
}

TEST(CountingAhead, WaitingReturnsOnceTheLaneHasCountedTheLog) {
  WorkerPool pool(2);
  std::atomic<bool> started{false};
  std::atomic<bool> counted{false};
  CountingAhead ahead(2, 1, pool, [&](size_t) {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    counted = true;
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The lane sets started only after it has moved the cursor to 2, so this refusal does not depend
  // on timing.
  EXPECT_FALSE(ahead.take(1)) << "the lane has taken the log";
  ahead.waitFor(1);
  EXPECT_TRUE(counted);
}

TEST(KeptOutput, GivesBackEveryTextInOrderFromMemoryAndFromItsFile) {
  // The texts come to 2697 bytes in all, so the bounds 1, 7 and 1000 are each exceeded.
  for (size_t bound : {size_t{1}, size_t{7}, size_t{1000}, kKeptMemoryBytes}) {
    KeptOutput kept(bound);
    std::string all;
    for (int i = 0; i < 300; ++i) {
      const std::string text = "ppm=" + std::to_string(i * 37) + "\n";
      kept.keep(text);
      all += text;
    }
    std::string back;
    ASSERT_TRUE(kept.replay([&](std::string_view piece) { back += piece; }));
    EXPECT_EQ(back, all) << bound;
    EXPECT_FALSE(kept.failure());
  }
}

TEST(KeptOutput, AFileThatCannotBeMadeEndsTheKeepingWithItsReason) {
  const char* tmpdir = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string before = tmpdir != nullptr ? tmpdir : "";
  ::setenv("TMPDIR", "/nonexistent-ppm-directory", 1);
  KeptOutput kept(4);
  kept.keep("ab");
  EXPECT_FALSE(kept.failure());  // still in memory
  // Two bytes and four more make 6, over the bound of 4, so the temporary file is needed here.
  kept.keep("cdef");
  ASSERT_TRUE(kept.failure());
  EXPECT_EQ(kept.failure()->text,
            "make a temporary file in /nonexistent-ppm-directory: no such file or directory");
  kept.keep("gh");
  std::string back;
  ASSERT_TRUE(kept.replay([&](std::string_view piece) { back += piece; }));
  EXPECT_EQ(back, "");  // nothing of what could not be kept is given back
  if (tmpdir != nullptr)
    ::setenv("TMPDIR", before.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

}  // namespace
