// TUNEINK as a whole program on the fake platform: its screens, the bytes
// of every item and the left-margin entry.
#include "tuner/printers/diconix/diconix.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tuner/printers/profile_test_support.h"

namespace tuner {
namespace {

using namespace std::literals;
using testing::ItemCase;

constexpr uint8_t kSelection = testing::kSelectionAttribute;
constexpr uint8_t kNotReady = 0x18;  // selected and I/O error, busy

// TUNEINK on the fake platform, its screen kept after the run.
struct Tuneink : testing::ProfileHarness {
  Tuneink() : ProfileHarness(kDiconixProfile) {}
  void choose_left_margin() { keys("m").enter().key(kScanEnd).enter(); }
};

const testing::ProfileLook kLook{
    "Mode tuner for Diconix printer",
    "1.4",
    "20-Jun-92",
    "TUNEINK",
    {"Spacing", "Fonts", "sTyle", "Misc", "Quit"},
    "SFTMQ",
    {
        {'s',
         {1, 4, 7, 15},
         {" 60 ", " 75 ", " 80 ", " 90 ", "100 ", "125 ", "138 ", "150 ", "175 ", "200 "},
         5},
        {'f',
         {11, 4, 27, 11},
         {"Elite cond", "Elite cond emp", "Elite norm", "Elite norm emp", "Wide", "Wide emp"},
         4},
        {'t', {25, 4, 40, 8}, {"Draft font", "Quality font", "Script font"}, 1},
        {'m', {37, 4, 56, 9}, {"Reset", "Double-strike on", "Double-strike off", "Left-margin"}, 1},
    },
    {30, 11, 36, 13},
};

TEST(Tuneink, MenusTitleAndProgramDataAsDrawn) {
  testing::expect_program_as_drawn(kLook, kDiconixProfile);
}

constexpr ItemCase kItems[] = {
    {'s', 1, " 60 ", "", "\x1b\x33\x1d"},
    {'s', 2, " 75 ", "", "\x1b\x30"},
    {'s', 3, " 80 ", "", "\x1b\x33\x26"},
    {'s', 4, " 90 ", "", "\x1b\x33\x2b"},
    {'s', 5, "100 ", "", "\x1b\x32"},
    {'s', 6, "125 ", "", "\x1b\x33\x3c"},
    {'s', 7, "138 ", "", "\x1b\x33\x42"},
    {'s', 8, "150 ", "", "\x1b\x33\x48"},
    {'s', 9, "175 ", "", "\x1b\x33\x54"},
    {'s', 10, "200 ", "", "\x1b\x33\x60"},
    {'f', 1, "Elite cond", "", "\x1b\x21\x04"},
    {'f', 2, "Elite cond emp", "", "\x1b\x21\x0c"},
    {'f', 3, "Elite norm", "", "\x1b\x21\x01"},
    {'f', 4, "Elite norm emp", "", "\x1b\x21\x08"},
    {'f', 5, "Wide", "", "\x1b\x21\x24"},
    {'f', 6, "Wide emp", "", "\x1b\x21\x2c"},
    {'t', 1, "Draft font", "", "\x1b\x78\x30"},
    {'t', 2, "Quality font", "", "\x1b\x78\x31"},
    {'t', 3, "Script font", "", "\x1b\x78\x32"},  // the digit "2", not byte 2
    {'m', 1, "Reset", "", "\x1b\x40"},
    {'m', 2, "Double-strike on", "", "\x1b\x47"},
    {'m', 3, "Double-strike off", "", "\x1b\x48"},
    {'m', 4, "Left-margin", "83\r", "\x1b\x6c\x53"},
};

TEST(Tuneink, EveryItemSendsExactlyItsBytes) {
  testing::expect_items_send(kLook, kDiconixProfile, kItems);
}

TEST(Tuneink, SpacingFirstEnterSendsOneSixthInch) {
  Tuneink t;
  t.keys("s").enter().enter();
  t.alt_x();
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.printed(), "\x1b\x32");
}

// The entry window takes two characters; what lies outside 0..83 beeps and
// is asked again, Esc sends nothing.
TEST(Tuneink, LeftMarginSendsTheColumnAsOneByte) {
  struct Case {
    std::string_view typed{};
    std::string_view bytes{};
    int bells = 0;
  };
  const Case cases[] = {
      {"83\r", "\x1b\x6c\x53", 0},     // the highest column
      {"0\r", "\x1b\x6c\x00"sv, 0},    // a real byte 0
      {"84\r5\r", "\x1b\x6c\x05", 1},  // 84 refused, then 5
      {"-1\r7\r", "\x1b\x6c\x07", 1},  // below 0 refused
      {"\r12\r", "\x1b\x6c\x0c", 1},   // empty entry refused
      {"100\r", "\x1b\x6c\x0a", 1},    // the third character beeps
      {"$F\r", "\x1b\x6c\x0f", 0},     // hexadecimal
      {"\x1b", "", 0},                 // Esc sends nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + std::string(c.typed) + "\"");
    Tuneink t;
    t.choose_left_margin();
    t.keys(c.typed);
    t.alt_x();
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.printed(), c.bytes);
    EXPECT_EQ(t.fake.terminal.bells, c.bells);
  }
}

TEST(Tuneink, EscInTheLeftMarginEntryReturnsToMisc) {
  Tuneink t;
  t.choose_left_margin();
  t.esc();
  t.run_until_script_ends();
  EXPECT_EQ(t.printed(), "");
  EXPECT_EQ(t.row(12).find('>'), std::string::npos) << t.dump();
  EXPECT_EQ(t.attribute(38, 8), kSelection);  // "Left-margin" highlighted in Misc
}

// Unlike TUNEBUB's, this entry drops keys typed while the printer was
// checked, and an extended key with scan code 27 cancels like Esc.
TEST(Tuneink, LeftMarginEntryFlushesAndCancelsOnScan27) {
  Tuneink t;
  t.choose_left_margin();
  t.fake.terminal.type_at(500, "4");  // during the 1000 ms printer check
  t.keys("2\r");
  t.alt_x();
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.printed(), "\x1b\x6c\x02");

  Tuneink cancelled;
  cancelled.choose_left_margin();
  cancelled.key(27).alt_x();
  EXPECT_EQ(cancelled.run(), 0);
  EXPECT_EQ(cancelled.printed(), "");
  EXPECT_EQ(cancelled.fake.terminal.bells, 1);
}

TEST(Tuneink, PrinterOffShowsNotReadyBeforeTheMarginIsAsked) {
  Tuneink t;
  t.fake.printer.status_byte = kNotReady;
  t.choose_left_margin();
  t.run_until_script_ends();
  EXPECT_NE(t.row(11).find("Error: Printer not ready"), std::string::npos) << t.dump();
  EXPECT_EQ(t.fake.terminal.bells, 1);
}

TEST(Tuneink, AfterF5TheMarginIsChosenAgainAndSentOnce) {
  Tuneink t;
  t.fake.printer.statuses = {kNotReady};
  t.choose_left_margin();
  t.keys("5");  // ignored by the not-ready window
  t.key(kScanF5);
  t.keys("\r7\r");
  t.alt_x();
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.printed(), "\x1b\x6c\x07");
}

TEST(Tuneink, AFailedWriteIsNotRepeated) {
  Tuneink t;
  t.fake.printer.fail_write(1, platform::kPrinterWriteFault);
  t.choose('m', 2);  // "Double-strike on": ESC "G"
  t.key(kScanF5);
  t.alt_x();
  EXPECT_EQ(t.run(), 0);
  EXPECT_EQ(t.printed(), "\x1b");
  EXPECT_EQ(t.fake.printer.attempts, 2);
}

}  // namespace
}  // namespace tuner
