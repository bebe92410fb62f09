// What the three printer profiles do alike: the set-up writes that the user
// may retry or give up (which ends the program), the retry question of the
// preparation, and the printed sample blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dialog/session.h"

namespace sender {

// Writes the time-out bytes saved at start back and ends the program with
// exit code 0, without the closing report: the exit of a set-up failure
// that the user gave up on.
[[noreturn]] void end_after_setup_failure(const dialog::Session& session);

// Sends `bytes` (tested, stopping at the first byte not taken) until all
// were taken in one go: the fault dialog with `heading` and `origin`
// after a refused byte; Enter sends `bytes` again from the first, ESC ends
// the program (end_after_setup_failure).
void send_until_taken(dialog::Session& session, std::string_view bytes, std::string_view heading,
                      std::string_view origin);

// Sends `block` (tested, stopping at the first byte not taken) until the
// whole block was taken; a failed block goes through the fault dialog:
// Enter calls `before` and sends the block again, ESC ends the program.
// `before` (may be null) runs before every attempt; it sets the font.
void send_block_until_taken(dialog::Session& session, std::string_view block,
                            std::string_view heading, std::string_view origin,
                            void (*before)(dialog::Session&, int), int before_argument);

// A value of the "SPACING" question, in per cent of 1/6 inch, and what
// follows the ESC of its command.
struct LineSpacing {
  int value = 100;
  std::string_view rest = "";
};

// The line spacing menu of the parallel printers: "USE DEFAULT LINE
// SPACING" with `use_default_spacing` as default, the answer stored back as
// 'Y' or 'N'; on yes nothing is sent. On no, `question` (default `spacing`)
// until a value of `table` is given (any other value: a bell alone), then
// ESC (send_until_taken with `heading` and `origin`) and the rest
// of the row (checked); the value is stored in `spacing`.
void ask_line_spacing(dialog::Session& session, std::span<const LineSpacing> table,
                      std::string_view question, std::string_view heading, std::string_view origin,
                      char& use_default_spacing, int& spacing);

// The readiness test and reset of the parallel printers: the status (after
// 1000 ms); not ready: the status under `not_ready_heading`, nothing sent.
// Otherwise ESC "@" (tested); not taken: the fault number under
// `io_heading`. True (error) in both cases; nothing is asked.
bool reset_when_ready(dialog::Session& session, std::string_view not_ready_heading,
                      std::string_view io_heading);

// The start of the parallel printers' preparation: `advice`, a line each,
// then `alustus`; while that reports an error, ask_retry_or_abort: Enter
// writes the advice again and tries once more, ESC gives up (true).
bool advise_and_initialise(dialog::Session& session, std::span<const std::string_view> advice,
                           bool (*alustus)(dialog::Session&));

// Discards typed-ahead keys, writes "PRESS <" 196 196 217 " TO RETRY, ESC
// TO ABORT " (no line end) and reads keys until Enter or ESC; other keys
// (both halves of an extended key) are ignored. True for ESC; after Enter
// the line is ended.
bool ask_retry_or_abort(dialog::Session& session);

}  // namespace sender
