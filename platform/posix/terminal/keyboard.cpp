// The terminal's key reader: bytes from the terminal decoded into DOS key
// codes (platform/shared/keys.h), a lone ESC told from the start of a
// sequence by a short silence, typed-ahead keys dropped on request.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/posix/terminal/takeover.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/shared/keys.h"

namespace platform {

using namespace terminal_parts;

// Waits for keys; output still unsent (a draw after a resize) goes on
// being sent meanwhile.
void PosixTerminal::poll_input(int timeout_ms) {
  pollfd fds[3] = {{in_fd_, POLLIN, 0}, {g_takeover.wake[0], POLLIN, 0}, {-1, POLLOUT, 0}};
  if (tty_fd_ >= 0 && !output_.empty()) fds[2].fd = tty_fd_;
  if (fds[1].fd < 0) fds[1].events = 0;  // poll ignores negative descriptors
  int ready = poll(fds, 3, timeout_ms);
  if (ready > 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0 && send_pending() &&
      dirty_ && !suspended_)
    draw();
  if (g_takeover.resized) draw();
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read_input();
  settle_escape();
}

void PosixTerminal::read_input() {
  char bytes[256];
  ssize_t n = ::read(in_fd_, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) hang_up();
  std::vector<uint8_t> codes;
  decode_keys(decoder_, std::string_view(bytes, static_cast<size_t>(n)), false, codes);
  keys_.insert(keys_.end(), codes.begin(), codes.end());
  last_byte_ns_ = monotonic_ns();
}

void PosixTerminal::settle_escape() {
  if (!keys_pending(decoder_) || monotonic_ns() - last_byte_ns_ < kEscapeWait_ns) return;
  std::vector<uint8_t> codes;
  decode_keys(decoder_, {}, true, codes);
  keys_.insert(keys_.end(), codes.begin(), codes.end());
}

// The terminal is gone (end of input or an error reading it): end as a
// hang-up would.
void PosixTerminal::hang_up() {
  give_back();
  if (g_fatal_signal_hook != nullptr) g_fatal_signal_hook(SIGHUP);
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

bool PosixTerminal::key_waiting() {
  if (!ensure_started()) return false;
  // A program polling the keyboard must still see its latest output, but
  // a poll per character of bulk output must not draw per character.
  if (dirty_ && !suspended_ && monotonic_ns() - dirty_since_ns_ >= kDrawInterval_ns) draw();
  if (keys_.empty()) poll_input(0);
  return !keys_.empty();
}

void PosixTerminal::wait_for_key() {
  if (!ensure_started()) return;
  complete();
  while (keys_.empty()) {
    int timeout_ms = -1;
    if (keys_pending(decoder_)) {
      int64_t left_ns = last_byte_ns_ + kEscapeWait_ns - monotonic_ns();
      timeout_ms = static_cast<int>(std::max<int64_t>(1, (left_ns + 999'999) / 1'000'000));
    }
    poll_input(timeout_ms);
  }
}

uint8_t PosixTerminal::read_key() {
  wait_for_key();
  uint8_t code = keys_.front();
  keys_.pop_front();
  return code;
}

void PosixTerminal::flush_keyboard() {
  if (!started_) return;
  // Everything the terminal has sent by now, without waiting for more.
  for (int reads = 0; reads < 64; ++reads) {
    pollfd fd{in_fd_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) break;
    read_input();
  }
  // A sequence cut in the middle gets the short wait for its rest, so its
  // tail is not taken for keys of its own; what is left then, a lone ESC
  // typed ahead included, goes too.
  while (keys_pending(decoder_)) {
    int64_t left_ns = last_byte_ns_ + kEscapeWait_ns - monotonic_ns();
    if (left_ns <= 0) break;
    pollfd fd{in_fd_, POLLIN, 0};
    int timeout_ms = static_cast<int>((left_ns + 999'999) / 1'000'000);
    if (poll(&fd, 1, timeout_ms) <= 0 || (fd.revents & POLLIN) == 0) break;
    read_input();
  }
  std::vector<uint8_t> dropped;
  decode_keys(decoder_, {}, true, dropped);
  keys_.clear();
}

}  // namespace platform
