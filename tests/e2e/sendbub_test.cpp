// The real SENDBUB in a pseudo-terminal with LPT1 captured to a file: the
// double pass of font 6 sends every row twice.
#include "tests/e2e/sender_e2e.h"

namespace e2e {
namespace {

using SendbubRun = SenderE2e;

TEST_F(SendbubRun, DoublePassToTheCapturePrinter) {
  if (!std::filesystem::exists(program_path("SENDBUB"))) GTEST_SKIP() << "SENDBUB not built";
  std::string file = write_file("crlf.txt", "AB\r\ncd\r\n");
  PtyProgram p(program_path("SENDBUB"), launch({file}));
  std::string failure;
  // Replies are given in order as each question appears, and a bare carriage return takes the
  // default; font 6 is chosen instead of the default 3.
  ASSERT_TRUE(answer(p,
                     {{"TO PRINTER (n,Y)?", "\r"},
                      {"CHOOSE (default=3)?", "6\r"},
                      {"USE DEFAULT LINE SPACING", "\r"},
                      {"LEFT MARGIN", "\r"},
                      {"MAXIMUM WIDTH OF TEXT", "\r"},
                      {"DELAY BETWEEN CHARACTERS", "\r"},
                      {"MAXIMUM NUMBER OF ROWS", "\r"},
                      {"AGAIN (from file selection) (n,y)?", "n\r"}},
                     failure))
      << failure;
  EXPECT_EQ(p.wait_exit(), 0);
  // Two resets and ESC I 2 come first. Each row is sent, a lone CR returns the head, the row is
  // sent again, and then CR LF ends it. A final reset and line end close the capture.
  EXPECT_EQ(captured(),
            "\x1b@\x1b@\x1bI\x02"
            "AB\rAB\r\r\ncd\rcd\r\r\n\x1b@\r\n");
}

TEST_F(SendbubRun, ScreenOnlyLeavesThePrinterAlone) {
  if (!std::filesystem::exists(program_path("SENDBUB"))) GTEST_SKIP() << "SENDBUB not built";
  std::string file = write_file("lf.txt", "first\nsecond\n");
  PtyProgram p(program_path("SENDBUB"), launch({file}));
  std::string failure;
  // Declining the printer drops the font and line-spacing questions, so the script goes straight
  // to the margin.
  ASSERT_TRUE(answer(p,
                     {{"TO PRINTER (n,Y)?", "n\r"},
                      {"LEFT MARGIN", "\r"},
                      {"MAXIMUM WIDTH OF TEXT", "\r"},
                      {"DELAY BETWEEN CHARACTERS", "\r"},
                      {"MAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS) (default=20)?", "\r"},
                      {"AGAIN (from file selection) (n,y)?", "n\r"}},
                     failure))
      << failure;
  EXPECT_EQ(p.wait_exit(), 0);
  // The file's text still echoes on the screen.
  EXPECT_TRUE(p.wait_for_text("second")) << p.screen_text();
  // A capture file that was never created also reads as empty here.
  EXPECT_EQ(captured(), "");
}

}  // namespace
}  // namespace e2e
