/*
 * Tests the printer fault dialog and the Ctrl-Y check against the fake platform. Each test reads
 * back screen rows and colour attributes, the cursor, the bell count, the keys left and the fake
 * clock. The fixture builds one console over the fake. Each case calls set_text_mode(3) first, so
 * its output is expected to start on row 1.
 */
#include "sender/printer_fault.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace sender {
namespace {

constexpr uint8_t kNormal = 0x0E;     // yellow on black
constexpr uint8_t kHighlight = 0x20;  // black on green

// row(r) reads the text of a row on the fake terminal, and attr(column, r) reads the attribute of
// one cell. Both use the 1-based rows and columns the expectations are written in.
struct PrinterFaultTest : ::testing::Test {
  platform::FakePlatform fake;
  device::Console console{fake.platform()};
  std::string row(int r) { return fake.terminal.row_text(r); }
  uint8_t attr(int column, int r) { return console.screen().attribute_at(column, r); }
};

// Each set bit adds its word and a slash. For example, 144 = 0x80 + 0x10 gives "Not
// Busy/Selected/". Bits 1 and 2 have no words, so 0x06 decodes the same as 0.
TEST_F(PrinterFaultTest, StatusReportDecodesEveryBit) {
  struct Case {
    uint8_t number;
    const char* decoding;
  } cases[] = {
      {144, "Error decoding: Not Busy/Selected/"},
      {0, "Error decoding:"},
      {0x80, "Error decoding: Not Busy/"},
      {0x40, "Error decoding: Acknowledge/"},
      {0x20, "Error decoding: Out of paper/"},
      {0x10, "Error decoding: Selected/"},
      {0x08, "Error decoding: IO error/"},
      {0x06, "Error decoding:"},
      {0x01, "Error decoding: TimeOut/"},
      {160, "Error decoding: Not Busy/Out of paper/"},
      {255, "Error decoding: Not Busy/Acknowledge/Out of paper/Selected/IO error/TimeOut/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.number});
    console.set_text_mode(3);
    // The fake's bell count keeps growing across cases, so each case compares it with the count
    // taken just before.
    int bells = fake.terminal.bells;
    show_printer_status(console, kHeadingPrinting, c.number);
    EXPECT_EQ(fake.terminal.bells, bells + 1);
    EXPECT_EQ(row(1), "Error during printing, program module printer_virhe");
    EXPECT_EQ(row(2), "Printer is not ready, Error number " + std::to_string(c.number));
    EXPECT_EQ(row(3), c.decoding);
    // Three lines have been written, so the cursor is left at column 1 of row 4.
    EXPECT_EQ(console.where_y(), 4);
    EXPECT_EQ(console.where_x(), 1);
  }
}

TEST_F(PrinterFaultTest, StatusZeroEndsWithOneHighlightedBlank) {
  console.set_text_mode(3);
  show_printer_status(console, kHeadingCommunicating, 0);
  EXPECT_EQ(row(1), "Error in communicating, program module printer_virhe");
  // "Error decoding: " is 16 characters; the 17th is the one blank.
  EXPECT_EQ(attr(1, 3), kHighlight);
  EXPECT_EQ(attr(17, 3), kHighlight);
  // The line end after the highlighted blank is written in normal colours and does not paint the
  // rest of the row, so column 18 keeps the platform default.
  EXPECT_EQ(attr(18, 3), platform::kDefaultAttribute);
  EXPECT_EQ(console.attribute(), kNormal);
}

TEST_F(PrinterFaultTest, DialogShowsOriginStatusAndQuestionThenRetriesOnEnter) {
  console.set_text_mode(3);
  // 0x18 = 24 = Selected (0x10) plus IO error (0x08), which the report on row 4 shows.
  fake.printer.statuses = {0x18};
  fake.terminal.type_at(0, "q");  // typed ahead: discarded by the dialog
  fake.terminal.type("a");
  fake.terminal.press_extended(27);  // Alt-]: its scan code is not ESC
  fake.terminal.type("\r");
  // Enter means retry, so the result is false; "a" and both halves of the extended key are read
  // and skipped first.
  EXPECT_FALSE(
      printer_virhe(console, kHeadingPrinting, "Error origin: program module kirjoita_diconix"));
  EXPECT_EQ(fake.clock.now, 1'000'000'000) << "the status is read after the 1000 ms pause";
  EXPECT_EQ(row(1), "Error origin: program module kirjoita_diconix");
  EXPECT_EQ(attr(1, 1), kHighlight);
  EXPECT_EQ(row(2), "Error during printing, program module printer_virhe");
  EXPECT_EQ(row(3), "Printer is not ready, Error number 24");
  EXPECT_EQ(row(4), "Error decoding: Selected/IO error/");
  EXPECT_EQ(row(5), "PRESS <\xC4\xC4\xD9 TO RETRY, ESC TO ABORT");
  EXPECT_EQ(attr(1, 5), kNormal);
  EXPECT_EQ(console.where_y(), 6) << "a line end follows the answer";
  // "q" went with the flush and the other keys were read, so nothing is left queued.
  EXPECT_EQ(fake.terminal.keys_left(), 0u);
}

TEST_F(PrinterFaultTest, EscAbandons) {
  fake.terminal.type("\x1b");
  EXPECT_TRUE(printer_virhe(console, kHeadingCommunicating, "origin"));
}

// Each call takes at most one whole key; a call with nothing waiting returns false and reads
// nothing.
TEST_F(PrinterFaultTest, CheckUserAbortTakesCtrlYOnly) {
  console.set_text_mode(3);
  EXPECT_FALSE(check_user_abort(console)) << "no key waiting";

  fake.terminal.type_at(0, "a");
  EXPECT_FALSE(check_user_abort(console));
  EXPECT_EQ(fake.terminal.keys_left(), 0u) << "another key is consumed";

  // read_whole_key turns the extended key into 0, so its scan code 25 never matches Ctrl-Y. The
  // second call finds the queue empty.
  fake.terminal.press_extended_at(0, 25);  // Alt-P: scan code 25 is not Ctrl-Y
  EXPECT_FALSE(check_user_abort(console));
  EXPECT_FALSE(check_user_abort(console));
  EXPECT_EQ(fake.terminal.keys_left(), 0u);
  // Dropped keys write nothing to the screen.
  EXPECT_EQ(row(1), "");

  // 0x19 is 25, Ctrl-Y; it brings the bell and the abort line, and the cursor moves to row 2.
  fake.terminal.type_at(0, "\x19");
  EXPECT_TRUE(check_user_abort(console));
  EXPECT_EQ(fake.terminal.bells, 1);
  EXPECT_EQ(row(1), "CONTROLLED USER ABORT: CTRL Y PRESSED");
  EXPECT_EQ(console.where_y(), 2);
}

}  // namespace
}  // namespace sender
