// A slow terminal must not slow the printer (benchmarks; not run by
// ctest).
//
// BM_PrintingOverSlowLink/DELAY_MS: the real SENDINK prints a file to a
// capture file with the screen echo, once with the terminal link
// throttled to 960 bytes per second (a 9600 baud line) and once
// unthrottled, alternately, five pairs. The time measured is the printing
// itself: from the last answer before it (the row budget confirmed) until
// the capture file holds every byte the run prints, watched from outside;
// time at questions is not counted. At delay 0 (a 10,000-line file) the
// goal is throttled at most 1.5 x unthrottled; at delays of 1 and 5 ms (a
// file of 2,000 characters) the total stays within 0.1 % of N x d, N the
// characters printed (each paced; the CR LF that end rows are not).
//
// BM_TerminalWritesPerDraw: bulk rows through device::Console to a real
// PosixTerminal on a pseudo-terminal (in a child, its master drained):
// write() calls that reach the terminal per draw (goal 1).
#include <benchmark/benchmark.h>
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
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/goal.h"
#include "device/console.h"
#include "platform/posix/terminal/terminal.h"
#include "tests/e2e/pty_child.h"
#include "tests/e2e/pty_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kSlowLink = 960;  // bytes per second
constexpr int kPairs = 5;
const milliseconds kPatience{600'000};

using bench::Spread;
using bench::spread_of;

void print_goal(const std::string& what, const Spread& s, const char* format, bool met,
                const std::string& goal) {
  char figure[64], low[64], high[64];
  std::snprintf(figure, sizeof figure, format, s.median);
  std::snprintf(low, sizeof low, format, s.min);
  std::snprintf(high, sizeof high, format, s.max);
  std::printf("GOAL %s: %s (%s-%s) goal %s: %s\n", what.c_str(), figure, low, high, goal.c_str(),
              met ? "met" : "NOT met");
  std::fflush(stdout);
}

long long file_size(const std::string& path) {
  struct stat file {};
  return stat(path.c_str(), &file) == 0 ? static_cast<long long>(file.st_size) : 0;
}

std::string cursor_row(const e2e::PtyProgram& p) { return p.row_text(p.cursor_row()); }

// One run of SENDINK printing `text_path`: the seconds from the answer
// that starts the printing until the capture holds `row_bytes` more bytes
// (the rows with their CR LF; the closing reset after its designed pause
// is not counted), or -1.
struct PrintRun {
  double seconds = -1;
};

PrintRun print_once(const std::string& text_path, const std::string& capture, int delay_ms,
                    int throttle, long long row_bytes) {
  PrintRun run;
  std::filesystem::remove(capture);
  e2e::Launch launch;
  launch.arguments = {text_path};
  launch.environment = {"LPT1=" + capture};
  launch.throttle_bytes_per_second = throttle;
  e2e::PtyProgram p(e2e::program_path("SENDINK"), launch);
  std::string delay = std::to_string(delay_ms) + "\r";
  for (auto [question, reply] : {std::pair<const char*, const char*>{"TO PRINTER", "\r"},
                                 {"CHOOSE", "\r"},
                                 {"USE DEFAULT", "\r"},
                                 {"LEFT MARGIN", "\r"},
                                 {"MAXIMUM WIDTH", "132\r"},
                                 {"DELAY BETWEEN", delay.c_str()},
                                 {"MAXIMUM NUMBER OF ROWS", "9999\r"},
                                 {"MORE THAN", nullptr}}) {
    if (!p.wait_until([&] { return cursor_row(p).find(question) != std::string::npos; }, kPatience))
      return run;
    if (reply != nullptr) p.send(reply);
  }
  long long target = file_size(capture) + row_bytes;
  Clock::time_point start = Clock::now();
  p.send("\r");
  while (file_size(capture) < target) {
    if (Clock::now() - start > kPatience) return run;
    p.pump();  // the link passes what it passes meanwhile
    usleep(200);
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return run;  // the program is killed: its questions are not timed
}

std::string write_text(const std::string& dir, int lines, int width) {
  std::string path = dir + "/text.txt";
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < lines; ++i) {
    std::string line = "line " + std::to_string(i + 1) + " ";
    while (static_cast<int>(line.size()) < width) line += static_cast<char>('a' + line.size() % 26);
    out << line << '\n';
  }
  return path;
}

void BM_PrintingOverSlowLink(benchmark::State& state) {
  int delay_ms = static_cast<int>(state.range(0));
  if (!std::filesystem::exists(e2e::program_path("SENDINK"))) {
    state.SkipWithError("SENDINK not built");
    return;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "linkbench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return;
  // Delay 0: 10,000 lines (the row budget of 9999 stops the printing
  // before the last); delayed: 2,000 characters, 50 rows of 40. The pause
  // is before each character of a row; CR LF go unpaced.
  int lines = delay_ms == 0 ? 10'000 : 50;
  int width = delay_ms == 0 ? 60 : 40;
  long long rows = std::min(lines, 9999);
  long long row_bytes = rows * (width + 2);
  long long printed = rows * width;
  std::string text = write_text(dir, lines, width);
  std::string capture = dir + "/capture.prn";
  std::vector<double> throttled, unthrottled, ratios, throttled_off, unthrottled_off;
  for (auto _ : state) {
    for (int pair = 0; pair < kPairs; ++pair) {
      PrintRun slow = print_once(text, capture, delay_ms, kSlowLink, row_bytes);
      PrintRun fast = print_once(text, capture, delay_ms, 0, row_bytes);
      if (slow.seconds < 0 || fast.seconds < 0) return state.SkipWithError("stuck");
      throttled.push_back(slow.seconds);
      unthrottled.push_back(fast.seconds);
      ratios.push_back(slow.seconds / fast.seconds);
      if (delay_ms > 0) {
        double designed = static_cast<double>(printed) * delay_ms / 1000.0;
        throttled_off.push_back((slow.seconds - designed) / designed * 100.0);
        unthrottled_off.push_back((fast.seconds - designed) / designed * 100.0);
      }
    }
  }
  std::filesystem::remove_all(dir);
  Spread slow = spread_of(throttled), fast = spread_of(unthrottled), ratio = spread_of(ratios);
  state.counters["printed_chars"] = static_cast<double>(printed);
  state.counters["throttled_s"] = slow.median;
  state.counters["unthrottled_s"] = fast.median;
  state.counters["throttled_over_unthrottled"] = ratio.median;
  if (delay_ms == 0) {
    print_goal("10,000 lines at delay 0 over a 960 B/s terminal link, time over unthrottled", ratio,
               "%.3f", ratio.median <= 1.5, "<= 1.5");
    std::printf("  throttled %.3f s (%.3f-%.3f), unthrottled %.3f s (%.3f-%.3f), %lld characters\n",
                slow.median, slow.min, slow.max, fast.median, fast.min, fast.max, printed);
    return;
  }
  Spread off = spread_of(throttled_off), reference = spread_of(unthrottled_off);
  state.counters["throttled_off_N_x_d_percent"] = off.median;
  state.counters["unthrottled_off_N_x_d_percent"] = reference.median;
  bool within = std::abs(off.median) <= 0.1;
  print_goal(
      "delay " + std::to_string(delay_ms) + " ms over a 960 B/s terminal link, total off N x d (%)",
      off, "%+.4f", within, "within 0.1 %");
  std::printf(
      "  unthrottled off N x d %+.4f %% (%+.4f-%+.4f), N = %lld, throttled %.4f s, "
      "unthrottled %.4f s\n",
      reference.median, reference.min, reference.max, printed, slow.median, fast.median);
}

// What the child reports of its draws.
struct DrawCount {
  bool ok = false;
  int64_t draws = 0;
  int64_t writes = 0;
};

DrawCount draw_rows(int64_t rows) {
  DrawCount result;
  platform::PosixTerminal terminal;
  if (!terminal.start()) return result;
  platform::Platform host;
  host.terminal = &terminal;
  device::Console console(host);
  console.set_text_mode(3);
  terminal.flush();
  int64_t draws_before = terminal.draws(), writes_before = terminal.terminal_writes();
  std::string pattern;
  for (int i = 0; i < 200; ++i) pattern += static_cast<char>('A' + i % 26);
  for (int64_t row = 0; row < rows; ++row) {
    console.write_line(pattern.substr(static_cast<size_t>(row % 101), 79));
    terminal.flush();  // a draw per row: many draws to count
  }
  result.draws = terminal.draws() - draws_before;
  result.writes = terminal.terminal_writes() - writes_before;
  result.ok = true;
  terminal.restore();
  return result;
}

DrawCount run_draws(int64_t rows) {
  return e2e::run_in_pty_child<DrawCount>([&] { return draw_rows(rows); });
}

void BM_TerminalWritesPerDraw(benchmark::State& state) {
  std::vector<double> per_draw;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      DrawCount count = run_draws(2'000);
      if (!count.ok || count.draws == 0) return state.SkipWithError("no pseudo-terminal");
      per_draw.push_back(static_cast<double>(count.writes) / static_cast<double>(count.draws));
    }
  }
  Spread s = spread_of(per_draw);
  state.counters["terminal_writes_per_draw"] = s.median;
  print_goal("terminal write() calls per draw", s, "%.3f", s.max <= 1.0, "1");
}

}  // namespace

BENCHMARK(BM_TerminalWritesPerDraw)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintingOverSlowLink)
    ->Arg(0)
    ->Arg(1)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
