// The real TUNEBUB in a pseudo-terminal with LPT1 captured to a file: a
// line spacing chosen from its pull-down reaches the printer as exactly its
// bytes, an ESC byte as parameter included.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

// A menu discards keys typed before it starts reading, and the screen may
// show the menu a moment before that. So a key whose effect must be seen
// is sent again until it shows; only keys that do no harm twice are sent
// this way.
bool press_until(PtyProgram& p, std::string_view key, const std::function<bool()>& shown) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    p.send(key);
    if (p.wait_until(shown, milliseconds{2000})) return true;
  }
  return false;
}

// True when the cell shows the selection colours' light grey background.
bool highlighted(const PtyProgram& p, int column, int row) { return p.cell(column, row).background == 7; }

// Alt-X until the program ends; its exit code (-1 when it never did).
int quit_with_alt_x(PtyProgram& p) {
  int code = -1;
  for (int attempt = 0; attempt < 5 && code == -1; ++attempt) {
    p.send(keys::alt('x'));
    code = p.wait_exit(milliseconds{2000});
  }
  return code;
}

class TunebubRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(program_path("TUNEBUB"))) GTEST_SKIP() << "TUNEBUB not built";
    std::string pattern = (std::filesystem::temp_directory_path() / "tunebub-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    capture_ = directory_ / "capture.prn";
  }
  void TearDown() override {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  std::string captured() const {
    std::ifstream in(capture_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path directory_;
  std::filesystem::path capture_;
};

TEST_F(TunebubRun, ChosenSpacingReachesTheCaptureFile) {
  Launch launch;
  launch.environment = {"LPT1=" + capture_.string()};
  PtyProgram p(program_path("TUNEBUB"), launch);
  ASSERT_TRUE(p.wait_for_text("Mode tuner for Daisy")) << p.screen_text();

  // Once "m" has visibly moved the bar to Misc (column 30) the bar reads
  // every key: "s" goes back to Spacing and Enter opens it on "100 ". Home
  // goes to " 75 " (row 5), whose step count 27 is the same byte as ESC.
  ASSERT_TRUE(press_until(p, "m", [&] { return highlighted(p, 30, 2); })) << p.screen_text();
  p.send("s");
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text("200")) << p.screen_text();
  ASSERT_TRUE(press_until(p, keys::kHome, [&] { return highlighted(p, 2, 5); })) << p.screen_text();
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text("Printer set")) << p.screen_text();
  ASSERT_TRUE(p.wait_until([&] { return p.screen_text().find("Printer set") == std::string::npos; }))
      << p.screen_text();

  EXPECT_EQ(quit_with_alt_x(p), 0) << p.screen_text();
  EXPECT_FALSE(p.modes().alternate_screen);
  EXPECT_EQ(captured(), "\x1b\x33\x1b");
}

}  // namespace
}  // namespace e2e
