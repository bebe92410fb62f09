// The senders' speed goals in a pseudo-terminal (benchmarks; not run by
// ctest).
//
// BM_SendinkTenMegabytes: the real SENDINK, a 10 MB text file at delay 0 to
// a capture file, with the screen echo, next to a bare loop of one write()
// per byte to the same file. Counters: the sender's characters per second
// over the bare loop's (goal: at least 0.5); the sender's write() calls per
// character sent (goal: 1, plus the few terminal writes); milliseconds of
// run per terminal write, an upper bound of the echo's refresh rate.
//
// BM_EchoRefreshRate: the echo's refresh cap itself. Bulk rows go through
// device::Console to a real PosixTerminal on a pseudo-terminal (in a child
// process, its master side drained so no write blocks), once drawn lazily
// as the senders do and once with a refresh after every row, in the same
// run. Counters: rows per second of each; the lazy run's draws per second,
// mean and shortest milliseconds between draws (goal: about 16 or more);
// lazy rows per second over per-row rows per second (goal: 10 or more).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "device/console.h"
#include "platform/terminal_posix.h"
#include "tests/e2e/pty_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

// write() calls of a running process so far.
long long write_calls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

std::string cursor_row(const e2e::PtyProgram& p) { return p.row_text(p.cursor_row()); }

void BM_SendinkTenMegabytes(benchmark::State& state) {
  std::string bin = e2e::program_path("SENDINK");
  if (!std::filesystem::exists(bin)) {
    state.SkipWithError("SENDINK not built");
    return;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "sendbench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return;
  std::string text_path = dir + "/big.txt", capture = dir + "/capture.prn";
  std::string line(131, 'x');
  long long lines = 10'000'000 / 132;
  {
    std::ofstream out(text_path, std::ios::binary);
    for (long long i = 0; i < lines; ++i) out << line << '\n';
  }
  long long printed_chars = lines * 133;  // each row ended by 13 10
  double sender_rate = 0, bare_rate = 0, writes_per_char = 0, ms_per_terminal_write = 0;
  for (auto _ : state) {
    e2e::Launch launch;
    launch.arguments = {text_path};
    launch.environment = {"LPT1=" + capture};
    e2e::PtyProgram p(bin, launch);
    for (auto [question, reply] : {std::pair{"TO PRINTER", "\r"},
                                   {"CHOOSE", "\r"},
                                   {"USE DEFAULT", "\r"},
                                   {"LEFT MARGIN", "\r"},
                                   {"MAXIMUM WIDTH", "132\r"},
                                   {"DELAY BETWEEN", "\r"}}) {
      if (!p.wait_for_text(question)) return state.SkipWithError("no question");
      p.send(reply);
    }
    long long writes_before = -1;
    Clock::time_point start{};
    // Every batch: 9999 rows, confirmed; until the last question.
    for (;;) {
      if (!p.wait_until([&] {
            std::string row = cursor_row(p);
            return row.rfind("MAXIMUM NUMBER OF ROWS", 0) == 0 || row.rfind("MORE THAN", 0) == 0 ||
                   row.rfind("AGAIN", 0) == 0;
          }))
        return state.SkipWithError("stuck");
      std::string row = cursor_row(p);
      if (row.rfind("AGAIN", 0) == 0) break;
      if (writes_before < 0) {
        writes_before = write_calls(p.pid());
        start = Clock::now();
      }
      p.send(row.rfind("MORE THAN", 0) == 0 ? "\r" : "9999\r");
      p.wait_until([&] { return cursor_row(p) != row; }, std::chrono::milliseconds{2000});
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    long long writes = write_calls(p.pid()) - writes_before;
    p.send("n\r");
    p.wait_exit();
    sender_rate = static_cast<double>(printed_chars) / seconds;
    writes_per_char = static_cast<double>(writes) / static_cast<double>(printed_chars);
    long long terminal_writes = writes - printed_chars;
    ms_per_terminal_write = terminal_writes > 0
                                ? seconds * 1000.0 / static_cast<double>(terminal_writes)
                                : seconds * 1000.0;

    // The bare loop: one write() per byte to the same file.
    int fd = open(capture.c_str(), O_WRONLY | O_APPEND);
    auto bare_start = Clock::now();
    for (long long i = 0; i < printed_chars; ++i)
      if (write(fd, "x", 1) != 1) return state.SkipWithError("write failed");
    bare_rate = static_cast<double>(printed_chars) /
                std::chrono::duration<double>(Clock::now() - bare_start).count();
    close(fd);
  }
  state.counters["sender_chars_per_s"] = sender_rate;
  state.counters["bare_chars_per_s"] = bare_rate;
  state.counters["sender_over_bare"] = sender_rate / bare_rate;
  state.counters["writes_per_char"] = writes_per_char;
  state.counters["ms_per_terminal_write"] = ms_per_terminal_write;
  std::filesystem::remove_all(dir);
}

// What one echo run measured, sent from the child to the benchmark.
struct EchoResult {
  bool ok = false;
  double seconds = 0;  // the rows' wall time
  int64_t rows = 0;
  int64_t draws = 0;      // draws during the rows
  double min_gap_ms = 0;  // shortest time between two draws, seen at row ends
};

enum class Refresh { kLazy, kEveryRow };

// The child's side: takes the pseudo-terminal on standard input and output,
// writes `rows` rows of 79 characters through the console (scrolling from
// the first screenful on, as the senders' echo does) and counts the draws.
EchoResult echo_rows(int64_t rows, Refresh refresh) {
  EchoResult result;
  platform::PosixTerminal terminal;
  if (!terminal.start()) return result;
  platform::Platform host;
  host.terminal = &terminal;
  device::Console console(host);
  console.set_text_mode(3);
  terminal.flush();
  // Every row differs from its neighbours, so every draw has cells to send.
  std::string pattern;
  for (int i = 0; i < 200; ++i) pattern += static_cast<char>('A' + i % 26);
  std::string_view text = pattern;

  int64_t draws_before = terminal.draws(), last_draws = draws_before;
  Clock::time_point start = Clock::now(), last_draw{};
  double min_gap_ms = std::numeric_limits<double>::infinity();
  for (int64_t row = 0; row < rows; ++row) {
    console.write_line(text.substr(static_cast<size_t>(row % 101), 79));
    if (refresh == Refresh::kEveryRow) terminal.flush();
    if (terminal.draws() == last_draws) continue;
    // A draw happened within this row.
    Clock::time_point now = Clock::now();
    if (last_draws != draws_before)
      min_gap_ms =
          std::min(min_gap_ms, std::chrono::duration<double, std::milli>(now - last_draw).count());
    last_draw = now;
    last_draws = terminal.draws();
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.rows = rows;
  result.draws = terminal.draws() - draws_before;
  result.min_gap_ms = min_gap_ms;
  result.ok = true;
  terminal.restore();
  return result;
}

// Runs `echo_rows` in a child whose controlling terminal is a fresh 80x25
// pseudo-terminal, reading everything it draws until it ends.
EchoResult run_echo(int64_t rows, Refresh refresh) {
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
    EchoResult result = echo_rows(rows, refresh);
    ssize_t written = write(report[1], &result, sizeof result);
    _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
  }
  close(slave);
  close(report[1]);
  EchoResult result;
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
  if (received != sizeof result) return {};
  return result;
}

void BM_EchoRefreshRate(benchmark::State& state) {
  int64_t lazy_rows = state.range(0), per_row_rows = state.range(1);
  EchoResult lazy, every_row;
  for (auto _ : state) {
    lazy = run_echo(lazy_rows, Refresh::kLazy);
    every_row = run_echo(per_row_rows, Refresh::kEveryRow);
    if (!lazy.ok || !every_row.ok) return state.SkipWithError("no pseudo-terminal to draw on");
  }
  double lazy_rate = static_cast<double>(lazy.rows) / lazy.seconds;
  double per_row_rate = static_cast<double>(every_row.rows) / every_row.seconds;
  state.counters["lazy_rows_per_s"] = lazy_rate;
  state.counters["lazy_draws"] = static_cast<double>(lazy.draws);
  state.counters["lazy_draws_per_s"] = static_cast<double>(lazy.draws) / lazy.seconds;
  state.counters["lazy_mean_ms_between_draws"] =
      lazy.seconds * 1000.0 / static_cast<double>(std::max<int64_t>(1, lazy.draws));
  state.counters["lazy_min_ms_between_draws"] = lazy.min_gap_ms;
  state.counters["per_row_rows_per_s"] = per_row_rate;
  state.counters["per_row_draws_per_row"] =
      static_cast<double>(every_row.draws) / static_cast<double>(every_row.rows);
  state.counters["lazy_over_per_row"] = lazy_rate / per_row_rate;
}

}  // namespace

BENCHMARK(BM_SendinkTenMegabytes)->Iterations(1)->Unit(benchmark::kMillisecond);
// Lazy rows, then rows refreshed one by one: each run lasts about a second.
BENCHMARK(BM_EchoRefreshRate)
    ->Args({500'000, 10'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
