// How fast rows reach a capture file through kirjoita_diconix at delay 0
// (echo on the in-memory screen, conversion, the printer port's one
// write() per byte), next to a bare loop that writes the same bytes (the
// converted rows, each ended by 13 10) with one write() per byte to the
// same file, opened the same way. The two alternate in the same run;
// the figure is the median of the repetitions' ratios of characters per
// second, with its spread. Goal: the line writer at least 0.9 of the bare
// loop.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/goal.h"
#include "device/console.h"
#include "device/printer_port.h"
#include "platform/fake/fake_platform.h"
#include "lpt1/port.h"
#include "sender/line_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepetitions = 7;
constexpr int kRows = 4000;

const std::string& capture_path() {
  static const std::string path = "/tmp/platen-line-writer-bench-" + std::to_string(getpid());
  return path;
}

// A row of printable text the conversion passes as it is, so both sides
// send the same bytes.
std::string long_row() {
  std::string row;
  for (size_t i = 0; row.size() < device::kShortTextMax; ++i)
    row.push_back(static_cast<char>(32 + i % 95));
  return row;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Characters per second of `rows` rows through the line writer.
double writer_rate(device::Console& console, const std::string& row) {
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kRows; ++i)
    if (sender::kirjoita_diconix(console, true, row, 0)) return -1;
  return static_cast<double>(kRows) * static_cast<double>(row.size() + 2) / seconds_since(start);
}

// The same bytes, one write() each, to the same file opened as the
// printer port opens a capture.
double bare_rate(const std::string& row) {
  int fd = ::open(capture_path().c_str(),
                  O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_APPEND | O_CREAT, 0666);
  if (fd < 0) return -1;
  std::string bytes = row + "\r\n";
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kRows; ++i)
    for (char c : bytes)
      if (::write(fd, &c, 1) != 1) return -1;
  double rate =
      static_cast<double>(kRows) * static_cast<double>(bytes.size()) / seconds_since(start);
  ::close(fd);
  return rate;
}

void BM_LineWriterOverBareLoop(benchmark::State& state) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::string row = long_row();
  std::vector<double> writer, bare, ratios;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      // A fresh file for each repetition, so neither side writes to a
      // longer file than the other.
      ::unlink(capture_path().c_str());
      platform::FakePlatform fake;
      auto printer = platform::make_posix_printer(&fake.bios, capture_path().c_str());
      platform::Platform host = fake.platform();
      host.printer = printer.get();
      device::Console console{host};
      device::open_printer(host);
      writer.push_back(writer_rate(console, row));
      printer.reset();
      ::unlink(capture_path().c_str());
      bare.push_back(bare_rate(row));
      if (writer.back() < 0 || bare.back() < 0) return state.SkipWithError("write failed");
      ratios.push_back(writer.back() / bare.back());
    }
  }
  ::unlink(capture_path().c_str());
  bench::Spread w = bench::spread_of(writer), b = bench::spread_of(bare);
  bench::Spread ratio = bench::spread_of(ratios);
  state.counters["writer_chars_per_s"] = w.median;
  state.counters["bare_chars_per_s"] = b.median;
  state.counters["writer_over_bare"] = ratio.median;
  std::printf(
      "line writer: %.2f M chars/s (%.2f-%.2f); bare write loop: %.2f M chars/s "
      "(%.2f-%.2f)\n",
      w.median / 1e6, w.min / 1e6, w.max / 1e6, b.median / 1e6, b.min / 1e6, b.max / 1e6);
  bench::report_goal("line writer at delay 0 over a bare write loop (capture file)", ratio,
                     bench::Want::kAtLeast, 0.9);
}

}  // namespace

BENCHMARK(BM_LineWriterOverBareLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
