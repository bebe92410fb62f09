/*
 * Checks the printer-port functions on the fake platform: faults injected at a given write
 * attempt, halts caught by run_to_halt with their exit code, status reads with their one-second
 * waits, status decoding, and the time-out bytes saved, set and restored.
 */
#include "device/printer_port.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace device {
namespace {

struct PrinterPortTest : ::testing::Test {
  platform::FakePlatform fake;
  platform::Platform host = fake.platform();
};

TEST_F(PrinterPortTest, TextWriteStopsAtTheFirstFailingByte) {
  // The third attempt (index 2) fails, so "AB" is sent, three attempts are counted, and later
  // writes go through again.
  fake.printer.fail_write(2, platform::kPrinterOutOfPaper);
  EXPECT_EQ(write_printer(host, "ABCDE"), platform::kPrinterOutOfPaper);
  EXPECT_EQ(fake.printer.bytes(), "AB");
  EXPECT_EQ(fake.printer.attempts, 3);
  EXPECT_EQ(write_printer(host, uint8_t{'Z'}), 0);
  EXPECT_EQ(write_printer(host, ""), 0);
  EXPECT_EQ(fake.printer.bytes(), "ABZ");
}

TEST_F(PrinterPortTest, FailedCarriageReturnLeavesTheLineFeedUnsent) {
  fake.printer.fail_write(0, platform::kPrinterWriteFault);
  EXPECT_EQ(write_printer_line_end(host), platform::kPrinterWriteFault);
  EXPECT_EQ(fake.printer.attempts, 1);
  EXPECT_EQ(write_printer_line_end(host), 0);
  EXPECT_EQ(fake.printer.bytes(), "\r\n");
}

TEST_F(PrinterPortTest, CheckedWriteEndsTheProgramWithTheFaultNumber) {
  // run_to_halt gives -1 when nothing halts.
  EXPECT_EQ(platform::run_to_halt([&] { write_printer_checked(host, "ok"); }), -1);
  // Attempts count across the test: "o", "k" and 13 are attempts 0 to 2, so the 10 fails and only
  // "ok\r" is sent.
  fake.printer.fail_write(3, platform::kPrinterHardwareFailure);
  EXPECT_EQ(platform::run_to_halt([&] {
              write_printer_line_end_checked(host);
              // Reaching this line would mean the checked write returned after its fault.
              ADD_FAILURE() << "went on after a failed checked write";
            }),
            platform::kPrinterHardwareFailure);
  EXPECT_EQ(fake.printer.bytes(), "ok\r");
}

TEST_F(PrinterPortTest, StatusWaitsOneSecondFirst) {
  fake.printer.statuses = {0x10};
  EXPECT_EQ(printer_status(host), 0x10);
  EXPECT_EQ(fake.clock.now, 1'000'000'000);
  EXPECT_EQ(fake.terminal.flushes, 1);
  // With its list of statuses used up, the fake answers 0x90, and each read costs one more second.
  EXPECT_EQ(printer_status(host), 0x90);
  EXPECT_EQ(fake.clock.now, 2'000'000'000);
}

TEST(PrinterNotReady, SelectedOrErrorWhileBusy) {
  struct Case {
    PrinterStatus status;
    bool not_ready;
  } cases[] = {
      {0x00, false}, {0x90, false}, {0x88, false}, {0xD0, false}, {0x10, true},
      {0x08, true},  {0x18, true},  {0x30, true},  {0x20, false}, {0x01, false},
      {0x40, false}, {0xFF, false}, {0x7F, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.status});
    EXPECT_EQ(printer_not_ready(c.status), c.not_ready);
  }
}

TEST(PrinterStatusWords, EachBitInOrder) {
  struct Case {
    PrinterStatus status;
    const char* words;
  } cases[] = {
      {0x00, ""},
      {0x90, "Not Busy/Selected/"},
      {0x80, "Not Busy/"},
      {0x40, "Acknowledge/"},
      {0x20, "Out of paper/"},
      {0x10, "Selected/"},
      {0x08, "IO error/"},
      {0x06, ""},
      {0x01, "TimeOut/"},
      {0xFF, "Not Busy/Acknowledge/Out of paper/Selected/IO error/TimeOut/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.status});
    EXPECT_EQ(printer_status_words(c.status), c.words);
  }
}

TEST_F(PrinterPortTest, TimeOutsSaveSetAndRestore) {
  fake.bios.printer_timeout = {20, 1, 2, 0xFE};
  uint32_t saved = save_printer_timeouts(host);
  // 20 is 0x14, the low byte; 0xFE sits in the high byte.
  EXPECT_EQ(saved, 0xFE020114u);
  set_printer_timeouts(host);
  EXPECT_EQ(fake.bios.printer_timeout, (std::array<uint8_t, 4>{3, 3, 3, 3}));
  restore_printer_timeouts(host, saved);
  EXPECT_EQ(fake.bios.printer_timeout, (std::array<uint8_t, 4>{20, 1, 2, 0xFE}));
}

TEST_F(PrinterPortTest, OpenAndRawReachThePort) {
  open_printer(host);
  set_printer_raw(host);
  EXPECT_EQ(fake.printer.opens, 1);
  EXPECT_TRUE(fake.printer.raw);
}

}  // namespace
}  // namespace device
