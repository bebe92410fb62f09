// The start time of a text sender's run and the closing report: the date,
// the time of day and the time that passed since the start.
#pragma once

#include <cstdint>

#include "device/console.h"
#include "device/short_text.h"
#include "platform/platform.h"

namespace dialog {

using device::ShortText;

// A time of day in hundredths of a second since midnight. The sender
// takes one as its very first action; it stays the run's start time.
struct RunClock {
  int64_t hundredths = 0;
};

inline constexpr int64_t kHundredthsPerDay = 24 * 60 * 60 * 100;

// The current time of day.
RunClock read_clock(platform::Clock& clock);

// "Tue-10-July-1990": day name, day of month and year without leading
// zeros, the month in full.
ShortText date_text(const platform::Date& date);
// "09:05:03": two digits each.
ShortText time_text(const platform::TimeOfDay& time);
// "ELAPSED: 00:01:23.45" for a run from `start` to `now`; a run that
// passed midnight (now < start) counts the day's wrap.
ShortText elapsed_text(RunClock start, RunClock now);

// Writes "DATE: " + date_text + " " + time_text, no line end. The date is
// read before the time.
void show_date(device::Console& console);
// Writes elapsed_text from `start` to now, no line end.
void show_elapsed(device::Console& console, RunClock start);
// The closing report on the current row: one blank, show_date, three
// blanks, show_elapsed. The caller decides whether a line end follows.
void write_closing_report(device::Console& console, RunClock start);

}  // namespace dialog
