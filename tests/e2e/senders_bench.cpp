// The senders' speed goals in a pseudo-terminal (benchmarks; not run by
// ctest).
//
// BM_SendinkDelayZero: the real SENDINK at delay 0 to a capture file, with
// its echo on the pseudo-terminal, next to a bare loop of one write() per
// byte of the same bytes to the same file; five runs of each, alternating.
// Only the printing itself is timed: each batch of 9999 rows from its
// first byte in the capture to its last, leaving out the row-budget
// questions and the designed pause before the closing reset. Goal: the
// sender at least 0.85 of the bare loop (median of the runs' ratios).
// Counters also give the sender's write() calls per character sent
// (1, plus the few terminal writes) and milliseconds of printing per
// terminal write, an upper bound of the echo's refresh rate.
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/goal.h"
#include "device/console.h"
#include "platform/posix/terminal/terminal.h"
#include "tests/e2e/pty_child.h"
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

off_t file_size(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Pumps the program's output until the capture holds at least `bytes`;
// the moment it did, or none after `patience`.
std::optional<Clock::time_point> capture_reaches(e2e::PtyProgram& p, const std::string& capture,
                                                 off_t bytes, std::chrono::seconds patience) {
  Clock::time_point give_up = Clock::now() + patience;
  while (Clock::now() < give_up) {
    if (file_size(capture) >= bytes) return Clock::now();
    p.pump();
    // Often enough to time a batch within a millisecond, seldom enough to
    // leave the processor to the sender.
    ::usleep(1000);
  }
  return std::nullopt;
}

constexpr int kBatchRows = 9999;
constexpr int kBatches = 3;
constexpr long long kRowBytes = 134;  // 132 characters, 13 10

struct SenderRun {
  double seconds = -1;  // the batches' printing, questions left out
  double cpu_seconds = 0;
  long long writes = 0;
};

// Processor time a process has had so far, in seconds (from its
// scheduler statistics, exact to the nanosecond); -1 when unknown.
double cpu_seconds_of(pid_t pid) {
  std::ifstream stats("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  stats >> ns;
  return ns < 0 ? -1 : static_cast<double>(ns) / 1e9;
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One run of SENDINK over `text_path`, printing to `capture` (created
// afresh).
SenderRun run_sendink(const std::string& bin, const std::string& text_path,
                      const std::string& capture) {
  ::unlink(capture.c_str());
  SenderRun run;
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
    if (!p.wait_for_text(question)) return run;
    p.send(reply);
  }
  double seconds = 0, cpu_seconds = 0;
  long long writes = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    if (!p.wait_until([&] { return cursor_row(p).rfind("MAXIMUM NUMBER OF ROWS", 0) == 0; }))
      return run;
    p.send("9999\r");
    if (!p.wait_until([&] { return cursor_row(p).rfind("MORE THAN", 0) == 0; })) return run;
    off_t before = file_size(capture);
    long long writes_before = write_calls(p.pid());
    double cpu_before = cpu_seconds_of(p.pid());
    p.send("\r");
    auto first = capture_reaches(p, capture, before + 1, std::chrono::seconds{30});
    auto last = first ? capture_reaches(p, capture, before + kBatchRows * kRowBytes,
                                        std::chrono::seconds{60})
                      : std::nullopt;
    if (!last) return run;
    seconds += std::chrono::duration<double>(*last - *first).count();
    writes += write_calls(p.pid()) - writes_before;
    cpu_seconds += cpu_seconds_of(p.pid()) - cpu_before;
  }
  if (!p.wait_for_text("AGAIN")) return run;
  p.send("n\r");
  p.wait_exit();
  run.seconds = seconds;
  run.cpu_seconds = cpu_seconds;
  run.writes = writes;
  return run;
}

// Seconds of the same bytes, one write() each, to the same file opened as
// the printer port opens a capture.
double bare_loop(const std::string& capture, long long rows, double& cpu_seconds) {
  ::unlink(capture.c_str());
  int fd = ::open(capture.c_str(),
                  O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_APPEND | O_CREAT, 0666);
  if (fd < 0) return -1;
  std::string row(132, 'x');
  row += "\r\n";
  Clock::time_point start = Clock::now();
  double cpu_start = thread_cpu_seconds();
  for (long long i = 0; i < rows; ++i)
    for (char c : row)
      if (::write(fd, &c, 1) != 1) return -1;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  cpu_seconds = thread_cpu_seconds() - cpu_start;
  ::close(fd);
  return seconds;
}

void BM_SendinkDelayZero(benchmark::State& state) {
  std::string bin = e2e::program_path("SENDINK");
  if (!std::filesystem::exists(bin)) {
    state.SkipWithError("SENDINK not built");
    return;
  }
  // An 8.3 name, so its DOS name does not depend on the other names in
  // the temporary directory.
  std::string dir = (std::filesystem::temp_directory_path() / "bXXXXXX").string();
  if (!mkdtemp(dir.data())) return;
  std::string text_path = dir + "/big.txt", capture = dir + "/capture.prn";
  constexpr long long kRows = kBatchRows * kBatches;
  {
    std::ofstream out(text_path, std::ios::binary);
    std::string line(132, 'x');
    for (long long i = 0; i < kRows; ++i) out << line << '\n';
  }
  constexpr long long kChars = kRows * kRowBytes;
  constexpr int kRepetitions = 5;
  std::vector<double> sender_rates, bare_rates, ratios, cpu_ratios, writes_per_char,
      ms_per_terminal_write;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      SenderRun run = run_sendink(bin, text_path, capture);
      if (run.seconds <= 0) return state.SkipWithError("the sender's run went wrong");
      double bare_cpu = 0;
      double bare = bare_loop(capture, kRows, bare_cpu);
      if (bare <= 0) return state.SkipWithError("write failed");
      sender_rates.push_back(static_cast<double>(kChars) / run.seconds);
      bare_rates.push_back(static_cast<double>(kChars) / bare);
      ratios.push_back(bare / run.seconds);
      cpu_ratios.push_back(run.cpu_seconds / bare_cpu);
      writes_per_char.push_back(static_cast<double>(run.writes) / static_cast<double>(kChars));
      long long terminal_writes = run.writes - kChars;
      ms_per_terminal_write.push_back(run.seconds * 1000.0 /
                                      static_cast<double>(std::max(1LL, terminal_writes)));
    }
  }
  bench::Spread sender = bench::spread_of(sender_rates), bare = bench::spread_of(bare_rates);
  bench::Spread ratio = bench::spread_of(ratios);
  state.counters["sender_chars_per_s"] = sender.median;
  state.counters["bare_chars_per_s"] = bare.median;
  state.counters["sender_over_bare"] = ratio.median;
  state.counters["writes_per_char"] = bench::spread_of(writes_per_char).median;
  state.counters["ms_per_terminal_write"] = bench::spread_of(ms_per_terminal_write).median;
  std::printf(
      "SENDINK at delay 0: %.2f M chars/s (%.2f-%.2f); bare write loop: %.2f M chars/s "
      "(%.2f-%.2f)\n",
      sender.median / 1e6, sender.min / 1e6, sender.max / 1e6, bare.median / 1e6, bare.min / 1e6,
      bare.max / 1e6);
  bench::Spread cpu = bench::spread_of(cpu_ratios);
  state.counters["sender_cpu_over_bare"] = cpu.median;
  // The processor time of the same work tells the layers' cost even when
  // other programs share the processors and the wall-clock ratio swings.
  std::printf("SENDINK's processor time over the bare loop's: %.2f (%.2f-%.2f)\n", cpu.median,
              cpu.min, cpu.max);
  bench::report_goal("SENDINK at delay 0 with its echo over a bare write loop", ratio,
                     bench::Want::kAtLeast, 0.85);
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
  return e2e::run_in_pty_child<EchoResult>([&] { return echo_rows(rows, refresh); });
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

BENCHMARK(BM_SendinkDelayZero)->Iterations(1)->Unit(benchmark::kMillisecond);
// Lazy rows, then rows refreshed one by one: each run lasts about a second.
BENCHMARK(BM_EchoRefreshRate)
    ->Args({500'000, 10'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
