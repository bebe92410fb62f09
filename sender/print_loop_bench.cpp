// Pacing and memory of the text senders, each next to a bare reference in
// the same benchmark (Google Benchmark; not run by ctest):
//
// - BM_PacedRows: rows of text through kirjoita_diconix to a capture file
//   with a delay of d = 1, 5 and 10 ms on the host's clock, next to a bare
//   loop of clock_nanosleep(TIMER_ABSTIME) and write(). Counters: the total
//   time as a share of N x d (goal: within 0.1%), and the CPU time of the
//   writer over the bare loop's (goal: at most 2).
// - BM_PeakMemory: print_file on the screen only over a generated sparse
//   file (no disk space used) of 1 MB and of 1 GB of NUL bytes; the
//   counter is the peak resident size after each (goal: equal within 10%).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "device/console.h"
#include "device/printer_port.h"
#include "dialog/session.h"
#include "platform/clock_posix.h"
#include "platform/dos_drive_posix.h"
#include "platform/fake_platform.h"
#include "platform/printer_posix.h"
#include "sender/line_writer.h"
#include "sender/print_loop.h"
#include "sender/printers/diconix/diconix_profile.h"

namespace {

constexpr int kRowChars = 100;

std::string scratch_path(const char* what) {
  return "/tmp/platen-" + std::string(what) + "-" + std::to_string(getpid());
}

int64_t monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

int64_t cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// About two seconds of characters at every delay.
int64_t chars_for(int delay_ms) { return 2000 / delay_ms; }

void BM_PacedRows(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  int delay_ms = static_cast<int>(state.range(0));
  int64_t chars = chars_for(delay_ms);
  platform::FakePlatform fake;
  platform::PosixClock clock;
  std::string path = scratch_path("paced");
  auto printer = platform::make_posix_printer(&fake.bios, path.c_str());
  platform::Platform host = fake.platform();
  host.printer = printer.get();
  host.clock = &clock;
  device::Console console{host};
  device::open_printer(host);
  std::string row(kRowChars, 'x');
  double share = 0, cpu_ratio = 0, bare_share = 0;
  for (auto _ : state) {
    // The writer.
    // As the print loop does: one chain of deadlines for the whole file.
    sender::Pacer pacer{&clock, delay_ms};
    int64_t start = monotonic_ns(), start_cpu = cpu_ns();
    for (int64_t sent = 0; sent < chars; sent += kRowChars)
      sender::kirjoita(
          console, sender::kDiconixWriter, true,
          row.substr(0, static_cast<size_t>(std::min<int64_t>(kRowChars, chars - sent))), delay_ms,
          false, &pacer);
    int64_t took = monotonic_ns() - start, took_cpu = cpu_ns() - start_cpu;
    // The bare paced loop: the same characters and line ends.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    int64_t bare_cpu_start = cpu_ns();
    int64_t deadline = monotonic_ns();
    for (int64_t sent = 0; sent < chars; ++sent) {
      deadline += int64_t{delay_ms} * 1'000'000;
      timespec at{static_cast<time_t>(deadline / 1'000'000'000),
                  static_cast<long>(deadline % 1'000'000'000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
      if (write(fd, "x", 1) != 1) state.SkipWithError("write failed");
      if ((sent + 1) % kRowChars == 0 && write(fd, "\r\n", 2) != 2)
        state.SkipWithError("write failed");
    }
    int64_t bare_cpu = cpu_ns() - bare_cpu_start;
    bare_share = static_cast<double>(monotonic_ns() - (deadline - chars * delay_ms * 1'000'000)) /
                 static_cast<double>(chars * delay_ms * 1'000'000);
    close(fd);
    share = static_cast<double>(took) / static_cast<double>(chars * delay_ms * 1'000'000);
    cpu_ratio = static_cast<double>(took_cpu) / static_cast<double>(std::max<int64_t>(bare_cpu, 1));
  }
  state.counters["time_over_NxD"] = share;
  state.counters["cpu_over_bare"] = cpu_ratio;
  state.counters["bare_time_over_NxD"] = bare_share;
  unlink(path.c_str());
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// print_file over `bytes` NUL bytes (a sparse file), on the screen only:
// every line is 255 characters, two rows at width 132.
void print_sparse_file(int64_t bytes) {
  std::string directory = scratch_path("memory");
  mkdir(directory.c_str(), 0700);
  std::string file = directory + "/big.txt";
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ftruncate(fd, bytes) != 0) return;
  close(fd);
  platform::FakePlatform fake;
  platform::DosDrive drive(directory, directory);
  platform::Platform host = fake.platform();
  host.files = &drive;
  device::Console console{host};
  dialog::Session session = dialog::start_session(console);
  // A budget of 9999 rows, confirmed, for every batch.
  int64_t batches = bytes / 255 * 2 / 9999 + 2;
  for (int64_t i = 0; i < batches; ++i) fake.terminal.type("9999\ry\r");
  int budget = 20;
  sender::PrintJob job{"C:\\BIG.TXT", false, 132, 0, 0};
  sender::print_file(session, sender::kSendInk, sender::kSendInk.start_settings, job, budget);
  unlink(file.c_str());
  rmdir(directory.c_str());
}

void BM_PeakMemory(benchmark::State& state) {
  long before = 0, after_small = 0, after_large = 0;
  for (auto _ : state) {
    before = peak_rss_kb();
    print_sparse_file(int64_t{1} << 20);
    after_small = peak_rss_kb();
    print_sparse_file(int64_t{1} << 30);
    after_large = peak_rss_kb();
  }
  state.counters["peak_kb_start"] = static_cast<double>(before);
  state.counters["peak_kb_1MB"] = static_cast<double>(after_small);
  state.counters["peak_kb_1GB"] = static_cast<double>(after_large);
  state.counters["growth_share"] =
      static_cast<double>(after_large - after_small) / static_cast<double>(after_small);
}

}  // namespace

BENCHMARK(BM_PacedRows)->Arg(1)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
