#include "lpt1/backend.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

void sleep_ms(int ms) {
  timespec pause{0, static_cast<long>(ms) * 1'000'000L};
  nanosleep(&pause, nullptr);
}

}  // namespace

int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

bool set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void FdBackend::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FdBackend::ensure_open() {
  if (fd_ >= 0) return true;
  last_error_.clear();
  fd_ = open_fd();
  if (fd_ < 0) {
    open_errno_ = errno;
    if (last_error_.empty()) last_error_ = std::strerror(open_errno_);
    return false;
  }
  open_errno_ = 0;
  after_open();
  if (raw_ && isatty(fd_)) apply_raw(fd_);
  return true;
}

void FdBackend::set_raw() {
  raw_ = true;
  if (fd_ >= 0 && isatty(fd_)) apply_raw(fd_);
}

std::string FdBackend::error_words(int err) const { return std::strerror(err); }

int FdBackend::fail(int err) {
  last_error_ = error_words(err);
  int result = result_of(err);
  on_fault(err);
  close_fd();
  return result;
}

uint8_t FdBackend::status() {
  if (!ensure_open()) return kStatusOffline;
  return open_status();
}

uint8_t FdBackend::open_status() {
  pollfd p{fd_, POLLOUT, 0};
  if (poll(&p, 1, 0) < 0) return kStatusReady;
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
    // The reader went away: look again, as a fresh open would.
    close_fd();
    return ensure_open() ? kStatusReady : kStatusOffline;
  }
  return (p.revents & POLLOUT) ? kStatusReady : kStatusBusy;
}

int FdBackend::write_byte(uint8_t byte) {
  // The device is gone (ENOENT, ENXIO, ENODEV) or cannot be reached (a
  // refused connection, no permission): the same numbers as a failed write.
  if (!ensure_open()) return open_result();
  // The clock is read only when the device makes us wait, so the common
  // case costs one system call per byte.
  int64_t deadline_ms = -1;
  bool said_writable = false;
  for (;;) {
    ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) {
      last_error_.clear();
      return kPrinterOk;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return fail(n == 0 ? EIO : errno);
    if (deadline_ms < 0) {
      // The device is behind: the user sees the screen as it is while
      // waiting, not as it was before the last row.
      on_would_block();
      host().show_pending();
      deadline_ms = monotonic_ms() + int64_t{host().wait_seconds()} * 1000;
    }
    int64_t left_ms = deadline_ms - monotonic_ms();
    if (left_ms <= 0) {
      // The byte was not taken; keep the descriptor, the printer may
      // catch up before the user answers the fault dialog.
      last_error_ = "time-out";
      return kPrinterWriteFault;
    }
    // Drivers without poll support (the parallel lp driver) always answer
    // "writable"; pause then instead of spinning.
    if (said_writable) sleep_ms(static_cast<int>(std::min<int64_t>(left_ms, 10)));
    pollfd p{fd_, POLLOUT, 0};
    int ready = poll(&p, 1, static_cast<int>(left_ms));
    said_writable = ready == 1 && (p.revents & POLLOUT);
  }
}

}  // namespace platform
