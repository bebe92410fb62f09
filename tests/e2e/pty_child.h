// Runs a piece of a benchmark in a child whose controlling terminal is a
// fresh 80x25 pseudo-terminal (TERM=xterm-256color), as a program in a
// real terminal runs, and hands back the plain-data result it reports.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <type_traits>

namespace e2e {

// Everything the child draws is read and dropped, so it never waits for a
// full terminal. A value-initialised Result when the child gave none (it
// died, or went 60 s without drawing or reporting).
template <typename Result>
Result run_in_pty_child(const std::function<Result()>& work) {
  static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe as bytes");
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1, slave = -1, report[2] = {-1, -1};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  if (pipe(report) != 0) {
    close(master);
    close(slave);
    return {};
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    close(report[0]);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    if (slave > 1) close(slave);
    setenv("TERM", "xterm-256color", 1);
    Result result = work();
    ssize_t written = write(report[1], &result, sizeof result);
    _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
  }
  close(slave);
  close(report[1]);
  Result result{};
  size_t received = 0;
  char drain[65536];
  bool reporting = pid > 0, drawing = true;
  while (reporting) {
    pollfd fds[2] = {{drawing ? master : -1, POLLIN, 0}, {report[0], POLLIN, 0}};
    if (poll(fds, 2, 60'000) <= 0) {
      kill(pid, SIGKILL);  // stuck: no result
      break;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ssize_t n = read(master, drain, sizeof drain);
      // EIO: the child's side is closed; only the report is left to read.
      if (n < 0 && errno == EIO) drawing = false;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      ssize_t n =
          read(report[0], reinterpret_cast<char*>(&result) + received, sizeof result - received);
      if (n <= 0)
        reporting = false;  // the child has ended
      else
        received += static_cast<size_t>(n);
    }
  }
  if (pid > 0) waitpid(pid, nullptr, 0);
  close(master);
  close(report[0]);
  return received == sizeof result ? result : Result{};
}

}  // namespace e2e
