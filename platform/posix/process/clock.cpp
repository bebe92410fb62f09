/*
 * Reads the real-time clock once per call and breaks it into local fields for the time of day and
 * the date. Waits use the monotonic clock with absolute deadlines.
 */
#include "platform/posix/process/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

struct LocalNow {
  tm local{};
  long nanoseconds = 0;
};

LocalNow local_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow result;
  // localtime_r fills the caller's tm, so calls share no static buffer.
  localtime_r(&now.tv_sec, &result.local);
  result.nanoseconds = now.tv_nsec;
  return result;
}

}  // namespace

TimeOfDay PosixClock::time_of_day() {
  LocalNow now = local_now();
  // Hundredths truncate the nanoseconds: 987,654,321 / 10,000,000 gives 98.
  return TimeOfDay{now.local.tm_hour, now.local.tm_min, now.local.tm_sec,
                   static_cast<int>(now.nanoseconds / 10'000'000)};
}

Date PosixClock::date() {
  LocalNow now = local_now();
  return Date{now.local.tm_year + 1900, now.local.tm_mon + 1, now.local.tm_mday, now.local.tm_wday};
}

int64_t PosixClock::now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * kNanosecondsPerSecond + now.tv_nsec;
}

void PosixClock::sleep_until_ns(int64_t deadline_ns) {
  if (deadline_ns <= now_ns()) return;
  if (before_sleep_) before_sleep_(deadline_ns);
  timespec deadline{};
  // Splits the deadline: 3,500,000,000 ns gives 3 s and 500,000,000 ns.
  deadline.tv_sec = static_cast<time_t>(deadline_ns / kNanosecondsPerSecond);
  deadline.tv_nsec = static_cast<long>(deadline_ns % kNanosecondsPerSecond);
  // clock_nanosleep returns the error number rather than setting errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace platform
