/*
 * Tests the shell escape: first the environment rules as plain functions over case tables, then F9
 * driven through the DeskJet profile on a harness with a fake process and terminal. The fake's
 * on_child hook records what holds while the child runs, and the screen afterwards is compared
 * with a run of the same keys without F9.
 */
#include "tuner/shell.h"

#include <gtest/gtest.h>

#include "tuner/printers/deskjet/deskjet.h"
#include "tuner/tuner_test_support.h"

namespace tuner {
namespace {

using testing::kStillRunning;
using testing::TunerHarness;
using Strings = std::vector<std::string>;

// Each host block passes through program_environment and then shell_environment, so a missing
// COMSPEC is appended before a missing PROMPT, and after an existing one.
TEST(ShellEnvironment, TheMarkedPrompt) {
  struct Case {
    const char* name;
    Strings host;
    Strings child;
  } cases[] = {
      {"prompt kept, marker appended",
       {"PATH=/bin", "PROMPT=$p$g", "COMSPEC=/bin/bash"},
       {"PATH=/bin", "PROMPT=$p$g[QZ] ", "COMSPEC=/bin/bash"}},
      {"no prompt: $n$g added last",
       {"PATH=/bin", "COMSPEC=/bin/bash"},
       {"PATH=/bin", "COMSPEC=/bin/bash", "PROMPT=$n$g[QZ] "}},
      {"empty prompt", {"PROMPT=", "COMSPEC=/x"}, {"PROMPT=[QZ] ", "COMSPEC=/x"}},
      {"only an exact PROMPT= counts",
       {"prompt=lower", "PROMPTX=1", "COMSPEC=/x"},
       {"prompt=lower", "PROMPTX=1", "COMSPEC=/x", "PROMPT=$n$g[QZ] "}},
      {"no COMSPEC: $SHELL",
       {"SHELL=/bin/zsh", "HOME=/h"},
       {"SHELL=/bin/zsh", "HOME=/h", "COMSPEC=/bin/zsh", "PROMPT=$n$g[QZ] "}},
      {"no COMSPEC, no SHELL: /bin/sh",
       {"HOME=/h", "PROMPT=> "},
       {"HOME=/h", "PROMPT=> [QZ] ", "COMSPEC=/bin/sh"}},
      {"empty SHELL: /bin/sh", {"SHELL="}, {"SHELL=", "COMSPEC=/bin/sh", "PROMPT=$n$g[QZ] "}},
      {"COMSPEC in other case is kept",
       {"ComSpec=/bin/dash"},
       {"ComSpec=/bin/dash", "PROMPT=$n$g[QZ] "}},
      {"empty environment", {}, {"COMSPEC=/bin/sh", "PROMPT=$n$g[QZ] "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell_environment(program_environment(c.host), "[QZ] "), c.child);
  }
}

TEST(ShellEnvironment, ValueLookupIgnoresCase) {
  // "COMSPECX=no" is skipped because the character after the seven letters is 'X', not '='.
  Strings env{"ComSpec=/bin/dash", "COMSPECX=no", "PATH=/bin"};
  EXPECT_EQ(environment_value(env, "COMSPEC"), "/bin/dash");
  EXPECT_EQ(environment_value(env, "path"), "/bin");
  EXPECT_EQ(environment_value(env, "HOME"), "");
}

struct ShellTest : ::testing::Test {
  TunerHarness h;
  // The fixture's COMSPEC keeps program_environment from adding anything, so the child is /bin/sh
  // and its block grows by the PROMPT alone.
  void SetUp() override { h.fake.process.env = {"PATH=/bin", "COMSPEC=/bin/sh"}; }
};

TEST_F(ShellTest, F9RunsTheShellOnTheNormalScreenAndBringsTheMenusBack) {
  // The same keys without F9 give the screen the menus must show again after the shell.
  TunerHarness before;
  before.keys("g").enter().key(kScanDown);
  EXPECT_EQ(before.run(kDeskJetProfile), kStillRunning);

  bool suspended_during_child = false;
  std::string notice_row;
  // The hook runs in place of the child, so it sees the terminal still suspended and row 1 still
  // holding the notice before the grid is cleared.
  h.fake.process.on_child = [&] {
    suspended_during_child = h.fake.terminal.suspended;
    notice_row = h.row(1);
  };
  h.keys("g").enter().key(kScanDown).key(kScanF9);
  EXPECT_EQ(h.run(kDeskJetProfile), kStillRunning);

  ASSERT_EQ(h.fake.process.children.size(), 1u);
  EXPECT_EQ(h.fake.process.children[0].program, "/bin/sh");
  EXPECT_EQ(h.fake.process.children[0].environment,
            (Strings{"PATH=/bin", "COMSPEC=/bin/sh", "PROMPT=$n$g[QZ] "}));
  EXPECT_TRUE(suspended_during_child);
  EXPECT_FALSE(h.fake.terminal.suspended);
  EXPECT_EQ(notice_row, "Type EXIT to return to TUNEDJ");
  EXPECT_EQ(h.fake.process.out, "Type EXIT to return to TUNEDJ\n");
  // The whole screen memory must equal the run without F9, down to the open pull-down and its
  // highlight.
  EXPECT_EQ(h.console.screen().memory, before.console.screen().memory) << h.dump();
  EXPECT_TRUE(h.console.screen().cursor_hidden());
  // The program's own environment is untouched.
  EXPECT_EQ(h.fake.process.env, (Strings{"PATH=/bin", "COMSPEC=/bin/sh"}));
}

TEST_F(ShellTest, ThePullDownStaysOpenAndWorksAfterTheShell) {
  // After the shell the pull-down still reads keys: Down and Enter send its second item's command,
  // Esc closes it and Alt-X ends with 0.
  h.keys("l").enter().key(kScanF9).key(kScanDown).enter().esc().alt_x();
  EXPECT_EQ(h.run(kDeskJetProfile), 0);
  EXPECT_EQ(h.printed(), "\x1b&l4D");
  EXPECT_EQ(h.fake.process.children.size(), 1u);
}

TEST_F(ShellTest, F9FromTheBarKeepsTheBar) {
  // Enter after F9 still opens the pull-down of the bar item picked by "m", so the bar kept its
  // position.
  h.keys("m").key(kScanF9).enter();
  EXPECT_EQ(h.run(kDeskJetProfile), kStillRunning);
  EXPECT_NE(h.row(5).find("Jorm's defaults"), std::string::npos) << h.dump();
}

TEST_F(ShellTest, AFailedStartShowsTheDesignedMessages) {
  struct Case {
    int dos_error;
    const char* second_line;
  } cases[] = {
      {2, "Command processor /bin/nope not found"},
      {8, "Out of memory"},
  };
  // The fake reports a child that did not run with the given error; no key answers "Press any
  // key", so the run stops still waiting with the cursor shown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second_line);
    TunerHarness t;
    t.fake.process.env = {"COMSPEC=/bin/nope"};
    t.fake.process.child_result = platform::ChildResult{false, c.dos_error};
    t.key(kScanF9);
    EXPECT_EQ(t.run(kDeskJetProfile), kStillRunning);
    EXPECT_EQ(t.row(1), "Cannot run MsDos shell");
    EXPECT_EQ(t.row(2), c.second_line);
    EXPECT_EQ(t.row(3), "Press any key");
    EXPECT_EQ(t.attribute(1, 1), 0x0E);
    EXPECT_FALSE(t.console.screen().cursor_hidden());
  }

  // Here "x" answers the prompt, after which the screen must match a plain start with no keys.
  TunerHarness before;
  EXPECT_EQ(before.run(kDeskJetProfile), kStillRunning);
  TunerHarness t;
  t.fake.process.env = {"COMSPEC=/bin/nope"};
  t.fake.process.child_result = platform::ChildResult{false, 2};
  t.key(kScanF9).keys("x");
  EXPECT_EQ(t.run(kDeskJetProfile), kStillRunning);
  EXPECT_EQ(t.console.screen().memory, before.console.screen().memory) << t.dump();
}

}  // namespace
}  // namespace tuner
