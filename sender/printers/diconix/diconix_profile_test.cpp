// SENDINK's profile in whole runs: the advice and its retry, the fonts menu
// with its sample, the line spacing menu.
#include "sender/printers/diconix/diconix_profile.h"

#include "sender/sample_text.h"
#include "sender/sender_test_support.h"

namespace sender {
namespace {

const std::string kOptions = kEnter + kEnter + kEnter;  // margin, width, delay
const std::string kNoMore = "n" + kEnter;
const std::string kReset = "\x1b@";

// The command of each font, 1 to 6.
const std::string kFonts[] = {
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

// The sample of font `n`: its command, the text, the reset.
std::string sample_block(int n) {
  const int widths[] = {132, 132, 80, 80, 68, 68};
  bool wide = n <= 4;
  return kFonts[n - 1] +
         sample_text(kDiconixTexts, SampleLayout{widths[n - 1], wide, 14, '\xCD', wide ? 80 : 68}) +
         kReset;
}

using SendInkProfileRun = SenderRun;

TEST_F(SendInkProfileRun, EveryFontSendsItsRow) {
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    SenderHarness h;
    ASSERT_EQ(
        h.run_file(kSendInk, "", kEnter + std::to_string(n) + kEnter + kEnter + kOptions + kNoMore),
        0)
        << h.screen();
    EXPECT_EQ(h.printed(), kReset + kFonts[n - 1] + kReset + "\r\n");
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
  std::string expected = kReset;
  for (int n = 1; n <= 6; ++n) expected += sample_block(n);
  expected += kFonts[2] + kReset + "\r\n";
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

TEST_F(SendInkProfileRun, SettingsAreTheDefaultsOfTheNextFile) {
  tree.file("a.txt", "");
  // File 1: font 2, own spacing 138. File 2: Enter at every question.
  std::string keys = kEnter + "2" + kEnter + "n" + kEnter + "138" + kEnter + kOptions + "y" +
                     kEnter + "A.TXT" + kEnter + kEnter + kEnter + kEnter + kEnter + kOptions +
                     kNoMore;
  ASSERT_EQ(run(kSendInk, {"C:\\A.TXT"}, keys), 0) << screen();
  const std::string file = kReset + kFonts[1] +
                           "\x1b"
                           "3\x42" +
                           kReset + "\r\n";
  EXPECT_EQ(printed(), file + file);
  EXPECT_TRUE(
      on_screen("CHOOSE (default=2)?\nUSE DEFAULT LINE SPACING (N,y)?\n"
                "SPACING (100x) 75/80/90/100/125/138/150/175/200 (default=138)?\n"))
      << screen();
}

TEST_F(SendInkProfileRun, ChoiceOutsideTheMenuIsRefused) {
  ASSERT_EQ(
      run_file(kSendInk, "",
               kEnter + "0" + kEnter + "8" + kEnter + "4" + kEnter + kEnter + kOptions + kNoMore),
      0)
      << screen();
  EXPECT_TRUE(
      on_screen("CHOOSE (default=5)? 0\nMINIMUM 1 MAXIMUM 7\n"
                "CHOOSE (default=5)? 8\nMINIMUM 1 MAXIMUM 7\nCHOOSE (default=5)? 4\n"));
  EXPECT_EQ(printed(), kReset + kFonts[3] + kReset + "\r\n");
}

// A refused byte while a font or line spacing is set or the sample printed.
// The first byte of a command and a sample block are retried through the
// fault dialog (ESC there ends the program at once, without the report,
// the time-out bytes written back); the rest of a command is a checked
// write that ends the program with the fault number.
TEST(SendInkSetupFault, RetriedOrEnded) {
  const std::string font_origin = "Error setting Diconix font, program module aseta_font_diconix";
  const std::string spacing_origin =
      "Error setting Diconix spacing, program module valikko_rivivali_diconix";
  const std::string sample_origin = "Error origin: program module koeteksti_diconix";
  const std::string spacing75 =
      "\x1b"
      "0";
  const std::string to_spacing = kEnter + kEnter + "n" + kEnter + "75" + kEnter;
  // The sample of font 3 is refused at the 21st character of its ruler.
  const std::string sample_start =
      kReset + sample_block(1) + sample_block(2) + kFonts[2] + ruler(20);
  const auto in_sample = static_cast<int64_t>(sample_start.size());
  std::string samples_after = sample_block(3);
  for (int n = 4; n <= 6; ++n) samples_after += sample_block(n);
  struct Case {
    const char* what;
    int64_t failing_write;
    std::string keys;
    std::string origin;  // empty: no fault dialog
    std::string printed;
    int exit_code;
    bool report;
  } cases[] = {
      {"font, Enter", 2, kEnter + kEnter + kEnter + kEnter + kOptions + kNoMore, font_origin,
       kReset + kFonts[4] + kReset + "\r\n", 0, true},
      {"font, ESC", 2, kEnter + kEnter + kEsc, font_origin, kReset, 0, false},
      {"font, checked rest", 3, kEnter + kEnter, "", kReset + "\x1b", 160, false},
      {"spacing, Enter", 7, to_spacing + kEnter + kOptions + kNoMore, spacing_origin,
       kReset + kFonts[4] + spacing75 + kReset + "\r\n", 0, true},
      {"spacing, ESC", 7, to_spacing + kEsc, spacing_origin, kReset + kFonts[4], 0, false},
      {"spacing, checked rest", 8, to_spacing, "", kReset + kFonts[4] + "\x1b", 160, false},
      {"sample, Enter", in_sample,
       kEnter + "7" + kEnter + kEnter + kEnter + kEnter + kOptions + kNoMore, sample_origin,
       sample_start + samples_after + kFonts[4] + kReset + "\r\n", 0, true},
      {"sample, ESC", in_sample, kEnter + "7" + kEnter + kEsc, sample_origin, sample_start, 0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SenderHarness h;
    h.fake.printer.fail_write(c.failing_write, platform::kPrinterWriteFault);
    h.fake.bios.printer_timeout = {5, 6, 7, 8};
    ASSERT_EQ(h.run_file(kSendInk, "", c.keys), c.exit_code) << h.screen();
    EXPECT_EQ(h.printed(), c.printed);
    if (!c.origin.empty()) {
      EXPECT_TRUE(h.on_screen(c.origin + "\nError during printing, program module printer_virhe\n"))
          << h.screen();
    }
    EXPECT_EQ(h.row_starting(" DATE: ") > 0, c.report) << h.screen();
    if (c.exit_code == 0) {
      EXPECT_EQ(h.fake.bios.printer_timeout, (std::array<uint8_t, 4>{5, 6, 7, 8}));
    }
  }
}

TEST_F(SendInkProfileRun, PrinterOffAfterTheFileIsReportedWithoutAQuestion) {
  // Ready for the preparation, off for the reset after the file.
  fake.printer.statuses = {0x90, 0x18};
  ASSERT_EQ(run_file(kSendInk, "x\r\n", kEnter + kEnter + kEnter + kOptions + kEnter + kNoMore), 0)
      << screen();
  EXPECT_EQ(printed(), kReset + kFonts[4] + "x\r\n");
  EXPECT_TRUE(
      on_screen("x\nError prior initializing Diconix, program module alustus_diconix\n"
                "Printer is not ready, Error number 24\nError decoding: Selected/IO error/\n"
                "END OF FILE c:\\a.txt\n"))
      << screen();
}

}  // namespace
}  // namespace sender
