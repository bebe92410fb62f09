// LPTSTAT: where LPT1 goes and what the printer says, for setting up.
// Prints the back-end and its target, the BIOS status byte in decimal and
// decoded with the fault dialog's words, and ends with 0 when the printer
// is ready, 1 when it is not, 2 when LPT1 cannot be understood. Its verdict
// comes from the same open and status query that printing meets; it sends
// nothing, creates no file and leaves a serial line's settings alone.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "device/printer_port.h"
#include "lpt1/cups.h"
#include "lpt1/paper.h"
#include "lpt1/port.h"
#include "programs/program_options.h"

namespace {

constexpr const char* kUsage =
    "LPTSTAT: where LPT1 goes and whether the printer is ready.\n"
    "\n"
    "  LPT1=/dev/usb/lp0 LPTSTAT        parallel or USB printer\n"
    "  LPT1=/dev/ttyUSB0:4800,e,7,2 LPTSTAT   serial printer (MODE settings)\n"
    "  LPT1=tcp:printer:9100 LPTSTAT    network printer\n"
    "  LPT1=cups:QUEUE LPTSTAT          CUPS queue (cups: alone: the default)\n"
    "  LPT1=ipp://host/printers/QUEUE LPTSTAT   queue of another CUPS server\n"
    "  LPT1=ipp://printer.local/ipp/print LPTSTAT   printer of today (ipps://: encrypted)\n"
    "  LPT1=paper:ipp://printer.local/ipp/print LPTSTAT   the virtual printer onto it\n"
    "  LPT1=file.prn LPTSTAT            capture to a file (unset: LPT1.PRN)\n"
    "  LPT1=pdf:out.pdf LPTSTAT         the virtual printer: a PDF of the printout\n"
    "\n"
    "Exit code 0: ready; 1: not ready; 2: LPT1 cannot be understood.\n";

bool missing_capture(const platform::PrinterTarget& target) {
  struct stat st {};
  return target.backend == platform::PrinterBackend::kCapture &&
         stat(target.path.c_str(), &st) != 0;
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
  if (!invalid.empty()) {
    std::fprintf(stderr, "LPTSTAT: %s\n", invalid.c_str());
    return 2;
  }
  // The same open and status query that printing meets, changing nothing.
  printer->inspect_only();
  std::printf("LPT1 goes to: %s\n", printer->describe().c_str());
  if (!lpt1 || !*lpt1) std::printf("(LPT1 is not set: the default capture file)\n");
  if (printer->target().backend == platform::PrinterBackend::kCups)
    for (const std::string& line : platform::cups_queue_report(lpt1, &bios))
      std::printf("%s\n", line.c_str());
  if (printer->target().backend == platform::PrinterBackend::kPaper)
    for (const std::string& line : platform::paper_printer_report(lpt1, &bios))
      std::printf("%s\n", line.c_str());
  printer->open();
  uint8_t status = printer->status();
  std::string note = printer->last_error();
  bool ready = !device::printer_not_ready(status);
  if (note.empty() && ready && missing_capture(printer->target()))
    note = "does not exist yet; the first byte printed creates it";
  if (!note.empty()) std::printf("Note: %s\n", note.c_str());
  std::printf("Status: %d = %s\n", status, device::printer_status_words(status).c_str());
  std::printf("The printer is %s.\n", ready ? "ready" : "not ready");
  return ready ? 0 : 1;
}
