// The real TUNEDJ in a pseudo-terminal with LPT1 captured to a file: a
// chosen item reaches the printer as exactly its bytes, and F9 runs the
// command processor on the normal screen with the marked prompt, the
// menus coming back unchanged afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

class TunedjRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(program_path("TUNEDJ"))) GTEST_SKIP() << "TUNEDJ not built";
    std::string pattern = (std::filesystem::temp_directory_path() / "tunedj-XXXXXX").string();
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
  std::unique_ptr<PtyProgram> start(std::vector<std::string> environment) {
    Launch launch;
    launch.environment = std::move(environment);
    launch.environment.push_back("LPT1=" + capture_.string());
    auto p = std::make_unique<PtyProgram>(program_path("TUNEDJ"), launch);
    EXPECT_TRUE(p->wait_for_text("Mode tuner for HP DeskJet 500")) << p->screen_text();
    EXPECT_TRUE(p->wait_for_text("marGins")) << p->screen_text();
    return p;
  }
  static bool gone(PtyProgram& p, std::string_view text) {
    return p.wait_until([&] { return p.screen_text().find(text) == std::string::npos; });
  }

  std::filesystem::path directory_;
  std::filesystem::path capture_;
};

TEST_F(TunedjRun, ChosenLineSpacingReachesTheCaptureFile) {
  auto program = start({});
  PtyProgram& p = *program;
  // "l" moves to Linespacing, Enter opens it on " 6"; Down is " 4".
  p.send("l");
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text(" 9")) << p.screen_text();
  p.send(keys::kDown);
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text("Printer set")) << p.screen_text();
  ASSERT_TRUE(gone(p, "Printer set")) << p.screen_text();

  // A lone Esc is told from the start of a key sequence by a short wait,
  // so the next key goes only once the pull-down has closed.
  p.send(keys::kEscape);
  ASSERT_TRUE(gone(p, " 9")) << p.screen_text();
  p.send("q");
  p.send(keys::kEnter);
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
  EXPECT_FALSE(p.modes().alternate_screen);
  EXPECT_EQ(captured(), "\x1b&l4D");
}

TEST_F(TunedjRun, ShellEscapeMarksThePromptAndBringsTheMenusBack) {
  auto program = start({"COMSPEC=/bin/sh", "PROMPT=P> "});
  PtyProgram& p = *program;
  p.send("g");
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text("Page Length")) << p.screen_text();
  const std::string menus = p.screen_text();

  p.send(keys::function_key(9));
  ASSERT_TRUE(p.wait_for_text("Type EXIT to return to TUNEDJ")) << p.screen_text();
  ASSERT_TRUE(p.wait_until([&] { return !p.modes().alternate_screen; })) << p.screen_text();
  p.send("echo \"<$PROMPT>\"\n");
  ASSERT_TRUE(p.wait_for_text("<P> [QZ] >")) << p.screen_text();
  p.send("exit\n");
  ASSERT_TRUE(p.wait_until([&] { return p.screen_text() == menus; }))
      << p.screen_text() << "\nwanted:\n"
      << menus;
  EXPECT_TRUE(p.modes().alternate_screen);

  // The same pull-down is still open and still answers.
  p.send(keys::kDown);
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text("Printer set")) << p.screen_text();
  // Keys typed while the notice shows are discarded: wait it out.
  ASSERT_TRUE(gone(p, "Printer set")) << p.screen_text();
  p.send(keys::alt('x'));
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
  EXPECT_EQ(captured(), "\x1b&l1L");
}

TEST_F(TunedjRun, WithoutPromptTheChildGetsDriveAndMarker) {
  auto program = start({"COMSPEC=/bin/sh"});
  PtyProgram& p = *program;
  p.send(keys::function_key(9));
  ASSERT_TRUE(p.wait_for_text("Type EXIT to return to TUNEDJ")) << p.screen_text();
  p.send("echo \"<$PROMPT>\"\n");
  ASSERT_TRUE(p.wait_for_text("<$n$g[QZ] >")) << p.screen_text();
  p.send("exit\n");
  ASSERT_TRUE(p.wait_for_text("marGins")) << p.screen_text();
  p.send(keys::alt('x'));
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
}

}  // namespace
}  // namespace e2e
