// The terminal's signals: a fatal one gives the terminal back (and prints
// the final screen where the program asks for it) before the program
// ends; SIGWINCH wakes a blocked key read so the grid is drawn anew.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/posix/terminal/takeover.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/shared/presenter.h"

namespace platform {
namespace terminal_parts {

Takeover g_takeover;
void (*volatile g_after_signal)() = nullptr;
void (*volatile g_fatal_signal_hook)(int) = nullptr;

namespace {

char g_final_screen[kFinalScreenBytes];

// SIGABRT too: an uncaught exception or a failed check must not leave the
// user's terminal raw on the alternate screen.
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};
struct sigaction g_previous[std::size(kFatalSignals)];
struct sigaction g_previous_winch;

// Async-signal-safe: only write, tcsetattr and a formatter that allocates
// nothing. CAN first ends any sequence that drawing left half written.
void on_fatal_signal(int signal_number) {
  if (g_takeover.active) {
    g_takeover.active = 0;
    write_all(g_takeover.out_fd, "\x18", 1);
    write_all(g_takeover.out_fd, g_takeover.leave, g_takeover.leave_size);
    tcsetattr(g_takeover.in_fd, TCSADRAIN, &g_takeover.saved);
    if (g_takeover.print_final_screen && g_takeover.shown != nullptr)
      print_final_screen(*g_takeover.shown, g_takeover.out_fd);
    if (g_after_signal != nullptr) g_after_signal();
  }
  if (g_fatal_signal_hook != nullptr) g_fatal_signal_hook(signal_number);
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered when the handler returns
}

void on_resize(int) {
  int saved_errno = errno;
  g_takeover.resized = 1;
  if (g_takeover.wake[1] >= 0) {
    ssize_t ignored = ::write(g_takeover.wake[1], "w", 1);
    (void)ignored;
  }
  errno = saved_errno;
}

}  // namespace

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kFatalSignals) sigaddset(&action.sa_mask, signal_number);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &action, &g_previous[i]);
  struct sigaction resize {};
  resize.sa_handler = on_resize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &g_previous_winch);
}

void remove_handlers() {
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &g_previous[i], nullptr);
  sigaction(SIGWINCH, &g_previous_winch, nullptr);
}

void print_final_screen(const ScreenState& shown, int out_fd) {
  size_t size = format_final_screen(shown, g_final_screen, sizeof g_final_screen);
  write_all(out_fd, g_final_screen, size);
}

int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more to give back
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace terminal_parts

using namespace terminal_parts;

void PosixTerminal::set_after_signal(void (*action)()) { g_after_signal = action; }
void set_fatal_signal_hook(void (*hook)(int signal_number)) { g_fatal_signal_hook = hook; }

}  // namespace platform
