#include "programs/sender_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "device/console.h"
#include "platform/posix/files/dos_drive.h"
#include "platform/posix/host.h"
#include "lpt1/port.h"
#include "platform/posix/terminal/terminfo.h"
#include "programs/emulated_printer.h"
#include "programs/lpt1_refusal.h"
#include "programs/program_options.h"
#include "sender/banners.h"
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

// Whether the grid can be drawn here: a terminal to draw on (standard
// input and output, or the controlling terminal) of a type with cursor
// addressing.
bool can_draw() {
  const char* type = std::getenv("TERM");
  if (!platform::terminal_refusal(type == nullptr || *type == '\0' ? "xterm" : type).empty())
    return false;
  if (isatty(0) && isatty(1)) return true;
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  ::close(tty);
  return true;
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
  // Help and usage print nothing and still work with any LPT1.
  const sender::CommandLine command = sender::classify_command_line(arguments);
  if (prints(command)) {
    if (std::optional<int> exit_code = refuse_lpt1(*printer, lpt1_error)) return *exit_code;
  }
  // The usage text a program shows on its screen goes to standard output
  // where there is no screen to draw, as the help always does.
  if (command.kind == sender::CommandLineKind::kUsage && !can_draw()) {
    host.process().write_stdout(sender::as_stdout_text(sender::usage_lines(program.texts)));
    return 0;
  }

  host.report_printer_at_exit(printer.get(), &platform::PosixPrinter::write_sent_line_after_signal);
  platform::Platform services = host.platform();
  services.printer = printer.get();
  services.files = &drive;
  device::Console console(services);
  sender::sender_main(console, program, arguments);
}
