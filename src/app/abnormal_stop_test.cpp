#include "app/abnormal_stop.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wterminate"  // the point of these tests

#include <new>
#include <stdexcept>

namespace {

// The whole-program tests run out of memory where the run catches it; this is the net below
// them: a std::bad_alloc that reaches a function that may not throw.
TEST(AbnormalStopDeathTest, MemoryExhaustionThatEscapesEverythingIsTheAbnormalStop) {
  EXPECT_EXIT(
      {
        catchMemoryExhaustionAtTheLast();
        []() noexcept { throw std::bad_alloc(); }();
      },
      testing::ExitedWithCode(2), "^ppm: error: out of memory\n$");
}

TEST(AbnormalStopDeathTest, OtherEscapingExceptionsStillAbort) {
  EXPECT_DEATH(
      {
        catchMemoryExhaustionAtTheLast();
        []() noexcept { throw std::logic_error("a fault"); }();
      },
      "std::logic_error");
}

}  // namespace
