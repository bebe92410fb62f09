#include "programs/sender_entry.h"

#include <unistd.h>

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

}  // namespace

int run_sender_on_host(const sender::SenderProgram& program, int argc, char** argv) {
  platform::PosixHost host;
  host.terminal().set_print_final_screen(true);
  const char* lpt1 = std::getenv("LPT1");
  auto printer = platform::make_posix_printer(&host.bios(), lpt1);
  host.end_job_at_exit(printer.get());
  platform::DosDrive drive("/", current_directory());

  const char* home = std::getenv("HOME");
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.push_back(platform::dos_argument(drive, argv[i], home ? home : ""));

  platform::Platform services = host.platform();
  services.printer = printer.get();
  services.files = &drive;
  device::Console console(services);
  sender::sender_main(console, program, arguments);
}
