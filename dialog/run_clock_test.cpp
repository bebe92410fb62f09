/*
 * Checks the elapsed, date and time texts against fixed cases, and checks on a fake clock and
 * console that the closing report lands on the row already in use.
 */
#include "dialog/run_clock.h"

#include "dialog/dialog_test_support.h"

namespace dialog {
namespace {

// Builds the count the same way read_clock does, so at(10, 1, 23, 45) is 3608345.
RunClock at(int hour, int minute, int second, int hundredths) {
  return RunClock{((hour * 60 + minute) * 60 + second) * 100 + hundredths};
}

TEST(RunClock, ElapsedTime) {
  struct Case {
    RunClock start;
    RunClock end;
    const char* text;
  } cases[] = {
      {at(10, 0, 0, 0), at(10, 1, 23, 45), "ELAPSED: 00:01:23.45"},
      {at(23, 59, 59, 90), at(0, 0, 0, 30), "ELAPSED: 00:00:00.40"},  // past midnight
      {at(8, 0, 0, 7), at(8, 0, 0, 7), "ELAPSED: 00:00:00.00"},
      {at(0, 0, 0, 0), at(1, 2, 3, 4), "ELAPSED: 01:02:03.04"},
      {at(12, 0, 0, 0), at(11, 59, 59, 99), "ELAPSED: 23:59:59.99"},
      // Started in a leap second, ended before it would have wrapped.
      {at(23, 59, 60, 50), at(0, 0, 0, 30), "ELAPSED: 00:00:00.00"},
  };
  // The leap-second start is 8640050 hundredths; 30 minus that, plus one day, is -20, which
  // elapsed_text clamps to zero.
  for (const Case& c : cases) EXPECT_EQ(elapsed_text(c.start, c.end), c.text);
}

TEST(RunClock, DateAndTimeTexts) {
  struct Case {
    platform::Date date;
    const char* text;
  } cases[] = {
      {{1990, 7, 10, 2}, "Tue-10-July-1990"},
      {{1991, 5, 5, 0}, "Sun-5-May-1991"},
      {{2026, 12, 12, 6}, "Sat-12-December-2026"},
      {{2000, 1, 31, 1}, "Mon-31-January-2000"},
  };
  for (const Case& c : cases) EXPECT_EQ(date_text(c.date), c.text);
  // The 99 hundredths are dropped, not rounded up into the seconds.
  EXPECT_EQ(time_text(platform::TimeOfDay{9, 5, 3, 99}), "09:05:03");
  EXPECT_EQ(time_text(platform::TimeOfDay{23, 59, 0, 0}), "23:59:00");
}

using ClosingReportTest = DialogTest;

TEST_F(ClosingReportTest, ReportOnOneRow) {
  // The start read gives 23:59:59.90; 400 ms later the clock shows 00:00:00.30, 40 hundredths on.
  // The date is set after the start read, so the report shows that date.
  fake.clock.start_of_day_cs = at(23, 59, 59, 90).hundredths;
  session.run_clock = read_clock(fake.clock);
  fake.clock.advance_ms(400);  // past midnight
  fake.clock.today = platform::Date{1991, 5, 5, 0};
  console.write("x");
  write_closing_report(console, session.run_clock);
  EXPECT_EQ(row(1), "x DATE: Sun-5-May-1991 00:00:00   ELAPSED: 00:00:00.40");
  EXPECT_EQ(console.where_y(), 1);  // no line end
}

}  // namespace
}  // namespace dialog
