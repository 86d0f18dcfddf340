#include "app/counting_ahead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/kept_output.h"

namespace {

TEST(CountingAhead, EveryLogIsCountedOnceByALaneOrByTheMainThreadInTurn) {
  for (unsigned workers : {1u, 2u, 4u}) {
    for (size_t logs : {size_t{1}, size_t{2}, size_t{9}}) {
      WorkerPool pool(workers);
      std::vector<std::atomic<int>> counts(logs);
      std::vector<std::atomic<bool>> byLane(logs);
      {
        CountingAhead ahead(logs, workers - 1, pool, [&](size_t index) {
          std::this_thread::sleep_for(std::chrono::microseconds(200 * (index % 3)));
          byLane[index] = true;
          ++counts[index];
        });
        for (size_t i = 0; i < logs; ++i) {
          if (ahead.take(i)) {
            ++counts[i];
            continue;
          }
          ahead.waitFor(i, std::chrono::milliseconds(1), [] {});
          EXPECT_EQ(counts[i], 1) << "a log waited for is counted";
        }
      }
      for (size_t i = 0; i < logs; ++i)
        EXPECT_EQ(counts[i], 1) << workers << " " << logs << " " << i;
      EXPECT_FALSE(byLane[0]) << "the first log is the main thread's";
    }
  }
}

TEST(CountingAhead, WaitingCallsItsActionMeanwhile) {
  WorkerPool pool(2);
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  int calls = 0;
  {
    CountingAhead ahead(2, 1, pool, [&](size_t) {
      started = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(ahead.take(1)) << "the lane has taken the log";
    ahead.waitFor(1, std::chrono::milliseconds(1), [&] {
      if (++calls == 5) release = true;
    });
  }
  EXPECT_GE(calls, 5);
}

/// A fresh directory for the kept files, removed at the end.
struct KeptDirectory {
  std::filesystem::path path;
  KeptDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kept-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~KeptDirectory() { std::filesystem::remove_all(path); }
};

TEST(KeptOutput, GivesBackEveryTextInOrderFromMemoryAndFromItsFile) {
  KeptDirectory directory;
  for (size_t bound : {size_t{1}, size_t{7}, size_t{1000}, kKeptMemoryBytes}) {
    KeptOutput kept(directory.path.string(), bound);
    std::string all;
    for (int i = 0; i < 300; ++i) {
      const std::string text = "ppm=" + std::to_string(i * 37) + "\n";
      kept.keep(text);
      all += text;
    }
    // The file has no name: the directory stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(directory.path));
    std::string back;
    ASSERT_TRUE(kept.replay([&](std::string_view piece) { back += piece; }));
    EXPECT_EQ(back, all) << bound;
    EXPECT_FALSE(kept.failure());
  }
}

TEST(KeptOutput, AFileThatCannotBeMadeEndsTheKeepingWithItsReason) {
  KeptOutput kept("/nonexistent-ppm-directory", 4);
  kept.keep("ab");
  EXPECT_FALSE(kept.failure());  // still in memory
  kept.keep("cdef");
  ASSERT_TRUE(kept.failure());
  EXPECT_EQ(kept.failure()->text, "/nonexistent-ppm-directory: no such file or directory");
  kept.keep("gh");
  std::string back;
  ASSERT_TRUE(kept.replay([&](std::string_view piece) { back += piece; }));
  EXPECT_EQ(back, "");  // nothing of what could not be kept is given back
}

TEST(KeptOutput, TheTemporaryDirectoryIsAnAbsoluteTmpdirElseTmp) {
  EXPECT_EQ(temporaryDirectory(nullptr), "/tmp");
  EXPECT_EQ(temporaryDirectory(""), "/tmp");
  EXPECT_EQ(temporaryDirectory("relative/dir"), "/tmp");
  EXPECT_EQ(temporaryDirectory("/var/tmp"), "/var/tmp");
}

}  // namespace
