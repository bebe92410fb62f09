// The clock of a POSIX host: the local time of day and date, and the
// monotonic clock for waits and pacing.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

class PosixClock : public Clock {
 public:
  // Local time, hundredths truncated from the real-time clock.
  TimeOfDay time_of_day() override;
  Date date() override;
  // CLOCK_MONOTONIC in nanoseconds.
  int64_t now_ns() override;
  // Sleeps to the absolute deadline, so a signal that interrupts the sleep
  // neither cuts it short nor makes it drift.
  void sleep_until_ns(int64_t deadline_ns) override;
};

}  // namespace platform
