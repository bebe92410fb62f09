// SENDWHL from the command line to the exit code: the serial advice, the
// initialisation, the density question and its sample, the national
// characters.
#include "sender/printers/gabriele/gabriele_profile.h"

#include "sender/sample_text.h"
#include "sender/sender_test_support.h"

namespace sender {
namespace {

const std::string kInit = "\r\x0f\x1b\x1f\r";
const std::string kOptions = kEnter + kEnter + kEnter;  // margin, width, delay
const std::string kNoMore = "n" + kEnter;

using SendWhlRun = SenderRun;

TEST_F(SendWhlRun, PrintsNationalLettersThroughTheWheel) {
  // UTF-8 "äöåé", then "Äpple", "x^2" and "½".
  std::string file = "\xc3\xa4\xc3\xb6\xc3\xa5\xc3\xa9\nÄpple\nx^2\n\xc2\xbd\n";
  ASSERT_EQ(run_file(kSendWhl, file, kEnter + "12" + kEnter + kOptions + kEnter + kNoMore), 0)
      << screen();
  EXPECT_EQ(printed(), kInit + "\x1b\x1f\x0b" + "{|}e\r\n]pple\r\nx^ 2\r\n#\r\n" + kInit + "\r\n");
  // The screen shows the letters themselves.
  EXPECT_TRUE(on_screen("\n\x84\x94\x86\x82\n\x8epple\nx^2\n\xab\n"));
  EXPECT_TRUE(
      on_screen("As Gabriele 8008 is a serial printer, it must be attached to the RS232C port.\n"
                "LPT must redirected to COM. If you have not done it, do it as follows in MsDos:\n"
                "  mode com1:4800,e,7,2\n  mode lpt1:=com1:\n"));
  EXPECT_TRUE(on_screen("DENSITY 10/12/15 (or 27, sample text) (default=10)? 12"));
}

TEST_F(SendWhlRun, DensityRefusesOtherAnswersAndKeepsTheLastForTheNextFile) {
  tree.file("a.txt", "x\n");
  std::string keys = kEnter + "11" + kEnter + "15" + kEnter + kOptions + kEnter + "y" + kEnter;
  keys += "A.TXT" + kEnter + kEnter + kEnter + kOptions + kEnter + kNoMore;
  ASSERT_EQ(run(kSendWhl, {"C:\\A.TXT"}, keys), 0) << screen();
  EXPECT_EQ(fake.terminal.bells, 1);
  EXPECT_TRUE(on_screen("DENSITY 10/12/15 (or 27, sample text) (default=15)?"));
  std::string file_out = kInit + "x\r\n" + kInit + "\r\n";
  EXPECT_EQ(printed(), kInit + "\x1b\x1f\x09" + file_out.substr(kInit.size()) + kInit +
                           "\x1b\x1f\x09" + file_out.substr(kInit.size()));
}

TEST_F(SendWhlRun, DensitySampleAt15Then12Then10) {
  ASSERT_EQ(run_file(kSendWhl, "", kEnter + "27" + kEnter + kEnter + kOptions + kNoMore), 0)
      << screen();
  std::string sample;
  for (int density : {15, 12, 10}) {
    const char* bytes = density == 15   ? "\x1b\x1f\x09"
                        : density == 12 ? "\x1b\x1f\x0b"
                                        : "\x1b\x1f\r";
    sample += bytes;
    SampleLayout layout{density == 15   ? 100
                        : density == 12 ? 80
                                        : 68,
                        density != 10, 14, '=', density == 10 ? 68 : 80};
    sample += sample_text(kGabrieleTexts, layout);
  }
  // The answer after the sample is the default 10 again.
  EXPECT_EQ(printed(), kInit + sample + "\x1b\x1f\r" + kInit + "\r\n");
  EXPECT_NE(sample.find("....:....9....:....0\r\n"), std::string::npos);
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

TEST_F(SendWhlRun, DensityFaultEscEndsAtOnceWithoutTheReport) {
  fake.printer.fail_write(5, platform::kPrinterWriteFault);  // the ESC of the density
  fake.bios.printer_timeout = {7, 7, 7, 7};
  ASSERT_EQ(run_file(kSendWhl, "x\n", kEnter + kEnter + kEsc), 0) << screen();
  EXPECT_TRUE(on_screen("Error setting Gabriele density, program module aseta_tiheys_gabriele"));
  EXPECT_EQ(row_starting(" DATE: "), 0);
  EXPECT_EQ(fake.bios.printer_timeout, (std::array<uint8_t, 4>{7, 7, 7, 7}));
  EXPECT_EQ(printed(), kInit);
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
