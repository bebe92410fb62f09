// The GNU options every program answers beside its own command line:
// `--help` (or `-h`) and `--version` write to standard output and end with
// exit code 0, before any terminal or printer is touched; any other word
// that starts with `--` is refused with a usage line on standard error and
// exit code 2, so that it is never taken as a file name. A lone `--` ends
// the options: every word after it is an argument, whatever it looks like.
// "?" and every other word reach the program unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace programs {

enum class OptionKind {
  kNone,     // no option: run the program with `arguments`
  kHelp,     // --help or -h
  kVersion,  // --version
  kUnknown,  // any other --word; `refused` holds it
};

struct ProgramOptions {
  OptionKind kind = OptionKind::kNone;
  std::string refused;                 // the unknown option, as typed
  std::vector<std::string> arguments;  // the words that are not options, in order
};

// The first option decides (`SENDINK --version --help` shows the version).
ProgramOptions read_program_options(const std::vector<std::string>& words);
// The words of `argv` after the program name.
std::vector<std::string> command_words(int argc, char** argv);

// What a program says about itself for the options.
struct ProgramIdentity {
  std::string_view name = "";     // "SENDINK"
  std::string_view version = "";  // the program's own version, e.g. "1.2a"
  std::string_view date = "";     // its release date, e.g. "10-Jul-90"; may be empty
  std::string_view title = "";    // e.g. "Text sender for Diconix"
  std::string_view usage = "";    // the words after the name, e.g. "[FileName]"
};

// The version of the whole suite, as the build names it ("1.0.0").
std::string_view platen_version();

// "SENDINK 1.2a, 10-Jul-90 (Platen 1.0.0): Text sender for Diconix" and a
// line end.
std::string version_text(const ProgramIdentity& program);
// The two lines for standard error after an unknown option.
std::string refusal_text(const ProgramIdentity& program, std::string_view refused);

// Answers the options of `options` on standard output or standard error:
// the exit code to end with, or nothing when the program is to run.
// `help` is the text of --help. A failed write of the help or version
// (a full disk, a closed pipe) ends with 1, as a failure.
std::optional<int> answer_program_options(const ProgramOptions& options,
                                          const ProgramIdentity& program, std::string_view help);

}  // namespace programs
