/*
 * Checks the console on the fake platform, reading the fake terminal's rows as text and attributes
 * straight from screen memory. The cases cover control codes on the full screen and in a narrowed
 * window, wrapping and scrolling, window and cursor validation, colour packing, clearing, an exact
 * save and restore of screen memory, cursor shape, delays and the keyboard.
 */
#include "device/console.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace device {
namespace {

struct ConsoleTest : ::testing::Test {
  platform::FakePlatform fake;
  // Members start in declaration order, so fake exists before the console takes its platform.
  Console console{fake.platform()};
  std::string row(int r) { return fake.terminal.row_text(r); }
  uint8_t attr(int column, int r) { return console.screen().attribute_at(column, r); }
};

TEST_F(ConsoleTest, WriteMovesCursorAndUsesAttribute) {
  console.set_foreground(14);
  console.set_background(1);
  console.write("AB");
  EXPECT_EQ(row(1), "AB");
  // Foreground 14 in the low nibble, background 1 in bits 4 to 6: 0x1E.
  EXPECT_EQ(attr(1, 1), 0x1E);
  EXPECT_EQ(console.where_x(), 3);
  EXPECT_EQ(console.where_y(), 1);
}

TEST_F(ConsoleTest, ControlCodesMoveTheCursor) {
  struct Case {
    const char* text;
    int x, y;
    const char* row1;
    const char* row2;
  } cases[] = {
      {"abc\r", 1, 1, "abc", ""},
      {"abc\n", 4, 2, "abc", ""},
      {"abc\r\nd", 2, 2, "abc", "d"},
      {"abc\b\bX", 3, 1, "aXc", ""},
      {"\b\bX", 2, 1, "X", ""},
      {"a\x07z", 3, 1, "az", ""},
      {"\x01\x1b\x7f", 4, 1, "\x01\x1b\x7f", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts again from a cleared screen with the cursor at (1,1).
    console.set_text_mode(3);
    console.write(c.text);
    EXPECT_EQ(console.where_x(), c.x);
    EXPECT_EQ(console.where_y(), c.y);
    EXPECT_EQ(row(1), c.row1);
    EXPECT_EQ(row(2), c.row2);
  }
}

TEST_F(ConsoleTest, ControlCodesKeepToTheWindow) {
  // A window of 10 x 2 at columns 11..20, rows 5..6, in rows full of '#'.
  struct Case {
    const char* text;
    int x, y;
    const char* row1;  // the window's part of rows 5 and 6
    const char* row2;
  } cases[] = {
      {"abc\r", 1, 1, "abc", ""},
      {"abc\r\nd", 2, 2, "abc", "d"},
      {"\b\bX", 2, 1, "X", ""},  // 8 stops at the window's left edge
      {"abc\b\bX", 3, 1, "aXc", ""},
      {"abc\n", 4, 2, "abc", ""},      // 10 keeps the column
      {"abc\n\nd", 5, 2, "", "   d"},  // 10 on the last row scrolls the window
      {"0123456789X", 2, 2, "0123456789", "X"},
      {"0123456789\r\n", 1, 2, "", ""},  // a full row wraps, then 13 10 scrolls
      {"\x07\x01\x1b", 3, 1, "\x01\x1b", ""},
  };
  // Builds a full 80-column row: 10 '#', the window's 10 cells padded with blanks, then 60 '#'.
  auto framed = [](const char* inside) {
    std::string part(inside);
    part.resize(10, ' ');
    return std::string(10, '#') + part + std::string(60, '#');
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    console.set_text_mode(3);
    console.goto_xy(1, 5);
    // 160 '#' from (1,5) fill rows 5 and 6 completely, so any cell the window leaves alone still
    // shows '#'.
    console.write(std::string(160, '#'));
    console.set_window(11, 5, 20, 6);
    console.clear_window();
    // For "abc\n\nd": the first 10 goes to row 2, the second scrolls the window, so row 5 takes
    // row 6's blank and d lands at column 4 of row 6.
    console.write(c.text);
    EXPECT_EQ(console.where_x(), c.x);
    EXPECT_EQ(console.where_y(), c.y);
    EXPECT_EQ(row(5), framed(c.row1));
    EXPECT_EQ(row(6), framed(c.row2));
  }
}

TEST_F(ConsoleTest, PrinterThatMakesTheProgramWaitShowsTheScreenFirst) {
  // The constructor gave the printer the terminal to bring up to date before it makes the program
  // wait; a 5 ms write wait advances the fake clock by 5,000,000 ns after one flush.
  EXPECT_EQ(fake.printer.waiting_display, &fake.terminal);
  fake.printer.write_wait_ms = 5;
  console.write_line("echo of the row");
  int64_t flushes = fake.terminal.flushes;
  EXPECT_EQ(fake.printer.write_byte('x'), 0);
  EXPECT_EQ(fake.terminal.flushes, flushes + 1);
  EXPECT_EQ(fake.clock.now, 5'000'000);
}

TEST_F(ConsoleTest, BellRingsAndWritesNothing) {
  console.beep();
  EXPECT_EQ(fake.terminal.bells, 1);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(console.where_x(), 1);
}

TEST_F(ConsoleTest, WrapsAtWindowRightEdgeAndScrollsWindowOnly) {
  console.write("banner");
  console.set_window(5, 4, 9, 5);
  // The window is five cells wide: "01234" fills row 4, "56789" fills row 5 and scrolls, so
  // "56789" moves to row 4 and "AB" starts a fresh row 5.
  console.write("0123456789AB");
  // Row 4 scrolled away; the banner outside the window stays.
  EXPECT_EQ(row(1), "banner");
  EXPECT_EQ(row(4), "    56789");
  EXPECT_EQ(row(5), "    AB");
  EXPECT_EQ(console.where_x(), 3);
  EXPECT_EQ(console.where_y(), 2);
}

TEST_F(ConsoleTest, WritingTheLastCellOfTheWindowScrolls) {
  console.set_window(1, 1, 80, 2);
  console.write(std::string(80, 'x'));
  EXPECT_EQ(console.where_x(), 1);
  EXPECT_EQ(console.where_y(), 2);
  // The 80th 'y' fills the last cell, so the window scrolls: the y row moves to row 1 and row 2 is
  // blank.
  console.write(std::string(80, 'y'));
  EXPECT_EQ(row(1), std::string(80, 'y'));
  EXPECT_EQ(row(2), "");
}

TEST_F(ConsoleTest, ScrolledRowIsBlankedInCurrentAttribute) {
  console.set_window(1, 1, 10, 1);
  console.set_background(4);
  // On a one-row window the 10 scrolls at once, blanking the row in background 4 with the default
  // foreground 7; column 11 lies outside and keeps 0x07.
  console.write("hello\r\n");
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(attr(1, 1), 0x47);
  EXPECT_EQ(attr(11, 1), 0x07);
}

TEST_F(ConsoleTest, SetWindowIgnoresInvalidRectangles) {
  struct Case {
    int left, top, right, bottom;
    bool taken;
  } cases[] = {
      {1, 4, 80, 24, true},  {1, 1, 80, 25, true},  {5, 5, 5, 5, true},
      {0, 1, 80, 25, false}, {1, 0, 80, 25, false}, {1, 1, 81, 25, false},
      {1, 1, 80, 26, false}, {6, 1, 5, 25, false},  {1, 6, 80, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
    // Every case starts from window (2,2)-(3,3) with the cursor at its (2,2), so a refused
    // rectangle shows as both unchanged.
    console.set_window(2, 2, 3, 3);
    console.goto_xy(2, 2);
    console.set_window(c.left, c.top, c.right, c.bottom);
    Window expected = c.taken ? Window{c.left, c.top, c.right, c.bottom} : Window{2, 2, 3, 3};
    EXPECT_EQ(console.window().left, expected.left);
    EXPECT_EQ(console.window().bottom, expected.bottom);
    EXPECT_EQ(console.where_x(), c.taken ? 1 : 2);
    EXPECT_EQ(console.where_y(), c.taken ? 1 : 2);
  }
}

TEST_F(ConsoleTest, GotoXyIsRelativeAndIgnoredOutsideWindow) {
  console.set_window(10, 5, 19, 9);
  struct Case {
    int x, y;
    bool taken;
  } cases[] = {{1, 1, true},  {10, 5, true}, {11, 5, false}, {10, 6, false},
               {0, 1, false}, {1, 0, false}, {5, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    console.goto_xy(2, 2);
    console.goto_xy(c.x, c.y);
    EXPECT_EQ(console.where_x(), c.taken ? c.x : 2);
    EXPECT_EQ(console.where_y(), c.taken ? c.y : 2);
  }
  console.goto_xy(3, 2);
  console.write("*");
  EXPECT_EQ(console.screen().character_at(12, 6), '*');
}

TEST_F(ConsoleTest, ColourRules) {
  struct Case {
    int foreground, background;
    uint8_t attribute;
  } cases[] = {
      {14, 0, 0x0E},  {0, 2, 0x20},       {15, 1, 0x1F},
      {1, 7, 0x71},   {16 + 14, 0, 0x8E},                // above 15: mod 16 plus blink
      {255, 0, 0x8F}, {31, 1, 0x9F},      {7, 9, 0x17},  // background takes the low three bits
      {7, 255, 0x77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.foreground << " on " << c.background);
    console.set_foreground(c.foreground);
    console.set_background(c.background);
    EXPECT_EQ(console.attribute(), c.attribute);
  }
}

TEST_F(ConsoleTest, ClearWindowBlanksOnlyTheWindowInCurrentAttribute) {
  // After filling the screen, goto_xy(2,2) shows that clearing moves the cursor back to the
  // window's (1,1).
  for (int i = 0; i < 25; ++i) console.write(std::string(80, '#'));
  console.set_window(2, 2, 4, 3);
  console.set_background(1);
  console.goto_xy(2, 2);
  console.clear_window();
  EXPECT_EQ(row(2), "#   " + std::string(76, '#'));
  EXPECT_EQ(attr(2, 2), 0x17);
  EXPECT_EQ(attr(5, 2), 0x07);
  EXPECT_EQ(console.where_x(), 1);
  EXPECT_EQ(console.where_y(), 1);
}

TEST_F(ConsoleTest, ScreenMemoryRoundTripIsExact) {
  console.set_foreground(31);
  console.write("\xC9\xCD\xBB saved");
  std::array<uint8_t, platform::kScreenBytes> copy = console.screen().memory;
  console.set_text_mode(3);
  EXPECT_EQ(row(1), "");
  console.load_screen_memory(copy.data());
  EXPECT_EQ(console.screen().memory, copy);
  // 0x8F: the blink bit set by foreground 31 survives the round trip.
  EXPECT_EQ(attr(1, 1), 0x8F);
}

TEST_F(ConsoleTest, CursorShapeAndVideoMode) {
  console.set_cursor_shape(32, 32);
  EXPECT_TRUE(console.screen().cursor_hidden());
  console.set_cursor_shape(3, 7);
  EXPECT_EQ(console.cursor_shape().start, 3);
  EXPECT_EQ(console.cursor_shape().end, 7);
  EXPECT_EQ(console.video_mode(), 3);
  fake.terminal.mode = 7;
  EXPECT_EQ(console.video_mode(), 7);
}

TEST_F(ConsoleTest, DelayCostsOnlyVirtualTime) {
  console.delay_ms(1000);
  console.delay_ms(0);
  // One second is 1,000,000,000 ns of fake time, and the zero delay adds no sleep.
  EXPECT_EQ(fake.clock.now, 1'000'000'000);
  EXPECT_EQ(fake.clock.sleeps, 1);
}

TEST_F(ConsoleTest, KeysExtendedAndPolling) {
  fake.terminal.type("a");
  fake.terminal.press_extended(72);
  EXPECT_FALSE(console.key_pressed());  // typed only when the program waits
  EXPECT_EQ(console.read_key(), 'a');
  console.wait_for_key();
  EXPECT_TRUE(console.key_pressed());
  // An extended key reads as 0, then its scan code; once the script is used up the fake throws
  // ScriptEnded.
  EXPECT_EQ(console.read_key(), 0);
  EXPECT_TRUE(console.key_pressed());  // the second half waits
  EXPECT_EQ(console.read_key(), 72);
  EXPECT_THROW(console.read_key(), platform::ScriptEnded);
}

TEST_F(ConsoleTest, FlushKeyboardDropsTypedAheadKeys) {
  fake.terminal.type_at(0, "xy");
  fake.terminal.type("z");
  EXPECT_TRUE(console.key_pressed());
  // Keys given through type_at are already waiting and get dropped; 'z' is still read afterwards.
  console.flush_keyboard();
  EXPECT_EQ(console.read_key(), 'z');
}

}  // namespace
}  // namespace device
