/*
 * Builds the Session for one run from a console, and holds the colour, time-out and exit steps
 * that the dialogs share.
 */
#include "dialog/session.h"

#include <cstdlib>

#include "device/printer_port.h"

namespace dialog {

void set_colours(device::Console& console, Colours colours) {
  console.set_foreground(colours.foreground);
  console.set_background(colours.background);
}

Session start_session(device::Console& console, ProgramRules rules) {
  Session session;
  session.console = &console;
  session.host = console.host();
  // The start time is read here, so the closing report's elapsed time counts from the moment the
  // session is created.
  session.run_clock = read_clock(*session.host.clock);
  session.rules = rules;
  return session;
}

void restore_saved_timeouts(const Session& session) {
  // Nothing is written while timeouts_saved keeps its false default.
  if (session.timeouts_saved)
    device::restore_printer_timeouts(session.host, session.saved_timeouts);
}

void end_program(const Session& session) {
  session.host.process->halt(0);
  std::abort();  // halt never comes back; this only tells the compiler so
}

}  // namespace dialog
