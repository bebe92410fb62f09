// The real programs in a pseudo-terminal where the terminal is at risk: a
// tuner ended by a signal while its F9 shell runs, terminals that cannot
// draw, padding in the give-back bytes, and LPT1 naming the program's own
// terminal. Each time the terminal must come back exactly as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "terminal-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDirectory() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string bash_path() {
  for (const char* candidate : {"/bin/bash", "/usr/bin/bash"})
    if (access(candidate, X_OK) == 0) return candidate;
  return {};
}

// The one child of `parent` once it exists; -1 when none came.
pid_t wait_for_child(PtyProgram& p, pid_t parent) {
  pid_t child = -1;
  p.wait_until([&] {
    std::vector<pid_t> children = children_of(parent);
    if (children.size() == 1) child = children[0];
    return child > 0;
  });
  return child;
}

// The tuner runs under a shell without job control, as a command in a
// script would: the shell leads the session and outlives the tuner, so
// nothing but the tuner itself can hang up its F9 shell or mend the
// terminal.
class ShellSignal : public testing::TestWithParam<int> {};

TEST_P(ShellSignal, HangsTheShellUpAndGivesTheTerminalBackAsItWas) {
  if (!std::filesystem::exists(program_path("TUNEDJ"))) GTEST_SKIP() << "TUNEDJ not built";
  std::string bash = bash_path();
  if (bash.empty()) GTEST_SKIP() << "bash is not installed";
  TempDirectory home;
  ASSERT_FALSE(home.path().empty());
  Launch launch;
  launch.arguments = {"-c", "\"$0\"; echo \"tuner ended $?\"; read line", program_path("TUNEDJ")};
  // A home without start-up files: the shell is bash as installed.
  launch.environment = {"COMSPEC=" + bash, "HOME=" + home.path().string(),
                        "LPT1=" + (home.path() / "capture.prn").string()};
  PtyProgram p("/bin/sh", launch);
  ASSERT_TRUE(p.wait_for_text("marGins")) << p.screen_text();
  pid_t tuner = wait_for_child(p, p.pid());
  ASSERT_GT(tuner, 0);
  const std::string before = fresh_stty_settings();
  ASSERT_FALSE(before.empty()) << "stty failed";

  p.send(keys::function_key(9));
  ASSERT_TRUE(p.wait_for_text("Type EXIT to return to TUNEDJ")) << p.screen_text();
  pid_t shell = wait_for_child(p, tuner);
  ASSERT_GT(shell, 0);
  // The quotes keep the typed line from showing the answer.
  p.send("echo al''ive\n");
  ASSERT_TRUE(p.wait_for_text("alive")) << p.screen_text();
  // The shell's own line editing holds the terminal (no echo, no lines).
  ASSERT_TRUE(p.wait_until([&] { return !p.line_modes().echo; })) << p.screen_text();

  kill(tuner, GetParam());
  EXPECT_TRUE(p.wait_for_text("tuner ended " + std::to_string(128 + GetParam())))
      << p.screen_text();
  EXPECT_TRUE(p.wait_until([&] { return !process_alive(shell); }, milliseconds{5000}))
      << "the shell " << shell << " outlived the tuner";
  EXPECT_EQ(stty_settings(p.terminal_path()), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, ShellSignal, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& param) {
                           return std::string(sigabbrev_np(param.param));
                         });

// A program that cannot draw on the terminal says so in one line and ends
// before it changes anything; help needs no terminal and still works.
struct RefusedTerminal {
  const char* program;
  const char* type;
  const char* message;
};

class TerminalRefused : public testing::TestWithParam<RefusedTerminal> {};

TEST_P(TerminalRefused, EndsWithOneLineNamingTerm) {
  const RefusedTerminal& c = GetParam();
  if (!std::filesystem::exists(program_path(c.program))) GTEST_SKIP() << c.program << " not built";
  TempDirectory directory;
  Launch launch;
  launch.environment = {std::string("TERM=") + c.type,
                        "LPT1=" + (directory.path() / "capture.prn").string()};
  launch.directory = directory.path().string();
  launch.keep_output = true;
  PtyProgram p(program_path(c.program), launch);
  EXPECT_EQ(p.wait_exit(), 1) << p.screen_text();
  EXPECT_EQ(p.output(), std::string(c.message) +
                            ": this program needs a terminal with cursor addressing (such as "
                            "TERM=xterm or TERM=linux)\r\n");
  EXPECT_EQ(stty_settings(p.terminal_path()), fresh_stty_settings());
}

INSTANTIATE_TEST_SUITE_P(
    Types, TerminalRefused,
    testing::Values(RefusedTerminal{"TUNEDJ", "dumb", "TERM=dumb cannot place the cursor"},
                    RefusedTerminal{"SENDWHL", "dumb", "TERM=dumb cannot place the cursor"},
                    RefusedTerminal{"TUNEINK", "no-such-terminal",
                                    "TERM=no-such-terminal is not in the terminal database"}));

// The help ("?") and the usage text (two or more arguments) need no
// drawing terminal: on TERM=dumb they show as plain text, also SENDINK's
// usage, which otherwise appears on its screen.
TEST(HelpWithoutTerminal, ShowsOnDumbTerminal) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    const char* shows;
  };
  const Case cases[] = {
      {"SENDWHL", {"?"}, "Text sender for"},
      {"SENDINK", {"a", "b"}, "Usage: SENDINK [FileName]"},
      {"SENDWHL", {"a", "b"}, "Usage: SENDWHL [FileName]"},
      {"SENDBUB", {"a", "b", "c"}, "Usage: SENDBUB [FileName]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.arguments[0]);
    if (!std::filesystem::exists(program_path(c.program))) GTEST_SKIP() << c.program << " not built";
    TempDirectory directory;
    Launch launch;
    launch.arguments = c.arguments;
    launch.environment = {"TERM=dumb"};
    launch.directory = directory.path().string();
    PtyProgram p(program_path(c.program), launch);
    EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
    EXPECT_EQ(p.screen_text().find("TERM="), std::string::npos) << p.screen_text();
    EXPECT_NE(p.screen_text().find(c.shows), std::string::npos) << p.screen_text();
  }
}

// Killed while drawing on a terminal whose terminfo strings carry delays:
// what the signal handler writes has them left out.
TEST(SignalGiveBack, WritesNoPaddingMarks) {
  if (!std::filesystem::exists(program_path("TUNEDJ"))) GTEST_SKIP() << "TUNEDJ not built";
  TempDirectory directory;
  Launch launch;
  launch.environment = {"TERM=vt100", "LPT1=" + (directory.path() / "capture.prn").string()};
  launch.keep_output = true;
  PtyProgram p(program_path("TUNEDJ"), launch);
  ASSERT_TRUE(p.wait_for_text("marGins")) << p.screen_text();
  size_t drawn = p.output().size();
  p.kill(SIGTERM);
  EXPECT_EQ(p.wait_exit(), 128 + SIGTERM);
  std::string give_back = p.output().substr(drawn);
  EXPECT_FALSE(give_back.empty());
  EXPECT_EQ(give_back.find("$<"), std::string::npos) << give_back;
  EXPECT_EQ(stty_settings(p.terminal_path()), fresh_stty_settings());
}

// LPT1 naming the terminal the program runs on, under any name: refused
// before the printer port is opened, so the terminal's settings stay.
struct OwnTerminal {
  const char* program;
  const char* lpt1;
};

class OwnTerminalAsPrinter : public testing::TestWithParam<OwnTerminal> {};

TEST_P(OwnTerminalAsPrinter, IsRefusedAndTheTerminalStaysAsItWas) {
  const OwnTerminal& c = GetParam();
  if (!std::filesystem::exists(program_path(c.program))) GTEST_SKIP() << c.program << " not built";
  TempDirectory directory;
  Launch launch;
  launch.environment = {std::string("LPT1=") + c.lpt1};
  launch.directory = directory.path().string();
  launch.keep_output = true;
  PtyProgram p(program_path(c.program), launch);
  EXPECT_EQ(p.wait_exit(), 1) << p.screen_text();
  EXPECT_EQ(p.output(), std::string("LPT1=") + c.lpt1 +
                            " is this program's own terminal: set LPT1 to the printer's device, "
                            "a file or tcp:HOST\r\n");
  EXPECT_EQ(stty_settings(p.terminal_path()), fresh_stty_settings());
}

INSTANTIATE_TEST_SUITE_P(Names, OwnTerminalAsPrinter,
                         testing::Values(OwnTerminal{"SENDWHL", "/dev/tty"},
                                         OwnTerminal{"SENDINK", "/dev/stdout"},
                                         OwnTerminal{"TUNEDJ", "/dev/tty"},
                                         OwnTerminal{"TUNEBUB", "/dev/stderr"}));

// A sender printing a file at delay 0 over a terminal link of 960 bytes
// per second: drawing skips what the link cannot carry, yet the screen
// the program leaves is exactly the one of a run over a fast link, and
// the printer got every byte.
struct SenderRun {
  std::string final_screen;
  std::string captured;
  std::string failure;
};

SenderRun print_file_through_link(int bytes_per_second) {
  SenderRun run;
  TempDirectory directory;
  std::filesystem::path text = directory.path() / "long.txt";
  std::filesystem::path capture = directory.path() / "capture.prn";
  {
    std::ofstream out(text, std::ios::binary);
    for (int line = 1; line <= 400; ++line)
      out << "line " << line << " of the text going to the printer, a row of the file\n";
  }
  Launch launch;
  launch.arguments = {text.string()};
  launch.environment = {"LPT1=" + capture.string()};
  launch.directory = directory.path().string();
  launch.throttle_bytes_per_second = bytes_per_second;
  PtyProgram p(program_path("SENDINK"), launch);
  const milliseconds patience{120'000};
  auto answer = [&](const std::string& question, const std::string& reply) {
    if (!run.failure.empty()) return;
    if (p.wait_until([&] { return p.row_text(p.cursor_row()).find(question) != std::string::npos; },
                     patience)) {
      p.send(reply);
    } else {
      run.failure = "no \"" + question + "\" on\n" + p.screen_text();
    }
  };
  answer("TO PRINTER", "\r");
  answer("CHOOSE", "\r");
  answer("USE DEFAULT", "\r");
  answer("LEFT MARGIN", "\r");
  answer("MAXIMUM WIDTH", "132\r");
  answer("DELAY BETWEEN", "\r");
  answer("MAXIMUM NUMBER OF ROWS", "9999\r");
  answer("MORE THAN", "\r");
  answer("AGAIN", "n\r");
  if (!run.failure.empty()) return run;
  if (p.wait_exit(patience) != 0) run.failure = "no end on\n" + p.screen_text();
  if (!p.drain(patience)) run.failure = "output never ended";
  // The closing report's date and elapsed time, and the folder named in
  // the line on where the bytes went, differ from run to run.
  for (int row = 1; row <= 25; ++row) {
    std::string shown = p.row_text(row);
    if (size_t at = shown.find(directory.path().string()); at != std::string::npos)
      shown.replace(at, directory.path().string().size(), "(folder)");
    run.final_screen += shown.find(" DATE: ") == 0 ? " DATE: (when)" : shown;
    run.final_screen += '\n';
  }
  std::ifstream in(capture, std::ios::binary);
  run.captured.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

TEST(SlowTerminalLink, FinalScreenIsExactAndNothingIsLost) {
  if (!std::filesystem::exists(program_path("SENDINK"))) GTEST_SKIP() << "SENDINK not built";
  SenderRun fast = print_file_through_link(0);
  ASSERT_EQ(fast.failure, "");
  SenderRun slow = print_file_through_link(960);
  ASSERT_EQ(slow.failure, "");
  EXPECT_EQ(slow.final_screen, fast.final_screen);
  EXPECT_NE(fast.final_screen.find("line 400 of the text"), std::string::npos) << fast.final_screen;
  EXPECT_EQ(slow.captured.size(), fast.captured.size());
  EXPECT_TRUE(slow.captured == fast.captured);
}

}  // namespace
}  // namespace e2e
