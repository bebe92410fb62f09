// How fast a long row reaches a capture file through kirjoita_diconix at
// delay 0, next to a bare loop of one write() per byte on the same file:
// the line writer should cost little beyond the system calls it must make.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "device/console.h"
#include "device/printer_port.h"
#include "platform/fake_platform.h"
#include "platform/printer_posix.h"
#include "sender/line_writer.h"

namespace {

const std::string& capture_path() {
  static const std::string path = "/tmp/platen-line-writer-bench-" + std::to_string(getpid());
  return path;
}

std::string long_row() {
  std::string row;
  for (size_t i = 0; row.size() < device::kShortTextMax; ++i)
    row.push_back(static_cast<char>(32 + i % 95));
  return row;
}

void report(benchmark::State& state, size_t bytes_per_row) {
  state.counters["chars_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(bytes_per_row),
      benchmark::Counter::kIsRate);
}

void BM_KirjoitaDiconixToCaptureFile(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  platform::FakePlatform fake;
  auto printer = platform::make_posix_printer(&fake.bios, capture_path().c_str());
  platform::Platform host = fake.platform();
  host.printer = printer.get();
  device::Console console{host};
  device::open_printer(host);
  const std::string row = long_row();
  for (auto _ : state) {
    bool aborted = sender::kirjoita_diconix(console, true, row, 0);
    benchmark::DoNotOptimize(aborted);
  }
  report(state, row.size() + 2);
  unlink(capture_path().c_str());
}

void BM_BareWriteLoopToCaptureFile(benchmark::State& state) {
  int fd = open(capture_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, 0666);
  std::string row = long_row() + "\r\n";
  for (auto _ : state) {
    for (char c : row)
      if (write(fd, &c, 1) != 1) state.SkipWithError("write failed");
  }
  report(state, row.size());
  close(fd);
  unlink(capture_path().c_str());
}

}  // namespace

BENCHMARK(BM_KirjoitaDiconixToCaptureFile);
BENCHMARK(BM_BareWriteLoopToCaptureFile);
BENCHMARK_MAIN();
