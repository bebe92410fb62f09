// Pacing and memory of the text senders, each next to a bare reference in
// the same run (Google Benchmark; not run by ctest):
//
// - BM_PacedRows: rows of text through kirjoita_diconix to a capture file
//   with a delay of d = 1, 5 and 10 ms on the host's clock, alternating
//   with a bare loop of clock_nanosleep(TIMER_ABSTIME) and one write() per
//   byte of the same bytes to the same file; 5 repetitions of about a
//   second each. Goals (medians, with their spread): the writer's total
//   time within 0.1 % of N x d, its CPU time at most 2 times the bare
//   loop's.
// - BM_PeakMemory: print_file on the screen only over a generated sparse
//   file (no disk space used) of 1 MB and of 128 MB of NUL bytes, the
//   peak resident size reset before each (5 repetitions). Goal: the peak
//   after the large file within 10 % of the peak after the small one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/goal.h"
#include "device/console.h"
#include "device/printer_port.h"
#include "dialog/session.h"
#include "platform/posix/process/clock.h"
#include "platform/posix/files/dos_drive.h"
#include "platform/fake/fake_platform.h"
#include "lpt1/port.h"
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

constexpr int kRepetitions = 5;

// About a second of characters at every delay.
int64_t chars_for(int delay_ms) { return 1000 / delay_ms; }

struct PacedRun {
  double share_of_nxd = 0;  // wall time over N x d
  int64_t cpu_ns = 0;
};

// The writer: as the print loop does, one chain of deadlines for the file.
PacedRun writer_run(device::Console& console, platform::PosixClock& clock, int delay_ms,
                    int64_t chars) {
  std::string row(kRowChars, 'x');
  sender::Pacer pacer{&clock, delay_ms};
  int64_t start = monotonic_ns(), start_cpu = cpu_ns();
  for (int64_t sent = 0; sent < chars; sent += kRowChars)
    sender::kirjoita(console, sender::kDiconixWriter, true,
                     row.substr(0, static_cast<size_t>(std::min<int64_t>(kRowChars, chars - sent))),
                     delay_ms, false, &pacer);
  int64_t took = monotonic_ns() - start;
  return PacedRun{static_cast<double>(took) / static_cast<double>(chars * delay_ms * 1'000'000),
                  cpu_ns() - start_cpu};
}

// The bare paced loop: the same characters and line ends, one write() per
// byte, to the same file.
PacedRun bare_run(const std::string& path, int delay_ms, int64_t chars) {
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_APPEND);
  if (fd < 0) return PacedRun{-1, 0};
  int64_t start = monotonic_ns(), start_cpu = cpu_ns();
  int64_t deadline = start;
  bool ok = true;
  for (int64_t sent = 0; sent < chars; ++sent) {
    deadline += int64_t{delay_ms} * 1'000'000;
    timespec at{static_cast<time_t>(deadline / 1'000'000'000),
                static_cast<long>(deadline % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    ok = ok && write(fd, "x", 1) == 1;
    bool row_end = (sent + 1) % kRowChars == 0 || sent + 1 == chars;
    if (row_end) ok = ok && write(fd, "\r", 1) == 1 && write(fd, "\n", 1) == 1;
  }
  int64_t took = monotonic_ns() - start;
  close(fd);
  if (!ok) return PacedRun{-1, 0};
  return PacedRun{static_cast<double>(took) / static_cast<double>(chars * delay_ms * 1'000'000),
                  cpu_ns() - start_cpu};
}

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
  std::vector<double> shares, bare_shares, cpu_ratios;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      PacedRun writer = writer_run(console, clock, delay_ms, chars);
      PacedRun bare = bare_run(path, delay_ms, chars);
      if (bare.share_of_nxd < 0) return state.SkipWithError("write failed");
      shares.push_back(writer.share_of_nxd);
      bare_shares.push_back(bare.share_of_nxd);
      cpu_ratios.push_back(static_cast<double>(writer.cpu_ns) /
                           static_cast<double>(std::max<int64_t>(bare.cpu_ns, 1)));
    }
  }
  unlink(path.c_str());
  bench::Spread share = bench::spread_of(shares), bare = bench::spread_of(bare_shares);
  bench::Spread cpu = bench::spread_of(cpu_ratios);
  state.counters["time_over_NxD"] = share.median;
  state.counters["bare_time_over_NxD"] = bare.median;
  state.counters["cpu_over_bare"] = cpu.median;
  std::string d = std::to_string(delay_ms) + " ms";
  std::printf("paced at %s: writer %.5f x N*d (%.5f-%.5f), bare loop %.5f x N*d (%.5f-%.5f)\n",
              d.c_str(), share.median, share.min, share.max, bare.median, bare.min, bare.max);
  bench::report_goal("paced time over N x d at " + d, share, bench::Want::kAtMost, 1.001, 4);
  bench::report_goal("paced CPU time over the bare loop's at " + d, cpu, bench::Want::kAtMost, 2.0);
}

// A number of kB from /proc/self/status ("VmHWM:").
long status_kb(const char* key) {
  long kb = -1;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atol(line + std::strlen(key));
    std::fclose(status);
  }
  return kb;
}

// The peak resident size starts afresh at the present size.
void reset_peak() {
  if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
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
  std::vector<double> growth;
  long small = 0, large = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      reset_peak();
      print_sparse_file(int64_t{1} << 20);
      small = status_kb("VmHWM:");
      reset_peak();
      print_sparse_file(int64_t{128} << 20);
      large = status_kb("VmHWM:");
      if (small <= 0 || large <= 0) return state.SkipWithError("no peak resident size");
      growth.push_back(static_cast<double>(large - small) / static_cast<double>(small));
    }
  }
  bench::Spread share = bench::spread_of(growth);
  state.counters["peak_kb_1MB"] = static_cast<double>(small);
  state.counters["peak_kb_128MB"] = static_cast<double>(large);
  state.counters["growth_share"] = share.median;
  std::printf("peak resident size: %ld kB after 1 MB, %ld kB after 128 MB\n", small, large);
  bench::report_goal("peak memory growth from a 1 MB to a 128 MB file", share, bench::Want::kAtMost,
                     0.10);
}

}  // namespace

BENCHMARK(BM_PacedRows)->Arg(1)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
