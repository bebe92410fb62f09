// SENDINK's profile in whole runs: the advice and its retry, the fonts menu
// with its sample, the line spacing menu.
#include "sender/printers/diconix/diconix_profile.h"

#include "sender/sample_text.h"
#include "sender/sender_test_support.h"

namespace sender {
namespace {

const std::string kOptions = kEnter + kEnter + kEnter;  // margin, width, delay
const std::string kNoMore = "n" + kEnter;

using SendInkProfileRun = SenderRun;

TEST_F(SendInkProfileRun, EveryFontSendsItsRow) {
  const std::string fonts[] = {
      "\x1b!\x04\x1b"
      "0",
      "\x1b!\x0c\x1b"
      "0",
      "\x1b!\x01\x1b"
      "2",
      "\x1b!\x08\x1b"
      "2",
      "\x1b!\x24\x1b"
      "2",
      "\x1b!\x2c\x1b"
      "2"};
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    SenderHarness h;
    ASSERT_EQ(
        h.run_file(kSendInk, "", kEnter + std::to_string(n) + kEnter + kEnter + kOptions + kNoMore),
        0)
        << h.screen();
    EXPECT_EQ(h.printed(), "\x1b@" + fonts[n - 1] + "\x1b@\r\n");
  }
}

TEST_F(SendInkProfileRun, SpacingTableAndRefusals) {
  struct Case {
    int value;
    std::string bytes;
  };
  const Case cases[] = {{75,
                         "\x1b"
                         "0"},
                        {80,
                         "\x1b"
                         "3\x26"},
                        {90,
                         "\x1b"
                         "3\x2b"},
                        {100,
                         "\x1b"
                         "2"},
                        {125,
                         "\x1b"
                         "3\x3c"},
                        {138,
                         "\x1b"
                         "3\x42"},
                        {150,
                         "\x1b"
                         "3\x48"},
                        {175,
                         "\x1b"
                         "3\x54"},
                        {200,
                         "\x1b"
                         "3\x60"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SenderHarness h;
    // 60, 110 and 188 are refused with a bell alone.
    std::string keys = kEnter + kEnter + "n" + kEnter + "60" + kEnter + "110" + kEnter + "188" +
                       kEnter + std::to_string(c.value) + kEnter + kOptions + kNoMore;
    ASSERT_EQ(h.run_file(kSendInk, "", keys), 0) << h.screen();
    EXPECT_EQ(h.printed(),
              "\x1b@\x1b!\x24\x1b"
              "2" +
                  c.bytes + "\x1b@\r\n");
    EXPECT_EQ(h.fake.terminal.bells, 3);
    EXPECT_TRUE(
        h.on_screen("SPACING (100x) 75/80/90/100/125/138/150/175/200 (default=100)? 60\n"
                    "SPACING (100x) 75/80/90/100/125/138/150/175/200 (default=100)? 110\n"));
  }
}

TEST_F(SendInkProfileRun, SampleOfSixFontsThenTheMenuAgain) {
  ASSERT_EQ(
      run_file(kSendInk, "", kEnter + "7" + kEnter + "3" + kEnter + kEnter + kOptions + kNoMore), 0)
      << screen();
  const std::string fonts[] = {
      "\x1b!\x04\x1b"
      "0",
      "\x1b!\x0c\x1b"
      "0",
      "\x1b!\x01\x1b"
      "2",
      "\x1b!\x08\x1b"
      "2",
      "\x1b!\x24\x1b"
      "2",
      "\x1b!\x2c\x1b"
      "2"};
  const int widths[] = {132, 132, 80, 80, 68, 68};
  std::string expected = "\x1b@";
  for (int i = 0; i < 6; ++i) {
    bool wide = i < 4;
    expected +=
        fonts[i] +
        sample_text(kDiconixTexts, SampleLayout{widths[i], wide, 14, '\xCD', wide ? 80 : 68}) +
        "\x1b@";
  }
  expected += fonts[2] + "\x1b@\r\n";
  EXPECT_EQ(printed(), expected);
  // The menu came twice, the second time with the same default.
  EXPECT_TRUE(on_screen("CHOOSE (default=5)? 7\nFONTS:\n"));
  EXPECT_TRUE(on_screen("CHOOSE (default=5)? 3\n"));
}

TEST_F(SendInkProfileRun, NotReadyRetryShowsTheAdviceAgainEscGivesUp) {
  fake.printer.statuses = {0x18, 0x18};
  ASSERT_EQ(run_file(kSendInk, "x\n", kEnter + "q" + kEnter + kEsc), 0) << screen();
  EXPECT_EQ(printed(), "");
  EXPECT_TRUE(
      on_screen("Error prior initializing Diconix, program module alustus_diconix\n"
                "Printer is not ready, Error number 24\nError decoding: Selected/IO error/\n"
                "PRESS <\xc4\xc4\xd9 TO RETRY, ESC TO ABORT\n"
                "As Diconix is a parallel printer, it must be attached to the printer port.\n"));
  int report = row_starting(" DATE: ");
  ASSERT_GT(report, 0);
  // The line end after ESC ends the retry row; the report follows.
  EXPECT_EQ(fake.terminal.row_text(report - 1), "PRESS <\xc4\xc4\xd9 TO RETRY, ESC TO ABORT");
}

TEST_F(SendInkProfileRun, ResetRefusedIsReportedWithTheWriteFault) {
  fake.printer.fail_write(0, platform::kPrinterHardwareFailure);
  ASSERT_EQ(run_file(kSendInk, "", kEnter + kEsc), 0) << screen();
  EXPECT_TRUE(
      on_screen(" I/O Diconix initialization\nPrinter is not ready, Error number 162\n"
                "Error decoding: Not Busy/Out of paper/\n"));
  // The refused ESC stopped the reset: nothing went out.
  EXPECT_EQ(printed(), "");
}

TEST_F(SendInkProfileRun, FontFaultEscEndsAtOnceRestoringTheTimeOuts) {
  fake.printer.fail_write(2, platform::kPrinterWriteFault);
  fake.bios.printer_timeout = {5, 6, 7, 8};
  ASSERT_EQ(run_file(kSendInk, "", kEnter + kEnter + kEsc), 0) << screen();
  EXPECT_TRUE(on_screen("Error setting Diconix font, program module aseta_font_diconix"));
  EXPECT_EQ(row_starting(" DATE: "), 0);
  EXPECT_EQ(fake.bios.printer_timeout, (std::array<uint8_t, 4>{5, 6, 7, 8}));
}

}  // namespace
}  // namespace sender
