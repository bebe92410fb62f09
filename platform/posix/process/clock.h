// The clock of a POSIX host: the local time of day and date, and the
// monotonic clock for waits and pacing.
#pragma once

#include <cstdint>
#include <functional>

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
  // neither cuts it short nor makes it drift. A deadline already past
  // returns at once, without the hook.
  void sleep_until_ns(int64_t deadline_ns) override;

  // Runs before every sleep with its deadline: the host draws the
  // terminal's pending output and sends it while the terminal takes it, so
  // every pause (the pacing of printed characters too) shows the screen as
  // it is. The hook returns by the deadline at the latest; a slow terminal
  // never lengthens a pause.
  void set_before_sleep(std::function<void(int64_t deadline_ns)> hook) {
    before_sleep_ = std::move(hook);
  }

 private:
  std::function<void(int64_t)> before_sleep_;
};

}  // namespace platform
