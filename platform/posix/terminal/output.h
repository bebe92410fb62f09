// The bytes of a draw on their way to the terminal, sent without ever
// blocking: what the terminal cannot take now stays here, in order, for
// the next try. One write() per try, so a draw that fits goes out in one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class TerminalOutput {
 public:
  // Queues `bytes` after what is still unsent.
  void append(std::string_view bytes) { unsent_.append(bytes); }
  // Takes everything written to `fd` (a memory file) since the last call,
  // appends it and empties the file.
  void take_from(int fd);
  // One write() of what is unsent to `fd`; the rest stays. True when
  // nothing is left. A terminal that is gone (an error other than a full
  // terminal or a signal) drops the rest: nobody can see it.
  bool send(int fd);
  // Sends everything, waiting while the terminal is full.
  void send_all(int fd);
  // Waits up to `deadline_ns` (CLOCK_MONOTONIC) for the terminal to take
  // more, and sends it. True when nothing is left.
  bool send_until(int fd, int64_t deadline_ns);

  bool empty() const { return sent_ == unsent_.size(); }
  size_t unsent() const { return unsent_.size() - sent_; }
  // write() calls that reached the terminal (for the benchmarks).
  int64_t writes() const { return writes_; }

 private:
  void compact();

  std::string unsent_;
  size_t sent_ = 0;  // of unsent_, already written
  int64_t writes_ = 0;
};

}  // namespace platform
