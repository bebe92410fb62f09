// The life of a mode tuner: start-up, the main loop over the menu bar, the
// screen buffers and the quick exit. Every end of a tuner has exit code 0
// and puts the printer time-out bytes back.
#pragma once

#include <cstddef>
#include <limits>

#include "platform/platform.h"
#include "tuner/profile.h"
#include "tuner/session.h"

namespace tuner {

// Five buffers of 4002 bytes plus 8192 bytes of working room: a free block
// of this size or less stops the start with "OUT OF MEMORY".
inline constexpr std::size_t kScreenBufferNeed = 5 * kScreenSaveBytes + 8192;

struct TunerOptions {
  // The largest free heap block the start-up check sees (tests lower it).
  std::size_t heap_free_bytes = std::numeric_limits<std::size_t>::max();
};

// Runs the tuner described by `profile` on `host` until Alt-X or "Quit";
// ends through the platform's halt, never returns.
[[noreturn]] void run_tuner(const platform::Platform& host, const TunerProfile& profile,
                            const TunerOptions& options = {});

// The start-up steps after the console exists: printer opened, time-outs
// saved and set to 3, buffers reserved, first screen drawn, bar shown.
void start_tuner(TunerSession& session);
// Forever: the bar (or the pull-down `auto_open` asks for), then the
// dispatch of the chosen bar text.
[[noreturn]] void run_main_loop(TunerSession& session);

// Reserves the five ScreenSave buffers, 1 to 5; when the heap is too small,
// clears the screen, beeps, writes "OUT OF MEMORY", restores the time-outs
// and ends with exit code 0.
void reserve_screen_buffers(TunerSession& session);
// Frees the buffers, 5 to 1.
void release_screen_buffers(TunerSession& session);

// Clears the screen, puts back the screen and cursor the program found,
// frees the buffers, shows the cursor, restores the time-outs, exit code 0.
[[noreturn]] void quick_exit(TunerSession& session);

}  // namespace tuner
