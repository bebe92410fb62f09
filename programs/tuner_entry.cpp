#include "programs/tuner_entry.h"

#include <cstdlib>

#include "platform/posix_host.h"
#include "platform/printer_posix.h"
#include "tuner/tuner.h"

void run_tuner_on_host(const tuner::TunerProfile& profile) {
  platform::PosixHost host;
  // A tuner leaves the terminal exactly as it found it: no final screen.
  host.terminal().set_print_final_screen(false);
  auto printer = platform::make_posix_printer(&host.bios(), std::getenv("LPT1"));
  host.end_job_at_exit(printer.get());
  platform::Platform services = host.platform();
  services.printer = printer.get();
  tuner::run_tuner(services, profile);
}
