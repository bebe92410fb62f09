// What happens after a pull-down item is chosen: the printer-ready check,
// the sending of one command, the two notice windows and the number
// commands. A command is a ShortText of printer bytes written as it is.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tuner/profile.h"
#include "tuner/session.h"

namespace tuner {

// The whole life of pull-down m: shown afresh before every choice; after
// each choice a 1000 ms status check (not ready: the not-ready window, the
// item is not performed), then the action whose item text equals the
// chosen item's. Ends on Esc, Left/Right (then the bar is redrawn with its
// new highlight) or a choice without an action; the screen under the
// pull-down is put back exactly.
void run_command_menu(TunerSession& session, int m, std::span<const ItemAction> actions);

// Performs one action (the printer check has passed).
void perform_action(TunerSession& session, const ItemAction& action);

// Writes `command` to the printer; a fault shows the not-ready window,
// success shows "Printer set". A command is never sent twice.
void send_command(TunerSession& session, std::string_view command);

// Reads numbers in the number-entry window until one lies in low..high
// (beep after each other one) or the entry is cancelled; then sends
// build(value). Cancelled: nothing is sent and nothing is shown. The screen
// under the entry window is put back.
void number_command(TunerSession& session, int32_t low, int32_t high, NumberRule build);

// "Printer set", blue and blinking in a grey box, for 2000 ms.
void show_printer_set(TunerSession& session);
// The red "Error: Printer not ready" window; waits for F5, ignoring every
// other key.
void show_not_ready(TunerSession& session);

}  // namespace tuner
