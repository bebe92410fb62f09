// The driver of a text sender run: start-up, the command line, the banner,
// then one cycle per file (choose it, printer or screen, the profile's
// set-up, margin, width and delay, print) until the user stops, and the
// closing report. The three senders run this one driver with their own
// `SenderProgram`.
#pragma once

#include <string>
#include <vector>

#include "device/console.h"
#include "device/short_text.h"
#include "dialog/session.h"
#include "platform/platform.h"
#include "sender/sender_program.h"

namespace sender {

// What the command line asks for.
enum class CommandLineKind {
  kNoFile,  // no argument
  kFile,    // one argument, not "?"
  kHelp,    // "?" alone
  kUsage,   // two or more arguments
};

struct CommandLine {
  CommandLineKind kind = CommandLineKind::kNoFile;
  device::ShortText file_name;  // kFile: the argument as given
};

CommandLine classify_command_line(const std::vector<std::string>& arguments);

// The file name of the command line (empty when none). For "?" alone the
// help screens, for two or more arguments the usage text; both end the
// program with exit code 0. The help and usage texts go to standard
// output, except SENDINK's usage text, which goes to `console`.
device::ShortText read_command_line(device::Console& console, const SenderProgram& program,
                                    const std::vector<std::string>& arguments);

// The settings a run keeps from cycle to cycle as the defaults of its
// questions.
struct RunSettings {
  char to_printer = 'Y';
  int left_margin = 0;
  int maximum_width = 80;
  int smallest_width = 10;
  int delay_ms = 0;
  int row_budget_default = 60;
  ProfileSettings profile;
};

// One cycle after the file was chosen: "TO PRINTER", the profile's set-up,
// margin, width and delay, the print. False when the profile's set-up was
// given up (the run ends).
bool run_cycle(dialog::Session& session, const SenderProgram& program, RunSettings& settings,
               const device::ShortText& file_name);

// The whole program on the console's platform with `arguments` (the words
// after the program name, files already as DOS paths). The console is the
// caller's, so that the final screen outlives the run. Never returns:
// every end is `halt`.
[[noreturn]] void sender_main(device::Console& console, const SenderProgram& program,
                              const std::vector<std::string>& arguments);

}  // namespace sender
