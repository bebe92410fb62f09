/*
 * Answers a tuner's informational command-line options from its profile, then builds the POSIX
 * host, opens the printer that the LPT1 environment variable names, and hands the host's services
 * to the tuner. Options are answered before any host exists, so --help or --version print and exit
 * without setting up the terminal. A printer that cannot be used ends the run before the tuner
 * starts. Only then is the exit report registered and the platform's printer replaced.
 */
#include "programs/tuner_entry.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/posix/host.h"
#include "lpt1/port.h"
#include "programs/emulated_printer.h"
#include "programs/lpt1_refusal.h"
#include "programs/program_options.h"
#include "tuner/tuner.h"

namespace {

// The program name appears three times in the text, so it is copied once into a std::string that
// starts the concatenation chain.
std::string usage_text(const tuner::TunerProfile& profile) {
  std::string name(profile.program_name);
  return "Usage: " + name +
         "\n"
         "\n" +
         std::string(profile.title) +
         ": pull-down menus of printer set-up commands.\n"
         "Each item sends one command to the printer on LPT1, after checking that it\n"
         "is ready.\n"
         "\n"
         "Keys: on the bar Left, Right or an item's capital letter, and Enter opens\n"
         "the item; in a menu Up, Down and Enter send an item, Esc closes the menu.\n"
         "F9 runs a shell (type exit to return), Alt-X quits. When the printer is not\n"
         "ready, switch it on and press F5.\n"
         "\n"
         "LPT1 is where the commands go, from the environment variable LPT1:\n"
         "  unset                 the capture file LPT1.PRN in the current directory\n"
         "  /dev/usb/lp0          a USB or parallel printer device\n"
         "  /dev/ttyUSB0:9600,n,8,1   a serial printer with its MODE settings\n"
         "  tcp:HOST[:PORT]       a network printer (raw port, 9100 by default)\n"
         "  any other path        a capture file, appended to\n"
         "See platen(7) for every form. The terminal must show 80x25 cells.\n"
         "\n" +
         name + " --help shows this text, " + name + " --version the version.\n";
}

// An empty optional means the words asked for nothing the options code answers, so the tuner
// should run. The identity's last field is left empty for tuners.
std::optional<int> answer_options(const tuner::TunerProfile& profile, int argc, char** argv) {
  programs::ProgramOptions options =
      programs::read_program_options(programs::command_words(argc, argv));
  programs::ProgramIdentity identity{profile.program_name, profile.version, profile.date,
                                     profile.title, ""};
  return programs::answer_program_options(options, identity, usage_text(profile));
}

}  // namespace

int run_tuner_on_host(const tuner::TunerProfile& profile, int argc, char** argv) {
  if (std::optional<int> exit_code = answer_options(profile, argc, argv)) return *exit_code;
  platform::PosixHost host;
  // A tuner leaves the terminal exactly as it found it: no final screen.
  host.terminal().set_print_final_screen(false);
  std::string lpt1_error;
  // getenv gives null when LPT1 is unset, and that null is passed on as it is. An opening error is
  // collected in lpt1_error rather than reported here.
  auto printer = platform::make_posix_printer(&host.bios(), std::getenv("LPT1"), &lpt1_error,
                                              emulated_printer(profile.program_name));
  // When refuse_lpt1 returns a code, that code becomes the exit status and the tuner never starts.
  if (std::optional<int> exit_code = refuse_lpt1(*printer, lpt1_error)) return *exit_code;
  // This is registered after the refusal check, so a refused LPT1 gets no exit report.
  host.report_printer_at_exit(printer.get(), &platform::PosixPrinter::write_sent_line_after_signal);
  platform::Platform services = host.platform();
  // The host's services are copied and only their printer is swapped, pointing at the object that
  // `printer` owns for the rest of this function.
  services.printer = printer.get();
  tuner::run_tuner(services, profile);
}
