// A sender's output as a spooler sees it: a job ends whenever the program
// waits for the user, so each batch between budget questions, and what the
// fault dialog interrupts, is a job of its own, named after the file.
#include "sender/printers/diconix/diconix_profile.h"
#include "sender/sender_test_support.h"

namespace sender {
namespace {

// The reset goes out before the font question, the font and spacing
// commands after the spacing question.
const std::string kInkReset = "\x1b@";
const std::string kInkFont =
    "\x1b!\x24\x1b"
    "2";
const std::string kInkEnd = "\x1b@\r\n";

TEST(SenderJobs, OneJobPerBatchAndTheEndOfTheFileClosesTheLast) {
  SenderHarness run;
  std::string a(10, 'a'), b(10, 'b'), c(10, 'c');
  // TO PRINTER, font, spacing, margin 0, width 10, delay 0, budget 2;
  // after the first batch Enter goes on with the same budget.
  run.fake.terminal.type(kEnter + kEnter + kEnter + kEnter + "10" + kEnter + kEnter + "2" + kEnter +
                         kEnter);
  ASSERT_EQ(run.run_file(kSendInk, a + b + "\r\n" + c + "\r\n", "n" + kEnter), 0) << run.screen();
  // Each piece of the set-up is followed by a question, so it is a job of
  // its own; the rows go two by two.
  EXPECT_EQ(run.fake.printer.jobs(),
            (std::vector<std::string>{kInkReset, kInkFont, a + "\r\n" + b + "\r\n",
                                      c + "\r\n" + kInkEnd}));
  EXPECT_EQ(run.printed(), kInkReset + kInkFont + a + "\r\n" + b + "\r\n" + c + "\r\n" + kInkEnd);
  for (const std::string& title : run.fake.printer.job_titles) EXPECT_EQ(title, "SENDINK a.txt");
}

TEST(SenderJobs, TheFaultDialogEndsTheJobAndRetryStartsANewOne) {
  SenderHarness run;
  // The set-up takes 7 writes; the second character of the row fails.
  run.fake.printer.fail_write(8, platform::kPrinterWriteFault);
  run.fake.terminal.type(kEnter + kEnter + kEnter + kEnter + kEnter + kEnter + kEnter + kEnter);
  ASSERT_EQ(run.run_file(kSendInk, "abc\r\n", "n" + kEnter), 0) << run.screen();
  EXPECT_EQ(run.fake.printer.jobs(),
            (std::vector<std::string>{kInkReset, kInkFont, "a", "c\r\n" + kInkEnd}));
}

}  // namespace
}  // namespace sender
