// The real SENDINK in a pseudo-terminal (benchmark; not run by ctest): a
// 10 MB text file at delay 0 to a capture file, with the screen echo,
// next to a bare loop of one write() per byte to the same file.
//
// Counters: the sender's characters per second over the bare loop's (goal:
// at least 0.5); the sender's write() calls per character sent (goal: 1,
// plus the few terminal writes); milliseconds of run per terminal write,
// an upper bound of the echo's refresh rate (goal: about 16 or more).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace

BENCHMARK(BM_SendinkTenMegabytes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
