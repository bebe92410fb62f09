/*
 * Tests the row conversions, the line writer's echo, sending, fault dialog and line end, and the
 * Pacer's timing against a fake platform. Its printer records each accepted byte with the fake
 * clock's time and can fail a chosen write. Keys typed ahead answer the fault dialog: Enter goes
 * on, Esc abandons. Subclasses add slow writes and late wake-ups.
 */
#include "sender/line_writer.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "sender/printers/gabriele/gabriele_char.h"

namespace sender {
namespace {

std::string converted(void (*convert)(std::string_view, PrinterRow&), std::string_view chunk) {
  PrinterRow row;
  convert(chunk, row);
  return std::string(row.view());
}

std::string byte(int code) { return std::string(1, static_cast<char>(code)); }

// Every code alone, against the rule written out.
TEST(Conversion, EveryCodeAlone) {
  // Expected bytes follow convert_gabriele's order of tests: caret first, then control codes,
  // plain ASCII, and gabriele_char above 127.
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    std::string gabriele = code == '^'  ? "^ "
                           : code < 32  ? "#"
                           : code < 128 ? byte(code)
                                        : byte(gabriele_char(static_cast<uint8_t>(code)));
    bool passes = code >= 32 || (code >= 3 && code <= 6) || code == 21;
    EXPECT_EQ(converted(&convert_gabriele, byte(code)), gabriele);
    EXPECT_EQ(converted(&convert_diconix_daisy, byte(code)), passes ? byte(code) : "#");
  }
}

TEST(Conversion, Rows) {
  struct Case {
    void (*convert)(std::string_view, PrinterRow&);
    std::string chunk;
    std::string sent;
  } cases[] = {
      {&convert_gabriele, "a^b", "a^ b"},
      {&convert_gabriele, "x^2", "x^ 2"},
      {&convert_gabriele, "\x8epple", "]pple"},
      {&convert_gabriele, "caf\x82 \x90T\xAB", "cafe ET#"},
      {&convert_gabriele, "\x84\x86\x94\x8e\x8f\x99\x9a\x81", "{}|][\\~~"},
      {&convert_gabriele, "a\tb", "a#b"},
      {&convert_gabriele, "[\\]_`{|}~\x7f", "[\\]_`{|}~\x7f"},
      {&convert_diconix_daisy, "a\tb", "a#b"},
      {&convert_diconix_daisy, "\x1b@x", "#@x"},
      {&convert_diconix_daisy, "\x03\x04\x05\x06\x15", "\x03\x04\x05\x06\x15"},
      {&convert_diconix_daisy, "\x8e\xff^", "\x8e\xff^"},
      {&convert_diconix_daisy, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    EXPECT_EQ(converted(c.convert, c.chunk), c.sent);
  }
}

// 132 carets would give 264 bytes; 255 keep 127 caret-blank pairs and a last caret whose blank is
// dropped.
TEST(Conversion, RowsAreCutAt255) {
  std::string carets;
  while (carets.size() < 255) carets += "^ ";
  carets.resize(255);
  EXPECT_EQ(converted(&convert_gabriele, std::string(132, '^')), carets);
  EXPECT_EQ(converted(&convert_diconix_daisy, std::string(300, 'a')), std::string(255, 'a'));
}

// A fresh fake platform per test; sent_at_ms indexes accepted bytes only, so a failed write takes
// no index.
struct LineWriterTest : ::testing::Test {
  platform::FakePlatform fake;
  device::Console console{fake.platform()};
  std::string row(int r) { return fake.terminal.row_text(r); }
  std::string sent() { return fake.printer.bytes(); }
  int64_t sent_at_ms(size_t i) { return fake.printer.sent.at(i).at_ns / 1'000'000; }
};

// Without the printer nothing is attempted and the 50 ms delay is never waited.
TEST_F(LineWriterTest, EchoOnlyWhenNotToPrinter) {
  EXPECT_FALSE(kirjoita_gabriele(console, false, "a\tb^", 50));
  EXPECT_EQ(row(1), "a\tb^") << "the screen shows the chunk unconverted, tab included";
  EXPECT_EQ(console.where_y(), 2);
  EXPECT_EQ(fake.printer.attempts, 0);
  EXPECT_EQ(fake.clock.now, 0);
}

TEST_F(LineWriterTest, EachProgramSendsItsConversionAndALineEnd) {
  EXPECT_FALSE(kirjoita_gabriele(console, true, "\x8epple^", 0));
  EXPECT_FALSE(kirjoita_diconix(console, true, "\x1b\x8e\t", 0));
  EXPECT_FALSE(kirjoita_daisy(console, true, "\x15\x07", 0, false));
  // Each row ends in 13 10: ESC and tab become "#", while 21 passes and 7 does not.
  EXPECT_EQ(sent(), "]pple^ \r\n#\x8e#\r\n\x15#\r\n");
  EXPECT_EQ(row(1), "\x8epple^");
  EXPECT_EQ(row(2), "\x1b\x8e\t");
  EXPECT_EQ(fake.terminal.bells, 1) << "the echo of 7 rings the bell";
  EXPECT_EQ(fake.clock.sleeps, 0) << "a delay of 0 makes no pause";
}

TEST_F(LineWriterTest, FaultOnTheThirdCharacterThenEnterSkipsIt) {
  fake.printer.fail_write(2, platform::kPrinterWriteFault);
  fake.terminal.type("\r");
  // The write at index 2, the "3", fails; Enter goes on with "4", so the failed character is lost.
  EXPECT_FALSE(kirjoita_diconix(console, true, "12345", 0));
  EXPECT_EQ(sent(), "1245\r\n");
  EXPECT_EQ(row(2), "Error origin: program module kirjoita_diconix");
  EXPECT_EQ(row(3), "Error during printing, program module printer_virhe");
}

TEST_F(LineWriterTest, FaultReportComesOneSecondAfterTheFailure) {
  fake.printer.fail_write(2, platform::kPrinterWriteFault);
  fake.printer.statuses = {0x10};
  fake.terminal.type("\r");
  EXPECT_FALSE(kirjoita_gabriele(console, true, "abcde", 0));
  EXPECT_EQ(fake.printer.status_queries, 1);
  EXPECT_EQ(sent_at_ms(1), 0) << "b";
  // The second between "b" and "d" is the dialog's wait before its report; the failed "c" takes no
  // index.
  EXPECT_EQ(sent_at_ms(2), 1000) << "d follows the answer to the report";
  EXPECT_EQ(row(2), "Error origin: program module kirjoita_gabriele");
  EXPECT_EQ(row(3), "Error in communicating, program module printer_virhe");
  EXPECT_EQ(row(4), "Printer is not ready, Error number 16");
}

TEST_F(LineWriterTest, EscAbandonsTheRowWithoutALineEnd) {
  fake.printer.fail_write(2, platform::kPrinterOutOfPaper);
  fake.terminal.type("\x1b");
  EXPECT_TRUE(kirjoita_daisy(console, true, "12345", 0, true));
  EXPECT_EQ(sent(), "12");
  // Esc at the failed "3" ends the row at once: no second pass, carriage return or line end
  // despite double_pass.
  EXPECT_EQ(fake.printer.attempts, 3);
}

TEST_F(LineWriterTest, FailedLineEndAsksOnceAndIsNotResent) {
  struct Case {
    const char* key;
    bool aborted;
  } cases[] = {{"\r", false}, {"\x1b", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    platform::FakePlatform f;
    device::Console con{f.platform()};
    f.printer.fail_write(3, platform::kPrinterWriteFault);  // the 13 after "abc"
    f.terminal.type(c.key);
    EXPECT_EQ(kirjoita_diconix(con, true, "abc", 0), c.aborted);
    EXPECT_EQ(f.printer.bytes(), "abc");
    // The 10 is never tried after its 13 fails, and the status is read once whichever key ends the
    // dialog.
    EXPECT_EQ(f.printer.attempts, 4);
    EXPECT_EQ(f.printer.status_queries, 1);
  }
}

TEST_F(LineWriterTest, DoublePassSendsTheRowTwiceWithPausesOnlyBeforeCharacters) {
  EXPECT_FALSE(kirjoita_daisy(console, true, "ab", 10, true));
  EXPECT_EQ(sent(), "ab\rab\r\r\n");
  // The 13s and the closing 13 10 are unpaced, so they share the time of the character before; one
  // pacer spans both passes.
  const int64_t at_ms[] = {10, 20, 20, 30, 40, 40, 40, 40};
  for (size_t i = 0; i < std::size(at_ms); ++i) EXPECT_EQ(sent_at_ms(i), at_ms[i]) << i;
  EXPECT_FALSE(kirjoita_daisy(console, true, "ab", 0, false));
  EXPECT_EQ(sent(), "ab\rab\r\r\nab\r\n");
}

TEST_F(LineWriterTest, DoublePassCarriageReturnIsACheckedWrite) {
  fake.printer.fail_write(2, platform::kPrinterHardwareFailure);
  // The 13 between passes is a checked write: its failure halts with the fault's code instead of
  // opening the dialog.
  EXPECT_EQ(platform::run_to_halt([&] { kirjoita_daisy(console, true, "ab", 0, true); }),
            platform::kPrinterHardwareFailure);
  EXPECT_EQ(sent(), "ab");
}

// A printer that takes 3 ms for every byte.
struct SlowPrinter : platform::FakePrinter {
  using FakePrinter::FakePrinter;
  // Advancing before recording stamps each byte 3 ms after its write began.
  int write_byte(uint8_t b) override {
    clock->advance_ms(3);
    return FakePrinter::write_byte(b);
  }
  platform::FakeClock* clock = nullptr;
};

TEST(LineWriterPacing, DeadlinesDoNotDriftWithSlowWrites) {
  platform::FakePlatform fake;
  SlowPrinter slow{&fake.clock};
  slow.clock = &fake.clock;
  platform::Platform host = fake.platform();
  host.printer = &slow;
  device::Console console{host};
  EXPECT_FALSE(kirjoita_diconix(console, true, "abcd", 10));
  // Byte i leaves at 10*(i+1) + 3 ms, not 13*(i+1).
  const int64_t at_ms[] = {13, 23, 33, 43, 46, 49};
  // Four paced characters, then 13 and 10 at 43+3 and 46+3 ms with no pause.
  ASSERT_EQ(slow.sent.size(), std::size(at_ms));
  for (size_t i = 0; i < std::size(at_ms); ++i)
    EXPECT_EQ(slow.sent[i].at_ns / 1'000'000, at_ms[i]) << i;
}

// A clock whose sleeps wake 0.4 ms late, as a loaded host does.
struct LateClock : platform::FakeClock {
  void sleep_until_ns(int64_t deadline_ns) override {
    FakeClock::sleep_until_ns(deadline_ns + 400'000);
  }
};

TEST(LineWriterPacing, ASharedPacerKeepsTheRateOverManyRowsDespiteLateWakeUps) {
  platform::FakePlatform fake;
  LateClock late;
  platform::Platform host = fake.platform();
  host.clock = &late;
  device::Console console{host};
  // Here the shared pacer's 1 ms rules, not kirjoita's delay_ms. Each deadline counts from the
  // previous one, so the first character is due at 1 ms and the next at 2 ms, although the clock
  // already reads 1.4.
  Pacer pacer{&late, 1};
  for (int row = 0; row < 10; ++row)
    ASSERT_FALSE(kirjoita(console, kDiconixWriter, true, std::string(100, 'x'), 1, false, &pacer));
  // 1000 characters at 1 ms: only the last wake-up's lateness remains.
  EXPECT_EQ(late.now, 1000 * 1'000'000 + 400'000);
}

TEST(LineWriterPacing, ALongLagStartsAFreshChain) {
  platform::FakePlatform fake;
  device::Console console{fake.platform()};
  Pacer pacer{&fake.clock, 10};
  ASSERT_FALSE(kirjoita(console, kDiconixWriter, true, "ab", 10, false, &pacer));
  // The clock now reads 5020 ms, 5000 past the last deadline of 20 and over the one-second limit,
  // so the chain restarts. Otherwise "c" and "d" would be due at 30 and 40 and go out at once.
  fake.clock.advance_ms(5000);  // the host stalled
  ASSERT_FALSE(kirjoita(console, kDiconixWriter, true, "cd", 10, false, &pacer));
  ASSERT_EQ(fake.printer.sent.size(), 8u);
  EXPECT_EQ(fake.printer.sent[4].at_ns / 1'000'000, 5030) << "a full pause, no burst";
  EXPECT_EQ(fake.printer.sent[5].at_ns / 1'000'000, 5040);
}

TEST_F(LineWriterTest, AfterARetryTheNextCharacterGetsItsFullPause) {
  fake.printer.fail_write(1, platform::kPrinterWriteFault);
  fake.terminal.type("\r");
  // "b" fails at 20 ms; the restart after the dialog gives "c" a full 10 ms from the 1020 ms
  // report, not its old deadline of 30.
  EXPECT_FALSE(kirjoita_diconix(console, true, "abc", 10));
  EXPECT_EQ(sent(), "ac\r\n");
  EXPECT_EQ(sent_at_ms(0), 10);
  EXPECT_EQ(sent_at_ms(1), 1030) << "b failed at 20, the report at 1020, then a full pause";
}

TEST_F(LineWriterTest, AfterAFailedLineEndTheNextRowIsPacedAfresh) {
  // One chain for both rows, as the print loop keeps it. The line end of
  // the first row fails at 20 ms; the report comes at 1020 ms and Enter is
  // already typed: the next row must not rush out to catch up.
  Pacer pacer{&fake.clock, 10};
  fake.printer.fail_write(2, platform::kPrinterWriteFault);
  fake.terminal.type("\r");
  ASSERT_FALSE(kirjoita(console, kDiconixWriter, true, "ab", 10, false, &pacer));
  ASSERT_FALSE(kirjoita(console, kDiconixWriter, true, "cd", 10, false, &pacer));
  EXPECT_EQ(sent(), "abcd\r\n");
  // Index 2 is "c": the failed 13 of the first row is not recorded and its 10 is never tried.
  EXPECT_EQ(sent_at_ms(2), 1030);
  EXPECT_EQ(sent_at_ms(3), 1040);
}

}  // namespace
}  // namespace sender
