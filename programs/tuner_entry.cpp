#include "programs/tuner_entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix_host.h"
#include "platform/printer_posix.h"
#include "tuner/tuner.h"

void run_tuner_on_host(const tuner::TunerProfile& profile) {
  platform::PosixHost host;
  // A tuner leaves the terminal exactly as it found it: no final screen.
  host.terminal().set_print_final_screen(false);
  std::string lpt1_error;
  auto printer = platform::make_posix_printer(&host.bios(), std::getenv("LPT1"), &lpt1_error);
  // A value of LPT1 that cannot be understood stops the tuner before
  // anything is drawn.
  if (!lpt1_error.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, lpt1_error.c_str());
    std::exit(2);
  }
  host.report_printer_at_exit(printer.get(), &platform::PosixPrinter::write_sent_line_after_signal);
  platform::Platform services = host.platform();
  services.printer = printer.get();
  tuner::run_tuner(services, profile);
}
