/*
 * Sorts command words into GNU options and plain arguments, and writes the help, version or
 * refusal a program answers with. read_program_options does the sorting; answer_program_options
 * turns its verdict into output and an exit code, building the texts with version_text and
 * refusal_text.
 */
#include "programs/program_options.h"

#include <cstdio>

#ifndef PLATEN_VERSION
// Builds that do not define the suite's version report it as "unknown".
#define PLATEN_VERSION "unknown"
#endif

namespace programs {

namespace {

// The size test keeps "--" alone from being an option; "-" and "-x" are short words and stay
// arguments.
bool is_long_option(std::string_view word) { return word.size() > 2 && word.starts_with("--"); }

OptionKind option_kind(std::string_view word) {
  if (word == "--help" || word == "-h") return OptionKind::kHelp;
  if (word == "--version") return OptionKind::kVersion;
  return is_long_option(word) ? OptionKind::kUnknown : OptionKind::kNone;
}

// True when all of `text` reached the stream and the stream took it.
bool write_all(std::FILE* stream, std::string_view text) {
  bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // Flushes even after a short write, and both must succeed: a closed pipe may only show up at the
  // flush.
  return std::fflush(stream) == 0 && written;
}

int write_or_fail(std::string_view text, std::string_view name) {
  if (write_all(stdout, text)) return 0;
  std::fprintf(stderr, "%.*s: cannot write to standard output\n", static_cast<int>(name.size()),
               name.data());
  return 1;
}

}  // namespace

ProgramOptions read_program_options(const std::vector<std::string>& words) {
  ProgramOptions options;
  bool options_ended = false;
  for (const std::string& word : words) {
    // Only the first "--" ends the options; any later "--" is kept as an argument.
    if (!options_ended && word == "--") {
      options_ended = true;
      continue;
    }
    OptionKind kind = options_ended ? OptionKind::kNone : option_kind(word);
    if (kind == OptionKind::kNone) {
      options.arguments.push_back(word);
    } else if (options.kind == OptionKind::kNone) {
      options.kind = kind;
      if (kind == OptionKind::kUnknown) options.refused = word;
    }
  }
  return options;
}

std::string_view platen_version() { return PLATEN_VERSION; }

std::vector<std::string> command_words(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
}

std::string version_text(const ProgramIdentity& program) {
  std::string text(program.name);
  text += ' ';
  text += program.version;
  // An empty date also drops its comma: "TUNEDJ 1.0 (Platen ...".
  if (!program.date.empty()) text += ", " + std::string(program.date);
  text += " (Platen " + std::string(platen_version()) + "): ";
  text += program.title;
  return text + '\n';
}

std::string refusal_text(const ProgramIdentity& program, std::string_view refused) {
  std::string name(program.name);
  // With no usage the name is followed directly by the two spaces: "Usage: TUNEDJ  (TUNEDJ --help,
  // ...".
  std::string usage = program.usage.empty() ? "" : " " + std::string(program.usage);
  return name + ": unknown option '" + std::string(refused) + "'\nUsage: " + name + usage + "  (" +
         name + " --help, " + name + " --version)\n";
}

std::optional<int> answer_program_options(const ProgramOptions& options,
                                          const ProgramIdentity& program, std::string_view help) {
  switch (options.kind) {
    case OptionKind::kNone:
      return std::nullopt;
    case OptionKind::kHelp:
      return write_or_fail(help, program.name);
    case OptionKind::kVersion:
      return write_or_fail(version_text(program), program.name);
    case OptionKind::kUnknown:
      // A failed write to standard error does not change the exit code, which is 2 either way.
      write_all(stderr, refusal_text(program, options.refused));
      return 2;
  }
  // Reached only by a value outside the four enumerators.
  return std::nullopt;
}

}  // namespace programs
