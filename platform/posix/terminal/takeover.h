// Internal to the terminal: what its files share. The state a signal
// handler needs to give the terminal back (filled while the terminal is
// taken; read only by the handlers and the give-back), the handlers'
// installation, and the timing of drawing and of the ESC key.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "platform/screen.h"

namespace platform::terminal_parts {

// Bulk output is drawn at most this often; keys and pauses draw at once.
constexpr int64_t kDrawInterval_ns = 16'000'000;
// The silence after ESC that makes it the ESC key rather than the start of
// a sequence: short, as a user feels ncurses' default second.
constexpr int64_t kEscapeWait_ns = 25'000'000;

// What a signal handler needs to give the terminal back. Filled while the
// terminal is taken; read only by the handlers and `give_back`.
struct Takeover {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t print_final_screen = 0;
  volatile sig_atomic_t resized = 0;
  int in_fd = 0;
  int out_fd = 1;
  termios saved{};
  termios drawing{};  // the keys raw, no echo, output without CR insertion
  char leave[256] = {};  // bytes that leave the alternate screen, cursor back
  size_t leave_size = 0;
  const ScreenState* shown = nullptr;
  int wake[2] = {-1, -1};  // SIGWINCH wakes a blocked key read through this pipe
};
extern Takeover g_takeover;
// Run after a fatal signal gave the terminal back, and on a hang-up.
extern void (*volatile g_after_signal)();
extern void (*volatile g_fatal_signal_hook)(int);

// The fatal signals and SIGWINCH handled while the terminal is taken.
void install_handlers();
void remove_handlers();
// The final screen onto the normal screen; async-signal-safe.
void print_final_screen(const ScreenState& shown, int out_fd);

int64_t monotonic_ns();
// All of `data`, as far as the terminal takes it; async-signal-safe.
void write_all(int fd, const char* data, size_t size);

}  // namespace platform::terminal_parts
