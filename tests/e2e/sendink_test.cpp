// The real SENDINK in a pseudo-terminal with LPT1 captured to a file: the
// capture holds exactly the reset, the font command, the converted rows
// each ended by 13 10, the final reset and line end.
#include "tests/e2e/sender_e2e.h"

namespace e2e {
namespace {

using SendinkRun = SenderE2e;

TEST_F(SendinkRun, PrintsAFileToTheCapturePrinter) {
  if (!std::filesystem::exists(program_path("SENDINK"))) GTEST_SKIP() << "SENDINK not built";
  std::string file = write_file("letter.txt", "Dear reader,\nline\ttwo\n\nend\n");
  PtyProgram p(program_path("SENDINK"), launch({file}));
  std::string failure;
  ASSERT_TRUE(answer(p,
                     {{"TO PRINTER (n,Y)?", "\r"},
                      {"CHOOSE (default=5)?", "1\r"},
                      {"USE DEFAULT LINE SPACING", "n\r"},
                      {"SPACING (100x)", "138\r"},
                      {"LEFT MARGIN", "2\r"},
                      {"MAXIMUM WIDTH OF TEXT", "10\r"},
                      {"DELAY BETWEEN CHARACTERS", "\r"},
                      {"MAXIMUM NUMBER OF ROWS", "\r"},
                      {"AGAIN (from file selection) (n,y)?", "n\r"}},
                     failure))
      << failure;
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_EQ(captured(),
            "\x1b@"
            "\x1b!\x04\x1b"
            "0"
            "\x1b"
            "3\x42"
            "  Dear rea\r\n  der,\r\n  line#two\r\n   \r\n  end\r\n"
            "\x1b@\r\n");
  // The final screen, banner to closing report, stays on the normal screen;
  // the line saying where the bytes went comes last and scrolls the
  // banner's first row up by one.
  EXPECT_FALSE(p.modes().alternate_screen);
  EXPECT_TRUE(p.wait_for_text("ELAPSED: ")) << p.screen_text();
  EXPECT_TRUE(p.wait_for_text("END OF FILE c:\\")) << p.screen_text();
  EXPECT_TRUE(p.wait_for_text("Questions and reports: see README.md")) << p.screen_text();
  EXPECT_EQ(p.row_text(24), "LPT1: 58 bytes appended to " + capture_.string() + " (capture file)")
      << p.screen_text();
}

TEST_F(SendinkRun, UsageOnTheScreenAndHelpOnStandardOutput) {
  if (!std::filesystem::exists(program_path("SENDINK"))) GTEST_SKIP() << "SENDINK not built";
  PtyProgram usage(program_path("SENDINK"), launch({"a", "b"}));
  EXPECT_EQ(usage.wait_exit(), 0);
  EXPECT_TRUE(usage.wait_for_text("Usage: SENDINK [FileName]")) << usage.screen_text();
  PtyProgram help(program_path("SENDINK"), launch({"?"}));
  EXPECT_EQ(help.wait_exit(), 0);
  EXPECT_TRUE(help.wait_for_text("Prints text files to Diconix parallel inkjet printer."))
      << help.screen_text();
  EXPECT_FALSE(std::filesystem::exists(capture_));
}

}  // namespace
}  // namespace e2e
