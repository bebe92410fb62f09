/*
 * Turns the platform clock's readings into the run's start time and into the texts of the closing
 * report. A RunClock is one count of hundredths since midnight, taken by read_clock. elapsed_text
 * subtracts two such counts, wrapping once across midnight, and splits the result into hours,
 * minutes, seconds and hundredths. show_date, show_elapsed and write_closing_report reach the
 * clock through the console's host and write on the current row.
 */
#include "dialog/run_clock.h"

#include <array>
#include <string>

namespace dialog {
namespace {

constexpr std::string_view kDayNames = "SunMonTueWedThuFriSat";
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Keeps only the last two decimal digits with a leading zero, so 7 gives "07" and 123 gives "23".
std::string two_digits(int64_t value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

RunClock read_clock(platform::Clock& clock) {
  platform::TimeOfDay now = clock.time_of_day();
  // 10:01:23.45 becomes ((10*60+1)*60+23)*100+45 = 3608345.
  return RunClock{((int64_t{now.hour} * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths};
}

ShortText date_text(const platform::Date& date) {
  size_t weekday = static_cast<size_t>(date.weekday % 7);
  // A month outside 1..12 falls back to January instead of reading past the table.
  size_t month = static_cast<size_t>(date.month >= 1 && date.month <= 12 ? date.month - 1 : 0);
  // The day names sit three letters apart, so weekday 2 starts at offset 6 and gives "Tue".
  return device::short_text(std::string(kDayNames.substr(weekday * 3, 3)) + "-" +
                            std::to_string(date.day) + "-" + kMonthNames[month] + "-" +
                            std::to_string(date.year));
}

ShortText time_text(const platform::TimeOfDay& time) {
  return two_digits(time.hour) + ":" + two_digits(time.minute) + ":" + two_digits(time.second);
}

ShortText elapsed_text(RunClock start, RunClock now) {
  int64_t elapsed = now.hundredths - start.hundredths;
  // A start at 23:59:59.90 (8639990) and a now of 30 give -8639960; adding one day leaves 40,
  // shown as "00:00:00.40".
  if (elapsed < 0) elapsed += kHundredthsPerDay;
  // A start read in a leap second (23:59:60) lies past the day's end, so
  // one day's wrap may still leave it below zero: no digit may be.
  if (elapsed < 0) elapsed = 0;
  // The clock counts whole hundredths, so the rounding of the hundredths
  // digits is exact here.
  int64_t whole_seconds = elapsed / 100;
  return "ELAPSED: " + two_digits(whole_seconds / 3600) + ":" +
         two_digits(whole_seconds % 3600 / 60) + ":" + two_digits(whole_seconds % 60) + "." +
         two_digits(elapsed % 100);
}

void show_date(device::Console& console) {
  platform::Clock& clock = *console.host().clock;
  platform::Date date = clock.date();
  platform::TimeOfDay time = clock.time_of_day();
  console.write("DATE: " + date_text(date) + " " + time_text(time));
}

void show_elapsed(device::Console& console, RunClock start) {
  console.write(elapsed_text(start, read_clock(*console.host().clock)));
}

void write_closing_report(device::Console& console, RunClock start) {
  console.write(" ");
  show_date(console);
  console.write("   ");
  show_elapsed(console, start);
}

}  // namespace dialog
