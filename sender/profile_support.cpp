#include "sender/profile_support.h"

#include "device/printer_port.h"
#include "sender/printer_fault.h"

namespace sender {

void end_after_setup_failure(const dialog::Session& session) {
  dialog::restore_saved_timeouts(session);
  dialog::end_program(session);
}

void send_until_taken(dialog::Session& session, uint8_t byte, std::string_view heading,
                      std::string_view origin) {
  while (device::write_printer(session.host, byte) != 0)
    if (printer_virhe(*session.console, heading, origin)) end_after_setup_failure(session);
}

void send_block_until_taken(dialog::Session& session, std::string_view block,
                            std::string_view heading, std::string_view origin,
                            void (*before)(dialog::Session&, int), int before_argument) {
  for (;;) {
    if (before) before(session, before_argument);
    if (device::write_printer(session.host, block) == 0) return;
    if (printer_virhe(*session.console, heading, origin)) end_after_setup_failure(session);
  }
}

bool ask_retry_or_abort(dialog::Session& session) {
  if (ask_enter_or_escape(*session.console)) return true;
  session.console->write_line();
  return false;
}

}  // namespace sender
