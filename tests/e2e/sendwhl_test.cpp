// The real SENDWHL in a pseudo-terminal with LPT1 captured to a file: a
// UTF-8 file's national letters arrive as the daisy wheel's characters.
#include "tests/e2e/sender_e2e.h"

namespace e2e {
namespace {

using SendwhlRun = SenderE2e;

TEST_F(SendwhlRun, PrintsNationalLettersToTheCapturePrinter) {
  if (!std::filesystem::exists(program_path("SENDWHL"))) GTEST_SKIP() << "SENDWHL not built";
  std::string file = write_file("finnish.txt", "\xc3\xa4\xc3\xb6\xc3\xa5\xc3\xa9\nx^2\n");
  PtyProgram p(program_path("SENDWHL"), launch({file}));
  std::string failure;
  ASSERT_TRUE(answer(p,
                     {{"TO PRINTER (n,Y)?", "\r"},
                      {"DENSITY 10/12/15", "12\r"},
                      {"LEFT MARGIN", "\r"},
                      {"MAXIMUM WIDTH OF TEXT", "\r"},
                      {"DELAY BETWEEN CHARACTERS", "1\r"},
                      {"MAXIMUM NUMBER OF ROWS", "\r"},
                      {"AGAIN (from file selection) (n,y)?", "n\r"}},
                     failure))
      << failure;
  EXPECT_EQ(p.wait_exit(), 0);
  const std::string init = "\r\x0f\x1b\x1f\r";
  EXPECT_EQ(captured(), init + "\x1b\x1f\x0b" + "{|}e\r\nx^ 2\r\n" + init + "\r\n");
  // The screen echoes the letters themselves.
  EXPECT_TRUE(p.wait_for_text("äöåé")) << p.screen_text();
}

}  // namespace
}  // namespace e2e
