/*
 * Checks the clock against the real host. A short sleep must reach its deadline and run the hook
 * once with that deadline. Deadlines already past must skip the hook. The local date and time must
 * fall within their calendar ranges.
 */
#include "platform/posix/process/clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PosixClock, SleepsToTheDeadlineAndNotPastTimeAlreadyGone) {
  PosixClock clock;
  int sleeps_begun = 0;
  int64_t deadline_seen = 0;
  clock.set_before_sleep([&](int64_t deadline_ns) {
    ++sleeps_begun;
    deadline_seen = deadline_ns;
  });
  int64_t start = clock.now_ns();
  clock.sleep_until_ns(start + 2'000'000);
  EXPECT_GE(clock.now_ns(), start + 2'000'000);
  EXPECT_EQ(sleeps_begun, 1);
  EXPECT_EQ(deadline_seen, start + 2'000'000);
  clock.sleep_until_ns(start);  // in the past: returns at once
  // Zero is far behind any monotonic reading, so this also returns without the hook.
  clock.sleep_until_ns(0);
  EXPECT_EQ(sleeps_begun, 1);
}

TEST(PosixClock, DateAndTimeOfDayAreInRange) {
  PosixClock clock;
  Date date = clock.date();
  TimeOfDay time = clock.time_of_day();
  EXPECT_GE(date.year, 2024);
  EXPECT_GE(date.month, 1);
  EXPECT_LE(date.month, 12);
  EXPECT_GE(date.day, 1);
  EXPECT_LE(date.day, 31);
  EXPECT_GE(date.weekday, 0);
  EXPECT_LE(date.weekday, 6);
  EXPECT_LE(time.hour, 23);
  EXPECT_LE(time.minute, 59);
  // 60 allows for a leap second, which tm_sec can report.
  EXPECT_LE(time.second, 60);
  EXPECT_GE(time.hundredths, 0);
  EXPECT_LE(time.hundredths, 99);
}

}  // namespace
}  // namespace platform
