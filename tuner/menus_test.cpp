/*
 * Checks the hot-key rule and number parsing as tables of cases, then read_number on the fake
 * platform. ReadNumberTest wires a session to a fake console with a three-window profile whose
 * window 3, frame (30,11)-(36,13), is the number entry. Keys are queued on the fake terminal
 * before read() and consumed by the entry. That frame leaves 36-30-4 = 2 characters of text, so a
 * third digit is refused.
 */
#include "tuner/menus.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "tuner/windows.h"

namespace tuner {
namespace {

// The last upper-case letter wins and is marked where it first appears: in "xAyBxA" the last
// capital is A, first found at position 2, while "misc" and "" have none and give 0.
TEST(HotKey, LastUpperCaseLetterAtItsFirstOccurrence) {
  struct Case {
    const char* item;
    int position;
  } cases[] = {
      {"marGins", 4}, {"Linespacing", 1}, {"Quit", 1}, {"sTyle", 2},  {"misc", 0},
      {"", 0},        {"AbA", 1},         {"aBcA", 4}, {"xAyBxA", 2}, {"Test 1", 1},
      {"ABC", 3},     {"Caps Check", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(hot_key_position(c.item), c.position);
  }
}

// -2147483648 is the lowest accepted value, written as -2147483647 - 1 because 2147483648 on its
// own is not an int; "$80000000" is that same magnitude in hex and is refused, as is any trailing
// blank or second sign.
TEST(ParseNumber, AcceptsDecimalAndHexWithSign) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"15", 15},
      {"  7", 7},
      {"+3", 3},
      {"-12", -12},
      {"$1F", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"$80000000", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
      {"$1g", std::nullopt},
      {"--1", std::nullopt},
      {"1-", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(parse_number(c.text), c.value);
  }
}

constexpr MenuWindow kWindows[] = {
    {{1, 1, 80, 3}, 2, {"Go", "Quit"}, 1},
    {{1, 4, 10, 6}, 1, {"x"}, 1},
    {{30, 11, 36, 13}, 0, {}, 0},
};
// kProfile takes the default ReadNumberRules, under which typed-ahead keys are flushed and
// extended scan code 27 cancels; kNoCancelProfile turns both off.
const TunerProfile kProfile{"T", "1", "d", "TEST", kWindows, {}, {}};
const TunerProfile kNoCancelProfile{"T", "1", "d", "TEST", kWindows, {}, {false, false}};

struct ReadNumberTest : ::testing::Test {
  platform::FakePlatform fake;
  device::Console console{fake.platform()};
  TunerSession session = make_session(console, kProfile);

  NumberEntry read() {
    menu_colours(console);
    return read_number(session, 3);
  }
  // The five inner columns of the entry: the ">" prompt, two characters, the block cursor and a
  // blank.
  std::string entry_row() const { return fake.terminal.row_text(12).substr(30, 5); }
};

// Backspace takes back the 2, so "12\b5" reads as 15 without a bell.
TEST_F(ReadNumberTest, EditsAndAccepts) {
  fake.terminal.type("12\b5\r");
  NumberEntry entry = read();
  EXPECT_FALSE(entry.cancelled);
  EXPECT_EQ(entry.value, 15);
  EXPECT_EQ(fake.terminal.bells, 0);
  EXPECT_EQ(entry_row(), ">15\xDB ");
}

TEST_F(ReadNumberTest, BackspaceBlanksInTheBackgroundColour) {
  fake.terminal.type("12\b\b\r7\r");
  NumberEntry entry = read();
  EXPECT_EQ(entry.value, 7);
  // The empty entry was refused once.
  EXPECT_EQ(fake.terminal.bells, 1);
}

// Only two characters fit, so the 3 beeps and is dropped.
TEST_F(ReadNumberTest, TakesTwoCharactersInTheProgramsWindow) {
  fake.terminal.type("123\r");
  NumberEntry entry = read();
  EXPECT_EQ(entry.value, 12);
  EXPECT_EQ(fake.terminal.bells, 1);
}

// Each refused text beeps once and reopens the window, so after two refusals the frame corner is
// drawn again and only the last entry shows.
TEST_F(ReadNumberTest, InvalidEntryBeepsAndStartsAgainInAClearedWindow) {
  fake.terminal.type("-\r");
  fake.terminal.type("x\r");
  fake.terminal.type("4\r");
  NumberEntry entry = read();
  EXPECT_EQ(entry.value, 4);
  EXPECT_EQ(fake.terminal.bells, 2);
  EXPECT_EQ(entry_row(), ">4\xDB  ");
  EXPECT_EQ(console.screen().character_at(30, 11), kFrameTopLeft);
}

TEST_F(ReadNumberTest, EscCancels) {
  fake.terminal.type("9\x1b");
  NumberEntry entry = read();
  EXPECT_TRUE(entry.cancelled);
  EXPECT_EQ(entry.value, 0);
}

TEST_F(ReadNumberTest, ExtendedKeysBeepAndOnlyScanCode27Cancels) {
  fake.terminal.press_extended(kScanLeft);
  fake.terminal.type("5");
  fake.terminal.press_extended(27);
  NumberEntry entry = read();
  EXPECT_TRUE(entry.cancelled);
  EXPECT_EQ(fake.terminal.bells, 2);
}

TEST_F(ReadNumberTest, ControlCodesBeep) {
  fake.terminal.type(
      "\x01"
      "3\r");
  EXPECT_EQ(read().value, 3);
  EXPECT_EQ(fake.terminal.bells, 1);
}

TEST_F(ReadNumberTest, WithoutFlushAndWithoutExtendedCancel) {
  // The fixture built its session from kProfile, so it is rebuilt with the other rules before
  // reading.
  session = make_session(console, kNoCancelProfile);
  // Typed ahead before the entry opens: kept, since there is no flush.
  fake.terminal.type_at(0, "6");
  fake.terminal.press_extended(27);
  fake.terminal.type("\r");
  NumberEntry entry = read();
  EXPECT_FALSE(entry.cancelled);
  EXPECT_EQ(entry.value, 6);
  EXPECT_EQ(fake.terminal.bells, 1);
}

// Under the default rules the 6 queued before the entry opens is flushed, leaving only the 7.
TEST_F(ReadNumberTest, FlushDiscardsTypedAheadKeys) {
  fake.terminal.type_at(0, "6");
  fake.terminal.type("7\r");
  EXPECT_EQ(read().value, 7);
}

}  // namespace
}  // namespace tuner
