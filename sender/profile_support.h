// What the three printer profiles do alike: the set-up writes that the user
// may retry or give up (which ends the program), the retry question of the
// preparation, and the printed sample blocks.
#pragma once

#include <cstdint>
#include <string_view>

#include "dialog/session.h"

namespace sender {

// Writes the time-out bytes saved at start back and ends the program with
// exit code 0, without the closing report: the exit of a set-up failure
// that the user gave up on.
[[noreturn]] void end_after_setup_failure(const dialog::Session& session);

// Sends `byte` (tested). While it is not taken: the fault dialog with
// `heading` and `origin`; Enter tries again, ESC ends the program
// (end_after_setup_failure).
void send_until_taken(dialog::Session& session, uint8_t byte, std::string_view heading,
                      std::string_view origin);

// Sends `block` (tested, stopping at the first byte not taken) until the
// whole block was taken; a failed block goes through the fault dialog:
// Enter calls `before` and sends the block again, ESC ends the program.
// `before` (may be null) runs before every attempt; it sets the font.
void send_block_until_taken(dialog::Session& session, std::string_view block,
                            std::string_view heading, std::string_view origin,
                            void (*before)(dialog::Session&, int), int before_argument);

// Discards typed-ahead keys, writes "PRESS <" 196 196 217 " TO RETRY, ESC
// TO ABORT " (no line end) and reads keys until Enter or ESC; other keys
// (both halves of an extended key) are ignored. True for ESC; after Enter
// the line is ended.
bool ask_retry_or_abort(dialog::Session& session);

}  // namespace sender
