// SENDBUB's profile in whole runs: fonts with the double pass, the sample
// of fonts 1 to 4, the line spacing table, the short usage text.
#include "sender/printers/daisy/daisy_profile.h"

#include "sender/sample_text.h"
#include "sender/sender_test_support.h"

namespace sender {
namespace {

const std::string kOptions = kEnter + kEnter + kEnter;  // margin, width, delay
const std::string kNoMore = "n" + kEnter;
const std::string kReset = "\x1b@";
// The command of each font, 1 to 4; font 6 sends the command of font 3.
const std::string kFonts[] = {"\x1b@\x0f", "\x1b@", "\x1b@\x1bI\x02",
                              "\x1b@\x1bI\x01\x0f\x1bW\x01"};
const std::string kNlq = kFonts[2];

// The sample of font `n`: its command, its line spacing, the text, the reset.
std::string sample_block(int n) {
  const int widths[] = {132, 80, 80, 66};
  bool wide = n <= 3;
  return kFonts[n - 1] +
         (n == 1 ? "\x1b"
                   "0"
                 : "\x1b"
                   "2") +
         sample_text(kDaisyTexts, SampleLayout{widths[n - 1], wide, 18, '\xCD', wide ? 80 : 66}) +
         kReset;
}

using SendBubRun = SenderRun;

TEST_F(SendBubRun, DefaultFontIsNlq) {
  ASSERT_EQ(run_file(kSendBub, "AB\r\n", kEnter + kEnter + kEnter + kOptions + kEnter + kNoMore), 0)
      << screen();
  EXPECT_TRUE(on_screen("CHOOSE (default=3)?"));
  EXPECT_EQ(printed(), "\x1b@" + kNlq + "AB\r\n" + "\x1b@\r\n");
}

TEST_F(SendBubRun, FontSixPrintsEveryRowTwiceAndIsTheNextDefault) {
  tree.file("a.txt", " \r\nAB\r\n");
  // Delay 4: the pause comes before every character of both passes.
  std::string keys = kEnter + "6" + kEnter + kEnter + kEnter + kEnter + "4" + kEnter + kEnter +
                     "y" + kEnter + "A.TXT" + kEnter + kEnter + kEnter + kEnter + kOptions +
                     kEnter + kNoMore;
  ASSERT_EQ(run(kSendBub, {"C:\\A.TXT"}, keys), 0) << screen();
  EXPECT_TRUE(on_screen("CHOOSE (default=6)?"));
  std::string file = " \r \r\r\nAB\rAB\r\r\n";
  std::string out = printed();
  EXPECT_EQ(out, "\x1b@" + kNlq + file + "\x1b@\r\n" + "\x1b@" + kNlq + file + "\x1b@\r\n");
  // The echo is made once per row.
  EXPECT_TRUE(on_screen("\n\nAB\nEND OF FILE c:\\a.txt"));
  const auto& sent = fake.printer.sent;
  size_t a = std::string("\x1b@" + kNlq + " \r \r\r\n").size();  // the first "A"
  EXPECT_EQ(sent[a + 1].at_ns - sent[a].at_ns, 4'000'000);       // "B"
  EXPECT_EQ(sent[a + 2].at_ns, sent[a + 1].at_ns);               // 13, no pause
  EXPECT_EQ(sent[a + 3].at_ns - sent[a + 2].at_ns, 4'000'000);   // "A" again
}

TEST_F(SendBubRun, FontsAndSample) {
  struct Case {
    std::string choice;
    std::string bytes;
  };
  const Case cases[] = {{"1", kFonts[0]}, {"2", kFonts[1]}, {"4", kFonts[3]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    SenderHarness h;
    ASSERT_EQ(h.run_file(kSendBub, "", kEnter + c.choice + kEnter + kEnter + kOptions + kNoMore),
              0);
    EXPECT_EQ(h.printed(), "\x1b@" + c.bytes + "\x1b@\r\n");
  }
  // 5: the four samples, the menu again; 5 is never stored.
  SenderHarness h;
  ASSERT_EQ(
      h.run_file(kSendBub, "", kEnter + "5" + kEnter + "2" + kEnter + kEnter + kOptions + kNoMore),
      0)
      << h.screen();
  std::string expected = kReset;
  for (int n = 1; n <= 4; ++n) expected += sample_block(n);
  expected += kFonts[1] + kReset + "\r\n";
  EXPECT_EQ(h.printed(), expected);
  EXPECT_TRUE(h.on_screen("CHOOSE (default=3)? 5\nFONTS:\n"));
}

TEST_F(SendBubRun, SpacingTable) {
  struct Case {
    int value;
    std::string bytes;
  };
  const Case cases[] = {{75,
                         "\x1b"
                         "3\x1b"},
                        {80,
                         "\x1b"
                         "3\x1c"},
                        {90,
                         "\x1b"
                         "3\x20"},
                        {100,
                         "\x1b"
                         "2"},
                        {125,
                         "\x1b"
                         "3\x2d"},
                        {138,
                         "\x1b"
                         "3\x32"},
                        {150,
                         "\x1b"
                         "3\x36"},
                        {175,
                         "\x1b"
                         "3\x3f"},
                        {188,
                         "\x1b"
                         "3\x44"},
                        {200,
                         "\x1b"
                         "3\x48"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SenderHarness h;
    std::string keys = kEnter + kEnter + "n" + kEnter + "60" + kEnter + "110" + kEnter +
                       std::to_string(c.value) + kEnter + kOptions + kNoMore;
    ASSERT_EQ(h.run_file(kSendBub, "", keys), 0) << h.screen();
    EXPECT_EQ(h.printed(), "\x1b@" + kNlq + c.bytes + "\x1b@\r\n");
    EXPECT_EQ(h.fake.terminal.bells, 2);
  }
}

TEST_F(SendBubRun, UsageAndHelp) {
  EXPECT_EQ(run(kSendBub, {"?", "?"}), 0);
  EXPECT_EQ(fake.process.out, "\nUsage: SENDBUB [FileName]\n   or: SENDBUB ?\n");
  EXPECT_EQ(fake.printer.opens, 0);
  SenderHarness help;
  EXPECT_EQ(help.run(kSendBub, {"?"}), 0);
  EXPECT_EQ(help.fake.process.out.rfind("\nText sender for Daisy, the Platen project, (Ver. 1.2a) "
                                        "10-Jul-90\n",
                                        0),
            0u);
}

TEST_F(SendBubRun, SettingsAreTheDefaultsOfTheNextFileTheMenuClearsTheDoublePass) {
  tree.file("a.txt", "AB\r\n");
  const std::string again = "y" + kEnter + "A.TXT" + kEnter;
  // File 1: font 6, spacing 188. File 2: the screen only. File 3: font 3,
  // the other answers by Enter.
  std::string keys = kEnter + "6" + kEnter + "n" + kEnter + "188" + kEnter + kOptions + kEnter;
  keys += again + "n" + kEnter + kOptions + kEnter;
  keys += again + "y" + kEnter + "3" + kEnter + kEnter + kEnter + kOptions + kEnter + kNoMore;
  ASSERT_EQ(run(kSendBub, {"C:\\A.TXT"}, keys), 0) << screen();
  const std::string spacing188 =
      "\x1b"
      "3\x44";
  EXPECT_EQ(printed(), kReset + kNlq + spacing188 + "AB\rAB\r\r\n" + kReset + "\r\n" +  // file 1
                           kReset + kNlq + spacing188 + "AB\r\n" + kReset + "\r\n");    // file 3
  EXPECT_TRUE(
      on_screen("CHOOSE (default=6)? 3\nUSE DEFAULT LINE SPACING (N,y)?\n"
                "SPACING (100x) 75/80/90/100/125/138/150/175/188/200 (default=188)?\n"))
      << screen();
}

TEST_F(SendBubRun, ChoiceOutsideTheMenuIsRefused) {
  ASSERT_EQ(
      run_file(kSendBub, "",
               kEnter + "0" + kEnter + "7" + kEnter + "1" + kEnter + kEnter + kOptions + kNoMore),
      0)
      << screen();
  EXPECT_TRUE(
      on_screen("CHOOSE (default=3)? 0\nMINIMUM 1 MAXIMUM 6\n"
                "CHOOSE (default=3)? 7\nMINIMUM 1 MAXIMUM 6\nCHOOSE (default=3)? 1\n"));
  EXPECT_EQ(printed(), kReset + kFonts[0] + kReset + "\r\n");
}

// The reset not possible: the status report and the retry question. Enter
// shows the advice again and tries once more; ESC gives up, and the run
// ends with the report.
TEST(SendBubInitialisation, RetryShowsTheAdviceAgainEscGivesUp) {
  const std::string advice =
      "As Daisy is a parallel printer, it must be attached to the printer port.\n";
  const std::string retry = "PRESS <\xc4\xc4\xd9 TO RETRY, ESC TO ABORT";
  struct Case {
    const char* what;
    uint8_t status;
    int64_t failing_write;  // -1: none
    std::string report;
  } cases[] = {
      {"not ready", 0x18, -1,
       "Error prior initializing Daisy, program module alustus_daisy\n"
       "Printer is not ready, Error number 24\nError decoding: Selected/IO error/\n"},
      {"reset refused", 0x90, 1,
       " I/O Daisy initialization\nPrinter is not ready, Error number 162\n"
       "Error decoding: Not Busy/Out of paper/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fails once; Enter (after an ignored key), and the second attempt
    // succeeds.
    SenderHarness once;
    once.fake.printer.statuses = {c.status};
    if (c.failing_write >= 0)
      once.fake.printer.fail_write(c.failing_write, platform::kPrinterHardwareFailure);
    std::string keys = kEnter + "x" + kEnter + kEnter + kEnter + kOptions + kNoMore;
    ASSERT_EQ(once.run_file(kSendBub, "", keys), 0) << once.screen();
    EXPECT_TRUE(once.on_screen(advice + c.report + retry + "\n" + advice + "FONTS:"))
        << once.screen();
    EXPECT_EQ(once.printed(),
              (c.failing_write >= 0 ? "\x1b" : "") + kReset + kNlq + kReset + "\r\n");
    // Fails for good; ESC gives up after the line end of the question.
    SenderHarness always;
    always.fake.printer.status_byte = c.status;
    if (c.failing_write >= 0) always.fake.printer.fail_from(0, platform::kPrinterHardwareFailure);
    ASSERT_EQ(always.run_file(kSendBub, "", kEnter + kEnter + kEsc), 0) << always.screen();
    EXPECT_EQ(always.printed(), "");
    int report = always.row_starting(" DATE: ");
    ASSERT_GT(report, 0) << always.screen();
    EXPECT_EQ(always.fake.terminal.row_text(report - 1), retry);
  }
}

// A refused byte while a font or line spacing is set, the sample printed or
// a row printed twice. The reset of a font command, the first byte of a
// spacing command and a sample block are retried through the fault dialog
// (ESC there ends the program at once, without the report, the time-out
// bytes written back); the rest of a command and the carriage returns of
// the double pass are checked writes that end the program with the fault
// number.
TEST(SendBubSetupFault, RetriedOrEnded) {
  const std::string font_origin = "Error setting Daisy font, program module aseta_font_daisy";
  const std::string spacing_origin =
      "Error setting Daisy spacing, program module valikko_rivivali_daisy";
  const std::string sample_origin = "Error origin: program module font_sample_daisy";
  const std::string spacing75 =
      "\x1b"
      "3\x1b";
  const std::string to_spacing = kEnter + kEnter + "n" + kEnter + "75" + kEnter;
  const std::string kPrint = kEnter + kNoMore;  // the row budget, then no more files
  // The sample of font 3 is refused at the 21st character of its ruler.
  const std::string sample_start = kReset + sample_block(1) + sample_block(2) + kFonts[2] +
                                   "\x1b"
                                   "2" +
                                   ruler(20);
  const auto in_sample = static_cast<int64_t>(sample_start.size());
  const std::string samples_after = sample_block(3) + sample_block(4);
  struct Case {
    const char* what;
    int64_t failing_write;
    std::string keys;
    std::string origin;  // empty: no fault dialog
    std::string printed;
    int exit_code;
    bool report;
  } cases[] = {
      {"font reset, Enter", 3, kEnter + kEnter + kEnter + kEnter + kOptions + kPrint, font_origin,
       kReset + "\x1b" + kNlq + "AB\r\n" + kReset + "\r\n", 0, true},
      {"font reset, ESC", 2, kEnter + kEnter + kEsc, font_origin, kReset, 0, false},
      {"font, checked rest", 4, kEnter + kEnter, "", kReset + kReset, 160, false},
      {"spacing, Enter", 7, to_spacing + kEnter + kOptions + kPrint, spacing_origin,
       kReset + kNlq + spacing75 + "AB\r\n" + kReset + "\r\n", 0, true},
      {"spacing, ESC", 7, to_spacing + kEsc, spacing_origin, kReset + kNlq, 0, false},
      {"spacing, checked rest", 8, to_spacing, "", kReset + kNlq + "\x1b", 160, false},
      {"sample, Enter", in_sample,
       kEnter + "5" + kEnter + kEnter + kEnter + kEnter + kOptions + kPrint, sample_origin,
       sample_start + samples_after + kNlq + "AB\r\n" + kReset + "\r\n", 0, true},
      {"sample, ESC", in_sample, kEnter + "5" + kEnter + kEsc, sample_origin, sample_start, 0,
       false},
      {"double pass carriage return", 9, kEnter + "6" + kEnter + kEnter + kOptions + kEnter, "",
       kReset + kNlq + "AB", 160, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SenderHarness h;
    h.fake.printer.fail_write(c.failing_write, platform::kPrinterWriteFault);
    h.fake.bios.printer_timeout = {5, 6, 7, 8};
    ASSERT_EQ(h.run_file(kSendBub, "AB\r\n", c.keys), c.exit_code) << h.screen();
    EXPECT_EQ(h.printed(), c.printed);
    // One status read for the reset, one for the fault dialog, one for the
    // reset after the file. After Enter the later questions scroll the
    // dialog away; after ESC it is the last thing on the screen.
    bool dialog = !c.origin.empty();
    EXPECT_EQ(h.fake.printer.status_queries, 1 + int{dialog} + int{c.report});
    if (dialog && !c.report) {
      EXPECT_TRUE(h.on_screen(c.origin + "\nError during printing, program module printer_virhe\n"))
          << h.screen();
    }
    EXPECT_EQ(h.row_starting(" DATE: ") > 0, c.report) << h.screen();
    if (c.exit_code == 0) {
      EXPECT_EQ(h.fake.bios.printer_timeout, (std::array<uint8_t, 4>{5, 6, 7, 8}));
    }
  }
}

}  // namespace
}  // namespace sender
