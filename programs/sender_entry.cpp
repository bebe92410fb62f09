#include "programs/sender_entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "device/console.h"
#include "platform/dos_drive_posix.h"
#include "platform/own_terminal_posix.h"
#include "platform/posix_host.h"
#include "platform/printer_posix.h"
#include "programs/program_options.h"
#include "sender/banners.h"
#include "programs/emulated_printer.h"
#include "sender/sender_main.h"

namespace {

std::string current_directory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

// --help shows the help of "?"; neither needs the terminal or the printer.
std::optional<int> answer_options(const sender::SenderProgram& program,
                                  const programs::ProgramOptions& options) {
  const sender::SenderTexts& texts = program.texts;
  programs::ProgramIdentity identity{texts.program_name, texts.version, texts.date,
                                     texts.display_title, "[FileName | ?]"};
  return programs::answer_program_options(options, identity,
                                          sender::as_stdout_text(sender::help_lines(texts)));
}

bool prints(const sender::CommandLine& command) {
  return command.kind == sender::CommandLineKind::kNoFile ||
         command.kind == sender::CommandLineKind::kFile;
}

}  // namespace

int run_sender_on_host(const sender::SenderProgram& program, int argc, char** argv) {
  programs::ProgramOptions options =
      programs::read_program_options(programs::command_words(argc, argv));
  if (std::optional<int> exit_code = answer_options(program, options)) return *exit_code;

  platform::PosixHost host;
  host.terminal().set_print_final_screen(true);
  const char* lpt1 = std::getenv("LPT1");
  std::string lpt1_error;
  auto printer = platform::make_posix_printer(&host.bios(), lpt1, &lpt1_error,
                                              emulated_printer(program.texts.program_name));
  platform::DosDrive drive("/", current_directory());

  const char* home = std::getenv("HOME");
  std::vector<std::string> arguments;
  for (const std::string& word : options.arguments)
    arguments.push_back(platform::dos_argument(drive, word, home ? home : ""));
  // A value of LPT1 that cannot be understood, or one naming the terminal
  // the screen is on (printing there would garble both and leave the
  // terminal set up as a printer line), stops a run that would print before
  // anything is drawn; help and usage print nothing and still work.
  if (prints(sender::classify_command_line(arguments))) {
    if (!lpt1_error.empty()) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, lpt1_error.c_str());
      return 2;
    }
    std::string refusal = platform::own_terminal_refusal(printer->target().path);
    if (!refusal.empty()) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      return 1;
    }
  }

  platform::Platform services = host.platform();
  services.printer = printer.get();
  services.files = &drive;
  device::Console console(services);
  sender::sender_main(console, program, arguments);
}
