// SENDWHL from the command line to the exit code: the serial advice, the
// initialisation, the density question and its sample, the national
// characters.
#include "sender/printers/gabriele/gabriele_profile.h"

#include "sender/sample_text.h"
#include "sender/sender_test_support.h"

namespace sender {
namespace {

const std::string kInit = "\r\x0f\x1b\x1f\r";
const std::string kDensity10 = "\x1b\x1f\r";
const std::string kDensity12 = "\x1b\x1f\x0b";
const std::string kDensity15 = "\x1b\x1f\x09";
const std::string kOptions = kEnter + kEnter + kEnter;  // margin, width, delay
const std::string kNoMore = "n" + kEnter;

// One block of the density sample: the density command, then the text.
std::string sample_block(int density) {
  switch (density) {
    case 15:
      return kDensity15 + sample_text(kGabrieleTexts, SampleLayout{100, true, 14, '=', 80});
    case 12:
      return kDensity12 + sample_text(kGabrieleTexts, SampleLayout{80, true, 14, '=', 80});
    default:
      return kDensity10 + sample_text(kGabrieleTexts, SampleLayout{68, false, 14, '=', 68});
  }
}

std::string density_sample() { return sample_block(15) + sample_block(12) + sample_block(10); }

using SendWhlRun = SenderRun;

TEST_F(SendWhlRun, PrintsNationalLettersThroughTheWheel) {
  // UTF-8 "äöåé", then "Äpple", "x^2" and "½".
  std::string file = "\xc3\xa4\xc3\xb6\xc3\xa5\xc3\xa9\nÄpple\nx^2\n\xc2\xbd\n";
  ASSERT_EQ(run_file(kSendWhl, file, kEnter + "12" + kEnter + kOptions + kEnter + kNoMore), 0)
      << screen();
  EXPECT_EQ(printed(), kInit + kDensity12 + "{|}e\r\n]pple\r\nx^ 2\r\n#\r\n" + kInit + "\r\n");
  // The screen shows the letters themselves.
  EXPECT_TRUE(on_screen("\n\x84\x94\x86\x82\n\x8epple\nx^2\n\xab\n"));
  EXPECT_TRUE(
      on_screen("As Gabriele 8008 is a serial printer, it must be attached to the RS232C port.\n"
                "LPT must redirected to COM. If you have not done it, do it as follows in MsDos:\n"
                "  mode com1:4800,e,7,2\n  mode lpt1:=com1:\n"
                "and print something with the print command.\n"
                "Or use SERSETUP.BAT and PRINT SERTEST.TXT, if you have them,\n"
                "and then try SENDWHL again.\nDENSITY"));
  EXPECT_TRUE(on_screen("DENSITY 10/12/15 (or 27, sample text) (default=10)? 12"));
}

TEST_F(SendWhlRun, DensityRefusesOtherAnswersAndKeepsTheLastForTheNextFile) {
  tree.file("a.txt", "x\n");
  std::string keys = kEnter + "11" + kEnter + "15" + kEnter + kOptions + kEnter + "y" + kEnter;
  keys += "A.TXT" + kEnter + kEnter + kEnter + kOptions + kEnter + kNoMore;
  ASSERT_EQ(run(kSendWhl, {"C:\\A.TXT"}, keys), 0) << screen();
  EXPECT_EQ(fake.terminal.bells, 1);
  EXPECT_TRUE(on_screen("DENSITY 10/12/15 (or 27, sample text) (default=15)?"));
  std::string file_out = kInit + kDensity15 + "x\r\n" + kInit + "\r\n";
  EXPECT_EQ(printed(), file_out + file_out);
}

TEST_F(SendWhlRun, DensitySampleTwiceThenTwelve) {
  // 27 twice: two samples, each at 15, 12 and 10 cpi; the density stays 10
  // (the default of each question after a sample) until 12 is answered.
  std::string keys = kEnter + "27" + kEnter + "27" + kEnter + "12" + kEnter + kOptions + kNoMore;
  ASSERT_EQ(run_file(kSendWhl, "", keys), 0) << screen();
  EXPECT_EQ(printed(), kInit + density_sample() + density_sample() + kDensity12 + kInit + "\r\n");
  EXPECT_TRUE(
      on_screen("DENSITY 10/12/15 (or 27, sample text) (default=10)? 27\n"
                "DENSITY 10/12/15 (or 27, sample text) (default=10)? 27\n"
                "DENSITY 10/12/15 (or 27, sample text) (default=10)? 12\n"));
}

TEST_F(SendWhlRun, PrinterOffAtTheStartGivesUpWithTheReport) {
  fake.printer.status_byte = 0x18;
  fake.bios.printer_timeout = {9, 9, 9, 9};
  ASSERT_EQ(run_file(kSendWhl, "x\n", kEnter + "q" + kEsc), 0) << screen();
  EXPECT_EQ(printed(), "");
  EXPECT_TRUE(
      on_screen("and then try SENDWHL again.\n"
                "Error before initializing Gabriele 8008, program module alustus_gabriele\n"
                "Error in communicating, program module printer_virhe\n"));
  // Two status reads of 1000 ms: the initialisation's and the dialog's.
  EXPECT_EQ(fake.printer.status_queries, 2);
  EXPECT_GT(row_starting(" DATE: "), 0);
  EXPECT_EQ(fake.bios.printer_timeout, (std::array<uint8_t, 4>{9, 9, 9, 9}));
}

TEST_F(SendWhlRun, FirstInitialisationByteRefusedIsReportedWithoutAQuestion) {
  fake.printer.fail_write(0, platform::kPrinterOutOfPaper);
  ASSERT_EQ(run_file(kSendWhl, "x\n", kEnter), 0) << screen();
  EXPECT_TRUE(
      on_screen(" I/O Gabrile 8008 initialization\nPrinter is not ready, Error number 159\n"));
  EXPECT_EQ(printed(), "");
}

// A refused byte while the density is set or its sample printed: the
// fault dialog; Enter sends again (a sample block whole, its density
// command first), ESC ends the program at once without the report, the
// time-out bytes written back.
TEST(SendWhlSetupFault, EnterSendsAgainEscEndsAtOnce) {
  const std::string density_origin =
      "Error setting Gabriele density, program module aseta_tiheys_gabriele";
  const std::string sample_origin =
      "Error printing density sample, program module density_sample_gabriele";
  const std::string block12 = sample_block(12);
  // The 21st character of the ruler at 12 cpi is refused; the rest of that
  // block is not sent.
  const int64_t in_sample = static_cast<int64_t>(kInit.size() + sample_block(15).size()) + 3 + 20;
  const std::string sample_start = kInit + sample_block(15) + block12.substr(0, 3 + 20);
  struct Case {
    const char* what;
    int64_t failing_write;
    std::string keys;
    std::string origin;
    std::string printed;
    bool ended_at_once;
  } cases[] = {
      {"density, Enter", 5, kEnter + kEnter + kEnter + kOptions + kNoMore, density_origin,
       kInit + kDensity10 + kInit + "\r\n", false},
      {"density, ESC", 5, kEnter + kEnter + kEsc, density_origin, kInit, true},
      {"sample, Enter", in_sample, kEnter + "27" + kEnter + kEnter + kEnter + kOptions + kNoMore,
       sample_origin, sample_start + block12 + sample_block(10) + kDensity10 + kInit + "\r\n",
       false},
      {"sample, ESC", in_sample, kEnter + "27" + kEnter + kEsc, sample_origin, sample_start, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SenderHarness h;
    h.fake.printer.fail_write(c.failing_write, platform::kPrinterWriteFault);
    h.fake.bios.printer_timeout = {7, 7, 7, 7};
    ASSERT_EQ(h.run_file(kSendWhl, "", c.keys), 0) << h.screen();
    EXPECT_EQ(h.printed(), c.printed);
    EXPECT_TRUE(h.on_screen(c.origin + "\nError in communicating, program module printer_virhe\n"
                                       "Printer is not ready, Error number 144\n"))
        << h.screen();
    EXPECT_EQ(h.row_starting(" DATE: ") == 0, c.ended_at_once) << h.screen();
    EXPECT_EQ(h.fake.bios.printer_timeout, (std::array<uint8_t, 4>{7, 7, 7, 7}));
  }
}

TEST_F(SendWhlRun, PrinterOffAfterTheFileLeavesOutTheLineEnd) {
  // Ready for the preparation; off for the initialisation after the file
  // and for its fault dialog, where ESC gives up.
  fake.printer.statuses = {0x90, 0x18, 0x18};
  ASSERT_EQ(run_file(kSendWhl, "x\n", kEnter + kEnter + kOptions + kEnter + kEsc + kNoMore), 0)
      << screen();
  EXPECT_EQ(printed(), kInit + kDensity10 + "x\r\n");
  EXPECT_TRUE(
      on_screen("Error before initializing Gabriele 8008, program module alustus_gabriele\n"));
  EXPECT_GT(row_starting("END OF FILE c:\\a.txt"), 0) << screen();
}

TEST_F(SendWhlRun, HelpAndUsageGoToStandardOutput) {
  EXPECT_EQ(run(kSendWhl, {"?"}), 0);
  EXPECT_NE(fake.process.out.find("\nlook at mode and configur commands.)\n"), std::string::npos);
  SenderHarness usage;
  EXPECT_EQ(usage.run(kSendWhl, {"a", "b"}), 0);
  EXPECT_EQ(usage.fake.process.out,
            "\nText sender for Gabriele 8008 (Ver 1.2a)\n\nUsage: SENDWHL [FileName]\n or\n"
            "SENDWHL ?\n");
}

}  // namespace
}  // namespace sender
