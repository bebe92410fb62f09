// The POSIX terminal as a real terminal sees it: glyphs, colours, keys,
// cursor, resize, a child on the normal screen, and the terminal given
// back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

class BoxDemo : public testing::Test {
 protected:
  void start(const Launch& launch = {}, std::string_view ready = "READY") {
    program_ = std::make_unique<PtyProgram>(test_program_path("boxdemo"), launch);
    ASSERT_TRUE(program_->wait_for_text(ready)) << program_->screen_text();
  }
  // The line the program wrote for the last key it read: the last line of
  // its scrolling window (rows 12 to 25) that is not blank.
  std::string last_key_line(int back = 0) {
    for (int row = 25; row >= 12; --row)
      if (!program_->row_text(row).empty() && back-- == 0) return program_->row_text(row);
    return {};
  }
  // Sends `bytes` and waits for the line of the key they make.
  ::testing::AssertionResult key_reads_as(std::string_view bytes, const std::string& line) {
    program_->send(bytes);
    if (program_->wait_until([&] { return last_key_line() == line; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "last key line \"" << last_key_line() << "\", want \"" << line << "\"\n"
           << program_->screen_text();
  }
  // The line discipline is cooked again: the program set it raw.
  ::testing::AssertionResult line_modes_given_back() {
    PtyProgram::LineModes modes = program_->line_modes();
    if (modes.canonical && modes.echo && modes.signals && modes.flow_control)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "canonical " << modes.canonical << " echo " << modes.echo << " signals "
           << modes.signals << " flow control " << modes.flow_control;
  }
  std::unique_ptr<PtyProgram> program_;
};

TEST_F(BoxDemo, GlyphsAndColoursAppearAtTheirCells) {
  start();
  PtyProgram& p = *program_;
  EXPECT_TRUE(p.modes().alternate_screen);
  PtyProgram::LineModes raw = p.line_modes();
  EXPECT_FALSE(raw.canonical || raw.echo || raw.signals || raw.flow_control);
  struct Expected {
    int column = 0;
    int row = 0;
    char32_t glyph = 0;
    int foreground = 0;
    int background = 0;
    bool blink = false;
  };
  // Yellow on blue is terminal colour 11 on 4; white on red 15 on 1.
  const Expected cells[] = {
      {10, 3, U'\u2554', 11, 4, false}, {11, 3, U'\u2550', 11, 4, false},
      {50, 3, U'\u2557', 11, 4, false}, {10, 4, U'\u2551', 11, 4, false},
      {10, 9, U'\u255A', 11, 4, false}, {50, 9, U'\u255D', 11, 4, false},
      {13, 3, U'B', 15, 1, false},      {19, 5, U'\u263A', 11, 4, false},
      {20, 5, U'\u2665', 11, 4, false}, {21, 5, U'\u2591', 11, 4, false},
      {22, 5, U'\u2588', 11, 4, false}, {24, 5, U'\u00E4', 11, 4, false},
      {25, 5, U'\u00F6', 11, 4, false}, {26, 5, U'\u00FC', 11, 4, false},
      {28, 5, U'\u2302', 11, 4, false}, {12, 7, U'B', 11, 0, true},
      {1, 12, U'R', 7, 0, false},
  };
  for (const Expected& e : cells) {
    Cell cell = p.cell(e.column, e.row);
    SCOPED_TRACE(testing::Message() << "cell " << e.column << "," << e.row);
    EXPECT_EQ(static_cast<uint32_t>(cell.glyph), static_cast<uint32_t>(e.glyph));
    EXPECT_EQ(cell.foreground, e.foreground);
    EXPECT_EQ(cell.background, e.background);
    EXPECT_EQ(cell.blink, e.blink);
  }
  EXPECT_EQ(p.row_text(3).substr(0, 9), "         ");
}

TEST_F(BoxDemo, EightColourTerminalShowsBrightColoursInBold) {
  start(Launch{{}, {"TERM=xterm"}, {}, 80, 25});
  Cell frame = program_->cell(10, 3);
  EXPECT_EQ(frame.foreground, 3);
  EXPECT_EQ(frame.background, 4);
  EXPECT_TRUE(frame.bold);
  Cell text = program_->cell(1, 12);  // light grey on black
  EXPECT_EQ(text.foreground, 7);
  EXPECT_EQ(text.background, 0);
  EXPECT_FALSE(text.bold);
  EXPECT_TRUE(key_reads_as(keys::kUp, "KEY 0 72"));
}

TEST_F(BoxDemo, KeysArriveAsDosCodes) {
  start();
  struct Case {
    std::string bytes;
    std::string line;
  };
  const Case cases[] = {
      {std::string(keys::kUp), "KEY 0 72"},
      {std::string(keys::kDown), "KEY 0 80"},
      {std::string(keys::kLeft), "KEY 0 75"},
      {std::string(keys::kRight), "KEY 0 77"},
      {std::string(keys::kHome), "KEY 0 71"},
      {std::string(keys::kEnd), "KEY 0 79"},
      {std::string(keys::kPageUp), "KEY 0 73"},
      {std::string(keys::kPageDown), "KEY 0 81"},
      {keys::alt('x'), "KEY 0 45"},
      {keys::function_key(5), "KEY 0 63"},
      {keys::function_key(9), "KEY 0 67"},
      {"\xc3\xa4", "KEY 132"},
      {std::string(keys::kBackspace), "KEY 8"},
      {std::string(keys::kEnter), "KEY 13"},
      {std::string(keys::kCtrlC), "KEY 3"},
      {"\x13", "KEY 19"},  // Ctrl-S: no flow control
      {std::string(keys::kEscape), "KEY 27"},
      {"x", "KEY 120"},
  };
  for (const Case& c : cases) EXPECT_TRUE(key_reads_as(c.bytes, c.line));
  // Refused keys give nothing: the next key is the next line.
  EXPECT_TRUE(key_reads_as("\xe2\x82\xac\x1b[99~y", "KEY 121"));
  EXPECT_EQ(last_key_line(1), "KEY 120");
  EXPECT_TRUE(program_->running());
}

TEST_F(BoxDemo, WaitingForAKeyUsesNoCpu) {
  start();
  long before = program_->cpu_ticks();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  long after = program_->cpu_ticks();
  EXPECT_LE(after - before, 2) << "clock ticks used while waiting for a key";
  // A lone ESC, waited for by its short time-out, is no busy wait either.
  EXPECT_TRUE(key_reads_as(keys::kEscape, "KEY 27"));
}

TEST_F(BoxDemo, PauseShowsTheScreenFirstAndUsesNoCpu) {
  start();
  PtyProgram& p = *program_;
  p.send("p");
  // Drawn when the pause begins, not only with what follows it.
  ASSERT_TRUE(p.wait_for_text("PAUSING", std::chrono::milliseconds(2000))) << p.screen_text();
  long before = p.cpu_ticks();
  EXPECT_NE(last_key_line(), "PAUSED") << "the pause ended before its line was seen";
  ASSERT_TRUE(p.wait_for_text("PAUSED"));
  EXPECT_LE(p.cpu_ticks() - before, 2) << "clock ticks used during the pause";
}

TEST_F(BoxDemo, FlushDiscardsKeysTypedAheadIncludingALoneEscape) {
  start();
  PtyProgram& p = *program_;
  EXPECT_TRUE(key_reads_as("f", "KEY 102"));
  // Typed during the pause: plain keys, an extended key and a lone ESC last.
  p.send("ab[A");
  ASSERT_TRUE(p.wait_for_text("FLUSHED")) << p.screen_text();
  EXPECT_TRUE(key_reads_as("y", "KEY 121"));
  EXPECT_EQ(last_key_line(1), "FLUSHED") << p.screen_text();
}

TEST_F(BoxDemo, CursorShapeFollowsTheScanLines) {
  start();
  PtyProgram& p = *program_;
  EXPECT_TRUE(p.modes().cursor_visible);
  EXPECT_TRUE(key_reads_as("i", "KEY 105"));
  EXPECT_TRUE(p.wait_until([&] { return p.modes().cursor_shape == 1; }));  // block
  EXPECT_TRUE(key_reads_as("o", "KEY 111"));
  EXPECT_TRUE(p.wait_until([&] { return p.modes().cursor_shape == 2; }));  // underline
  EXPECT_TRUE(key_reads_as("h", "KEY 104"));
  EXPECT_TRUE(p.wait_until([&] { return !p.modes().cursor_visible; }));
  EXPECT_TRUE(key_reads_as("b", "KEY 98"));
  EXPECT_TRUE(p.wait_until([&] { return p.modes().bells == 1; }));
}

TEST_F(BoxDemo, QuitLeavesTheFinalScreenOnTheNormalScreen) {
  start();
  EXPECT_TRUE(key_reads_as("h", "KEY 104"));
  program_->send("q");
  EXPECT_EQ(program_->wait_exit(), 0);
  EXPECT_FALSE(program_->modes().alternate_screen);
  EXPECT_TRUE(program_->modes().cursor_visible);
  EXPECT_TRUE(line_modes_given_back());
  EXPECT_TRUE(program_->wait_for_text("BOX DEMO")) << program_->screen_text();
  EXPECT_TRUE(program_->wait_for_text("KEY 113")) << program_->screen_text();
}

TEST_F(BoxDemo, FailedCheckedWriteGivesTheTerminalBack) {
  start();
  EXPECT_TRUE(key_reads_as("h", "KEY 104"));
  program_->send("w");
  EXPECT_EQ(program_->wait_exit(), 160);
  EXPECT_FALSE(program_->modes().alternate_screen);
  EXPECT_TRUE(program_->modes().cursor_visible);
  EXPECT_TRUE(line_modes_given_back());
  EXPECT_TRUE(program_->wait_for_text("KEY 119")) << program_->screen_text();
}

TEST_F(BoxDemo, TunerStyleEndLeavesNothing) {
  start(Launch{{"--leave-nothing"}, {}, {}, 80, 25});
  program_->send("q");
  EXPECT_EQ(program_->wait_exit(), 0);
  EXPECT_FALSE(program_->modes().alternate_screen);
  EXPECT_EQ(program_->screen_text(), std::string(25, '\n'));
}

TEST_F(BoxDemo, SignalsGiveTheTerminalBack) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    start();
    EXPECT_TRUE(key_reads_as("h", "KEY 104"));  // cursor hidden
    EXPECT_TRUE(key_reads_as("i", "KEY 105"));  // and block shaped
    program_->kill(signal_number);
    EXPECT_EQ(program_->wait_exit(), 128 + signal_number);
    EXPECT_FALSE(program_->modes().alternate_screen);
    EXPECT_TRUE(program_->modes().cursor_visible);
    EXPECT_TRUE(line_modes_given_back());
    EXPECT_TRUE(program_->wait_for_text("BOX DEMO")) << program_->screen_text();
  }
}

TEST_F(BoxDemo, SmallAndLargeTerminalsAndResizes) {
  start(Launch{{}, {}, {}, 40, 10}, "BOX DEMO");
  PtyProgram& p = *program_;
  EXPECT_TRUE(p.wait_until([&] { return p.cell(10, 9).glyph == U'\u255A'; })) << p.screen_text();
  EXPECT_EQ(p.cell(40, 9).glyph, U'\u2550');
  p.send("x");
  p.resize(100, 30);
  EXPECT_TRUE(p.wait_until([&] { return p.cell(50, 3).glyph == U'\u2557'; })) << p.screen_text();
  EXPECT_TRUE(p.wait_for_text("KEY 120"));
  EXPECT_EQ(p.row_text(26), "");
  p.resize(20, 5);
  p.send("y");
  p.resize(80, 25);
  EXPECT_TRUE(key_reads_as("z", "KEY 122"));
  EXPECT_EQ(p.cell(50, 9).glyph, U'\u255D');
  EXPECT_TRUE(p.running());
}

TEST_F(BoxDemo, ChildRunsOnTheNormalScreenAndTheBoxComesBack) {
  start(Launch{{}, {"BOXDEMO_CHILD=/bin/sh", "PS1=CHILD SHELL> "}, {}, 80, 25});
  PtyProgram& p = *program_;
  p.send("s");
  ASSERT_TRUE(p.wait_for_text("CHILD SHELL>")) << p.screen_text();
  EXPECT_FALSE(p.modes().alternate_screen);
  p.send("echo CHILD$((40+2))\r");
  EXPECT_TRUE(p.wait_for_text("CHILD42")) << p.screen_text();
  p.send("exit\r");
  EXPECT_TRUE(p.wait_for_text("CHILD ENDED")) << p.screen_text();
  EXPECT_TRUE(p.modes().alternate_screen);
  EXPECT_TRUE(p.wait_for_text("BOX DEMO"));
  EXPECT_TRUE(key_reads_as(keys::kCtrlC, "KEY 3"));  // raw again
}

TEST_F(BoxDemo, ChildThatCannotStartIsReported) {
  start(Launch{{}, {"BOXDEMO_CHILD=/nonexistent/shell"}, {}, 80, 25});
  program_->send("s");
  EXPECT_TRUE(program_->wait_for_text("CHILD ERROR 2")) << program_->screen_text();
  EXPECT_TRUE(program_->modes().alternate_screen);
}

}  // namespace
}  // namespace e2e
