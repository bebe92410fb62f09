// --help, --version and a refused --option in a real terminal: the text
// stays on the normal screen, the terminal is never taken (no alternate
// screen, the line discipline untouched), and the exit codes are those of
// a run without a terminal (tests/cli).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

struct OptionCase {
  std::vector<std::string> arguments;
  int exit_code = 0;
  const char* shown = "";  // a text the terminal shows afterwards
};

TEST(ProgramOptionsInATerminal, TextOnTheNormalScreenAndTheTerminalLeftAlone) {
  const char* programs[] = {"SENDWHL", "SENDINK", "SENDBUB", "TUNEDJ",
                            "TUNEINK", "TUNEBUB", "LPTSTAT"};
  const OptionCase cases[] = {
      {{"--version"}, 0, " (Platen "},
      {{"--help"}, 0, "LPT1"},
      {{"--bogus"}, 2, "unknown option '--bogus'"},
  };
  for (const char* program : programs) {
    if (!std::filesystem::exists(program_path(program))) continue;
    for (const OptionCase& c : cases) {
      // The senders' help is the designed one, which names the printer.
      std::string shown = c.shown;
      if (c.arguments[0] == "--help" && std::string(program).starts_with("SEND"))
        shown = "Prints text files to";
      SCOPED_TRACE(std::string(program) + " " + c.arguments[0]);
      Launch launch;
      launch.arguments = c.arguments;
      PtyProgram p(program_path(program), launch);
      EXPECT_EQ(p.wait_exit(), c.exit_code) << p.screen_text();
      EXPECT_TRUE(p.wait_for_text(shown)) << p.screen_text();
      EXPECT_FALSE(p.modes().alternate_screen);
      PtyProgram::LineModes line = p.line_modes();
      EXPECT_TRUE(line.canonical && line.echo && line.signals) << "the terminal was changed";
    }
  }
}

}  // namespace
}  // namespace e2e
