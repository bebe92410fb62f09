/*
 * Shared set-up steps of the printer profiles: retrying sends, the line-spacing menu, the
 * ready-and-reset test and the advice-then-initialise loop. send_until_taken is
 * send_block_until_taken with no `before` hook. Both loop until a write returns 0 or printer_virhe
 * reports giving up, which leads to end_after_setup_failure and does not return. So when one of
 * them returns, the whole block was taken. ask_line_spacing relies on send_until_taken for its
 * ESC, and advise_and_initialise relies on ask_retry_or_abort between attempts.
 */
#include "sender/profile_support.h"

#include "device/printer_port.h"
#include "dialog/prompts.h"
#include "sender/printer_fault.h"

namespace sender {

// The saved time-out bytes must go back before end_program, because nothing after that call runs.
void end_after_setup_failure(const dialog::Session& session) {
  dialog::restore_saved_timeouts(session);
  dialog::end_program(session);
}

void send_until_taken(dialog::Session& session, std::string_view bytes, std::string_view heading,
                      std::string_view origin) {
  send_block_until_taken(session, bytes, heading, origin, nullptr, 0);
}

void send_block_until_taken(dialog::Session& session, std::string_view block,
                            std::string_view heading, std::string_view origin,
                            void (*before)(dialog::Session&, int), int before_argument) {
  // Each pass calls `before` again, so the block is always resent after a fresh font command. The
  // loop leaves only through the return when write_printer reports 0.
  for (;;) {
    if (before) before(session, before_argument);
    if (device::write_printer(session.host, block) == 0) return;
    if (printer_virhe(*session.console, heading, origin)) end_after_setup_failure(session);
  }
}

void ask_line_spacing(dialog::Session& session, std::span<const LineSpacing> table,
                      std::string_view question, std::string_view heading, std::string_view origin,
                      char& use_default_spacing, int& spacing) {
  // Storing the answer back as 'Y' or 'N' makes it the default of the same question in the next
  // cycle.
  bool use_default = dialog::ask_yes_no(session, "USE DEFAULT LINE SPACING", use_default_spacing);
  use_default_spacing = use_default ? 'Y' : 'N';
  if (use_default) return;
  // On an unknown value the bell sounds and the question repeats with the old `spacing` as its
  // default. `spacing` changes only once ESC and the row's rest have been sent.
  for (;;) {
    int16_t value = dialog::ask_number(session, question, static_cast<int16_t>(spacing));
    for (const LineSpacing& row : table) {
      if (row.value != value) continue;
      send_until_taken(session, "\x1B", heading, origin);
      device::write_printer_checked(session.host, row.rest);
      spacing = row.value;
      return;
    }
    session.console->beep();
  }
}

bool reset_when_ready(dialog::Session& session, std::string_view not_ready_heading,
                      std::string_view io_heading) {
  device::PrinterStatus status = device::printer_status(session.host);
  if (device::printer_not_ready(status)) {
    show_printer_status(*session.console, not_ready_heading, status);
    return true;
  }
  // Reached only when the status shows the printer ready. A nonzero result is the fault number
  // that is shown.
  int result = device::write_printer(session.host, "\x1B@");
  if (result != 0) {
    show_printer_status(*session.console, io_heading, static_cast<uint8_t>(result));
    return true;
  }
  return false;
}

bool advise_and_initialise(dialog::Session& session, std::span<const std::string_view> advice,
                           bool (*alustus)(dialog::Session&)) {
  for (;;) {
    for (std::string_view line : advice) session.console->write_line(line);
    // A false return from `alustus` means success, so the preparation is not aborted. Only ESC in
    // ask_retry_or_abort gives true.
    if (!alustus(session)) return false;
    if (ask_retry_or_abort(session)) return true;
  }
}

bool ask_retry_or_abort(dialog::Session& session) {
  if (ask_enter_or_escape(*session.console)) return true;
  // After Enter the prompt line is ended here; after ESC it is left open.
  session.console->write_line();
  return false;
}

}  // namespace sender
