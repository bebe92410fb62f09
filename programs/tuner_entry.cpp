#include "programs/tuner_entry.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/own_terminal_posix.h"
#include "platform/posix_host.h"
#include "platform/printer_posix.h"
#include "tuner/tuner.h"

void run_tuner_on_host(const tuner::TunerProfile& profile) {
  platform::PosixHost host;
  // A tuner leaves the terminal exactly as it found it: no final screen.
  host.terminal().set_print_final_screen(false);
  auto printer = platform::make_posix_printer(&host.bios(), std::getenv("LPT1"));
  // Printing to the terminal the menus are on would garble both and leave
  // the terminal set up as a printer line.
  std::string refusal = platform::own_terminal_refusal(printer->target().path);
  if (!refusal.empty()) {
    refusal += '\n';
    ssize_t ignored = write(2, refusal.data(), refusal.size());
    (void)ignored;
    std::exit(1);
  }
  platform::Platform services = host.platform();
  services.printer = printer.get();
  tuner::run_tuner(services, profile);
}
