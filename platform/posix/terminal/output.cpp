/*
 * Implements TerminalOutput as one string of queued bytes plus an offset `sent_` marking how much
 * of it is already written. `send` makes at most one write and advances the offset. `send_all` and
 * `send_until` repeat it, waiting with poll or ppoll while the descriptor is full. `compact` then
 * erases the written prefix so the string does not grow. `take_from` drains a memory file into the
 * queue.
 */
#include "platform/posix/terminal/output.h"

#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void TerminalOutput::take_from(int fd) {
  struct stat file {};
  // The file's size is everything written since its last truncation; an empty or unreadable file
  // leaves the queue as it was.
  if (fstat(fd, &file) != 0 || file.st_size <= 0) return;
  size_t size = static_cast<size_t>(file.st_size);
  compact();
  size_t at = unsent_.size();
  unsent_.resize(at + size);
  // Reads from offset 0 whatever the file position is; a failed read counts as zero bytes and the
  // resize trims the room made for it.
  ssize_t n = pread(fd, unsent_.data() + at, size, 0);
  unsent_.resize(at + static_cast<size_t>(n > 0 ? n : 0));
  if (ftruncate(fd, 0) != 0) return;
}

bool TerminalOutput::send(int fd) {
  while (!empty()) {
    ssize_t n = ::write(fd, unsent_.data() + sent_, unsent_.size() - sent_);
    if (n > 0) {
      ++writes_;
      sent_ += static_cast<size_t>(n);
      // Stops after the first successful write even if it was partial, so each call makes at most
      // one write.
      break;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    // A zero write or any other error marks everything sent, so the loop ends and true is
    // returned.
    sent_ = unsent_.size();  // the terminal is gone
  }
  if (empty()) compact();
  return empty();
}

void TerminalOutput::send_all(int fd) {
  while (!send(fd)) {
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) break;
  }
  compact();
}

bool TerminalOutput::send_until(int fd, int64_t deadline_ns) {
  while (!send(fd)) {
    int64_t left_ns = deadline_ns - monotonic_ns();
    if (left_ns <= 0) return false;
    // Splits the remaining time for ppoll, for example 2'500'000 ns becomes 0 s and 2'500'000 ns.
    timespec wait{static_cast<time_t>(left_ns / 1'000'000'000),
                  static_cast<long>(left_ns % 1'000'000'000)};
    pollfd ready{fd, POLLOUT, 0};
    if (ppoll(&ready, 1, &wait, nullptr) < 0 && errno != EINTR) return false;
  }
  return true;
}

void TerminalOutput::compact() {
  unsent_.erase(0, sent_);
  sent_ = 0;
}

}  // namespace platform
