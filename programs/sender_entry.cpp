#include "programs/sender_entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/console.h"
#include "platform/dos_drive_posix.h"
#include "platform/posix_host.h"
#include "platform/printer_posix.h"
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

bool prints(const sender::CommandLine& command) {
  return command.kind == sender::CommandLineKind::kNoFile ||
         command.kind == sender::CommandLineKind::kFile;
}

}  // namespace

int run_sender_on_host(const sender::SenderProgram& program, int argc, char** argv) {
  platform::PosixHost host;
  host.terminal().set_print_final_screen(true);
  const char* lpt1 = std::getenv("LPT1");
  std::string lpt1_error;
  auto printer = platform::make_posix_printer(&host.bios(), lpt1, &lpt1_error);
  platform::DosDrive drive("/", current_directory());

  const char* home = std::getenv("HOME");
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.push_back(platform::dos_argument(drive, argv[i], home ? home : ""));
  // A value of LPT1 that cannot be understood stops a run that would print
  // before anything is drawn; help and usage still work.
  if (!lpt1_error.empty() && prints(sender::classify_command_line(arguments))) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, lpt1_error.c_str());
    return 2;
  }

  host.report_printer_at_exit(printer.get(), &platform::PosixPrinter::write_sent_line_after_signal);
  platform::Platform services = host.platform();
  services.printer = printer.get();
  services.files = &drive;
  device::Console console(services);
  sender::sender_main(console, program, arguments);
}
