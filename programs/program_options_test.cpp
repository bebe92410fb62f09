/*
 * Checks the option reader against a table of word lists, the exact version and refusal texts for
 * a program with and without a date and a usage, and that a command line without options lets the
 * program run.
 */
#include "programs/program_options.h"

#include <gtest/gtest.h>

namespace programs {
namespace {

using Words = std::vector<std::string>;

TEST(ProgramOptions, ReadsOptionsAndLeavesEveryOtherWordAlone) {
  struct Case {
    Words words;
    OptionKind kind;
    std::string refused;
    Words arguments;
  };
  // Each row gives the words, then the kind, the refused word and the arguments that must result.
  const Case cases[] = {
      {{}, OptionKind::kNone, "", {}},
      {{"letter.txt"}, OptionKind::kNone, "", {"letter.txt"}},
      // The designed help word and DOS-looking words are the program's own.
      {{"?"}, OptionKind::kNone, "", {"?"}},
      {{"/?"}, OptionKind::kNone, "", {"/?"}},
      {{"-x"}, OptionKind::kNone, "", {"-x"}},
      {{"-"}, OptionKind::kNone, "", {"-"}},
      {{"--help"}, OptionKind::kHelp, "", {}},
      {{"-h"}, OptionKind::kHelp, "", {}},
      {{"--version"}, OptionKind::kVersion, "", {}},
      {{"letter.txt", "--help"}, OptionKind::kHelp, "", {"letter.txt"}},
      // The first option decides.
      {{"--version", "--help"}, OptionKind::kVersion, "", {}},
      {{"--bogus", "--help"}, OptionKind::kUnknown, "--bogus", {}},
      {{"--help", "--bogus"}, OptionKind::kHelp, "", {}},
      // Near misses are refused, not taken as file names.
      {{"--Help"}, OptionKind::kUnknown, "--Help", {}},
      {{"--help=all"}, OptionKind::kUnknown, "--help=all", {}},
      {{"---"}, OptionKind::kUnknown, "---", {}},
      // "--" ends the options: a file may be called --help.
      {{"--"}, OptionKind::kNone, "", {}},
      {{"--", "--help"}, OptionKind::kNone, "", {"--help"}},
      {{"--", "--", "-h"}, OptionKind::kNone, "", {"--", "-h"}},
      {{"a", "--", "b"}, OptionKind::kNone, "", {"a", "b"}},
  };
  for (const Case& c : cases) {
    std::string input;
    // Brackets around each word make empty words and word boundaries visible in a failure message.
    for (const std::string& w : c.words) input += "[" + w + "]";
    ProgramOptions options = read_program_options(c.words);
    EXPECT_EQ(options.kind, c.kind) << input;
    EXPECT_EQ(options.refused, c.refused) << input;
    EXPECT_EQ(options.arguments, c.arguments) << input;
  }
}

TEST(ProgramOptions, VersionAndRefusalTexts) {
  ProgramIdentity sendink{"SENDINK", "1.2a", "10-Jul-90", "Text sender for Diconix",
                          "[FileName | ?]"};
  EXPECT_EQ(version_text(sendink), "SENDINK 1.2a, 10-Jul-90 (Platen " +
                                       std::string(platen_version()) +
                                       "): Text sender for Diconix\n");
  EXPECT_EQ(refusal_text(sendink, "--bogus"),
            "SENDINK: unknown option '--bogus'\n"
            "Usage: SENDINK [FileName | ?]  (SENDINK --help, SENDINK --version)\n");

  ProgramIdentity tunedj{"TUNEDJ", "1.0", "", "Mode tuner for HP DeskJet 500", ""};
  // Only the prefix is checked, since the suite's version depends on the build; with no date there
  // is no comma after "1.0".
  EXPECT_EQ(version_text(tunedj).find("TUNEDJ 1.0 (Platen "), 0u);
  // No usage: the name is followed directly by two spaces before the parenthesis.
  EXPECT_EQ(refusal_text(tunedj, "--x"),
            "TUNEDJ: unknown option '--x'\nUsage: TUNEDJ  (TUNEDJ --help, TUNEDJ --version)\n");
}

TEST(ProgramOptions, NoOptionLetsTheProgramRun) {
  ProgramOptions options = read_program_options({"letter.txt"});
  // With kind kNone nothing is written and the empty identity is never read, so a default
  // ProgramIdentity is enough.
  EXPECT_FALSE(answer_program_options(options, ProgramIdentity{}, "help").has_value());
}

}  // namespace
}  // namespace programs
