// The real TUNEINK and TUNEBUB in a pseudo-terminal with LPT1 captured to a
// file: an item chosen from a pull-down reaches the printer as exactly its
// bytes (TUNEBUB's spacing with an ESC byte as parameter included), and
// Alt-X ends the program with the terminal as it was.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
bool highlighted(const PtyProgram& p, int column, int row) {
  return p.cell(column, row).background == 7;
}

// Alt-X until the program ends; its exit code (-1 when it never did).
int quit_with_alt_x(PtyProgram& p) {
  int code = -1;
  for (int attempt = 0; attempt < 5 && code == -1; ++attempt) {
    p.send(keys::alt('x'));
    code = p.wait_exit(milliseconds{2000});
  }
  return code;
}

// One chosen item: a bar letter that visibly moves the bar (its item at
// `bar_column`), maybe a second letter, Enter opens the pull-down (seen by
// `pulldown_text`), `move` highlights the item at `item_column`,
// `item_row`, Enter sends it.
struct ItemRun {
  const char* program;
  const char* title;
  const char* bar_letter;
  int bar_column;
  const char* then_letter;
  const char* pulldown_text;
  std::string_view move;
  int item_column;
  int item_row;
  std::string bytes;
};

class TunerRun : public testing::TestWithParam<ItemRun> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(program_path(GetParam().program)))
      GTEST_SKIP() << GetParam().program << " not built";
    std::string pattern = (std::filesystem::temp_directory_path() / "tuner-XXXXXX").string();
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

TEST_P(TunerRun, ChosenItemReachesTheCaptureFile) {
  const ItemRun& c = GetParam();
  Launch launch;
  launch.environment = {"LPT1=" + capture_.string()};
  PtyProgram p(program_path(c.program), launch);
  ASSERT_TRUE(p.wait_for_text(c.title)) << p.screen_text();

  // Once the bar has visibly moved, it reads every key.
  ASSERT_TRUE(press_until(p, c.bar_letter, [&] { return highlighted(p, c.bar_column, 2); }))
      << p.screen_text();
  if (*c.then_letter != '\0') p.send(c.then_letter);
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text(c.pulldown_text)) << p.screen_text();
  ASSERT_TRUE(press_until(p, c.move, [&] { return highlighted(p, c.item_column, c.item_row); }))
      << p.screen_text();
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text("Printer set")) << p.screen_text();
  ASSERT_TRUE(p.wait_until([&] {
    return p.screen_text().find("Printer set") == std::string::npos;
  })) << p.screen_text();

  EXPECT_EQ(quit_with_alt_x(p), 0) << p.screen_text();
  EXPECT_FALSE(p.modes().alternate_screen);
  EXPECT_EQ(captured(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Tuners, TunerRun,
                         testing::Values(
                             // "f" highlights Fonts, Enter opens it; End goes to its last item
                             // "Wide emp" (row 10).
                             ItemRun{"TUNEINK", "Mode tuner for Diconix printer", "f", 16, "",
                                     "Elite cond emp", keys::kEnd, 12, 10, "\x1b\x21\x2c"},
                             // "m" moves to Misc, "s" back to Spacing, Enter opens it on "100 ";
                             // Home goes to " 75 " (row 5), whose step count 27 is the same byte
                             // as ESC.
                             ItemRun{"TUNEBUB", "Mode tuner for Daisy", "m", 30, "s", "200",
                                     keys::kHome, 2, 5, "\x1b\x33\x1b"}),
                         [](const testing::TestParamInfo<ItemRun>& run) {
                           return std::string(run.param.program);
                         });

}  // namespace
}  // namespace e2e
