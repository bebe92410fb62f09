// The text senders' printer fault dialog and the Ctrl-Y check of the print
// loop. All output goes to the console at the cursor (checked screen
// writes); the colours are the senders' pairs (colours.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "device/console.h"

namespace sender {

// The heading of the status report, per program.
inline constexpr std::string_view kHeadingCommunicating =
    "Error in communicating, program module printer_virhe";  // SENDWHL
inline constexpr std::string_view kHeadingPrinting =
    "Error during printing, program module printer_virhe";  // SENDINK, SENDBUB

// The fault dialog: reads the status (after the 1000 ms pause of
// `printer_status`), shows `origin` highlighted and the decoded status under
// `heading`, then asks "PRESS <-' TO RETRY, ESC TO ABORT " and reads keys
// until Enter or ESC. True when the user chose ESC (abandon); false for
// Enter (retry). Typed-ahead keys are discarded before the question.
bool printer_virhe(device::Console& console, std::string_view heading, std::string_view origin);

// Discards typed-ahead keys, writes "PRESS <" 196 196 217 " TO RETRY, ESC
// TO ABORT " (no line end) in the current colours and reads keys until
// Enter or ESC; every other key (both halves of an extended key) is
// ignored. True for ESC. The callers decide about the line end.
bool ask_enter_or_escape(device::Console& console);

// Three highlighted lines with a bell: `heading`, "Printer is not ready,
// Error number N" and "Error decoding: " with the words of each set bit.
// `number` is a status byte or, from the profiles' initialisation, a write
// fault number (decoded the same way).
void show_printer_status(device::Console& console, std::string_view heading, uint8_t number);

// Between file lines: consumes one waiting key, if any. True (with a bell
// and "CONTROLLED USER ABORT: CTRL Y PRESSED") when it was Ctrl-Y (25);
// any other key, including both halves of an extended key, is dropped.
bool check_user_abort(device::Console& console);

}  // namespace sender
