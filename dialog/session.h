// The dialog state of one text sender run, created by the sender at start
// and passed to every question, file name entry and directory look:
//
// - the console the dialogs write on and the platform they reach DOS and
//   the BIOS through;
// - the run's start time (`RunClock`), for the closing report of a
//   confirmed abort;
// - the printer time-out bytes saved at start (device::save_printer_timeouts)
//   that a confirmed abort writes back;
// - `remembered_file_name` and `remembered_mask`, the last typed file name
//   and directory mask, which the line editor's Up arrow offers again; both
//   start empty;
// - `ProgramRules`: what differs between the three senders.
//
// The dialogs keep nothing anywhere else.
#pragma once

#include <cstdint>

#include "device/console.h"
#include "device/short_text.h"
#include "dialog/run_clock.h"
#include "platform/platform.h"

namespace dialog {

// Foreground and background colour of a kind of text.
struct Colours {
  int foreground = 14;
  int background = 0;
};

// The text senders' normal colours, yellow on black, and the highlight,
// black on green.
inline constexpr Colours kNormalColours{14, 0};
inline constexpr Colours kHighlightColours{0, 2};

void set_colours(device::Console& console, Colours colours);

// What differs between the senders' dialogs.
struct ProgramRules {
  // The EDREADLN copy's prompt-too-long stop writes the saved time-out
  // bytes back: SENDWHL and SENDBUB do, SENDINK does not.
  bool editor_stop_restores_timeouts = true;
};

struct Session {
  device::Console* console = nullptr;
  platform::Platform host;
  RunClock run_clock;
  uint32_t saved_timeouts = 0;
  bool timeouts_saved = false;  // false: nothing to write back
  ShortText remembered_file_name;
  ShortText remembered_mask;
  ProgramRules rules;
};

// A session on `console` (and the platform it runs on) started now.
Session start_session(device::Console& console, ProgramRules rules = {});

// Writes the saved time-out bytes back, when some were saved.
void restore_saved_timeouts(const Session& session);

// Ends the program with exit code 0.
[[noreturn]] void end_program(const Session& session);

}  // namespace dialog
