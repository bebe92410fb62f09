#include "programs/sender_entry.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "device/console.h"
#include "platform/dos_drive_posix.h"
#include "platform/posix_host.h"
#include "platform/printer_posix.h"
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

}  // namespace

int run_sender_on_host(const sender::SenderProgram& program, int argc, char** argv) {
  programs::ProgramOptions options =
      programs::read_program_options(programs::command_words(argc, argv));
  if (std::optional<int> exit_code = answer_options(program, options)) return *exit_code;

  platform::PosixHost host;
  host.terminal().set_print_final_screen(true);
  const char* lpt1 = std::getenv("LPT1");
  auto printer = platform::make_posix_printer(&host.bios(), lpt1);
  platform::DosDrive drive("/", current_directory());

  const char* home = std::getenv("HOME");
  std::vector<std::string> arguments;
  for (const std::string& word : options.arguments)
    arguments.push_back(platform::dos_argument(drive, word, home ? home : ""));

  platform::Platform services = host.platform();
  services.printer = printer.get();
  services.files = &drive;
  device::Console console(services);
  sender::sender_main(console, program, arguments);
}
