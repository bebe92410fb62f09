// LPTSTAT: where LPT1 goes and what the printer says, for setting up.
// Prints the back-end and its target, the BIOS status byte in decimal and
// decoded with the fault dialog's words, and ends with 0 when the printer
// is ready, 1 when it is not. It sends nothing and creates no file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "device/printer_port.h"
#include "platform/printer_posix.h"
#include "programs/program_options.h"

namespace {

constexpr const char* kUsage =
    "LPTSTAT: where LPT1 goes and whether the printer is ready.\n"
    "\n"
    "  LPT1=/dev/usb/lp0 LPTSTAT        parallel or USB printer\n"
    "  LPT1=/dev/ttyUSB0:4800,e,7,2 LPTSTAT   serial printer (MODE settings)\n"
    "  LPT1=tcp:printer:9100 LPTSTAT    network printer\n"
    "  LPT1=file.prn LPTSTAT            capture to a file (unset: LPT1.PRN)\n"
    "\n"
    "Exit code 0: ready; 1: not ready.\n";

// A capture file that does not exist yet is judged by whether it could be
// created, so that asking does not leave an empty file behind.
bool capture_not_created_yet(const platform::PrinterTarget& target, uint8_t* status,
                             std::string* note) {
  struct stat st {};
  if (target.backend != platform::PrinterBackend::kCapture || stat(target.path.c_str(), &st) == 0)
    return false;
  std::string dir = target.path.substr(0, target.path.rfind('/') + 1);
  if (dir.empty()) dir = ".";
  bool can_create = access(dir.c_str(), W_OK | X_OK) == 0;
  *status = can_create ? platform::kStatusReady : platform::kStatusOffline;
  *note = can_create ? "does not exist yet; the first byte printed creates it"
                     : "cannot be created: no write permission in " + dir;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  programs::ProgramIdentity identity{"LPTSTAT", programs::platen_version(), "",
                                     "where LPT1 goes and whether the printer is ready", ""};
  programs::ProgramOptions options =
      programs::read_program_options(programs::command_words(argc, argv));
  if (std::optional<int> exit_code = programs::answer_program_options(options, identity, kUsage))
    return *exit_code;
  if (argc > 1) {
    std::string_view arg = argv[1];
    bool help = arg == "?" || arg == "-h" || arg == "--help";
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  platform::BiosData bios;
  bios.printer_timeout[0] = 3;  // a network printer gets as long as the programs give it
  const char* lpt1 = std::getenv("LPT1");
  std::string invalid;
  auto printer = platform::make_posix_printer(&bios, lpt1, &invalid);

  std::printf("LPT1 goes to: %s\n", printer->describe().c_str());
  if (!lpt1 || !*lpt1) std::printf("(LPT1 is not set: the default capture file)\n");
  uint8_t status = 0;
  std::string note;
  if (!capture_not_created_yet(printer->target(), &status, &note)) {
    printer->open();
    status = printer->status();
    note = printer->last_error();
  }
  if (!note.empty()) std::printf("Note: %s\n", note.c_str());
  std::printf("Status: %d = %s\n", status, device::printer_status_words(status).c_str());
  bool ready = !device::printer_not_ready(status);
  std::printf("The printer is %s.\n", ready ? "ready" : "not ready");
  return ready ? 0 : 1;
}
