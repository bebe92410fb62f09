// The network printer at delay 0 (a benchmark; not run by ctest).
//
// A sink on the loopback interface (a thread that reads and drops
// everything) takes 1 MB through PosixPrinter::write_byte, next to a bare
// loop of one send() per byte to the same sink over a socket with the same
// TCP_NODELAY; the two alternate in the same run. Reported: the port's
// bytes per second over the bare loop's (median of the repetitions, with
// their range; goal at least 0.8), and the port's system calls per
// character, counted exactly by tracing a child process that prints
// through the port (every system call, not only writes; goal 1.0).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "lpt1/port.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMegabyte = 1 << 20;
constexpr int kRepetitions = 7;

// Accepts connections and reads them to their end, dropping the bytes.
class Sink {
 public:
  Sink() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    listen(listener_, 16);
    thread_ = std::thread([this] { run(); });
  }
  ~Sink() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }

 private:
  void run() {
    std::vector<pollfd> watched{{listener_, POLLIN, 0}};
    std::vector<char> buffer(1 << 16);
    while (!stop_) {
      if (poll(watched.data(), watched.size(), 20) <= 0) continue;
      for (size_t i = watched.size(); i-- > 1;) {
        if (!watched[i].revents) continue;
        if (read(watched[i].fd, buffer.data(), buffer.size()) > 0) continue;
        close(watched[i].fd);
        watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (watched[0].revents & POLLIN) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) watched.push_back({fd, POLLIN, 0});
      }
    }
    for (size_t i = 1; i < watched.size(); ++i) close(watched[i].fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string lpt1_of(const Sink& sink) { return "tcp:127.0.0.1:" + std::to_string(sink.port()); }

uint8_t byte_at(size_t i) { return static_cast<uint8_t>('A' + i % 26); }

// Seconds for `count` bytes through the port, connected before the clock
// starts.
double port_seconds(const Sink& sink, size_t count) {
  platform::BiosData bios;
  auto printer = platform::make_posix_printer(&bios, lpt1_of(sink).c_str());
  printer->status();
  auto start = Clock::now();
  for (size_t i = 0; i < count; ++i)
    if (printer->write_byte(byte_at(i)) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same bytes with one send() each over a plain connected socket.
double bare_seconds(const Sink& sink, size_t count) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(sink.port()));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto start = Clock::now();
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = byte_at(i);
    if (send(fd, &byte, 1, 0) != 1) return -1;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  return seconds;
}

// Every system call of a child that connects the port and prints `count`
// bytes through it, counted by tracing it; -1 when tracing is not allowed.
long system_calls(const Sink& sink, size_t count) {
  pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    raise(SIGSTOP);
    platform::BiosData bios;
    auto printer = platform::make_posix_printer(&bios, lpt1_of(sink).c_str());
    printer->status();
    for (size_t i = 0; i < count; ++i)
      if (printer->write_byte(byte_at(i)) != 0) _exit(1);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) return -1;
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  long stops = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0) return -1;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? (stops + 1) / 2 : -1;
    if (WIFSTOPPED(status) && WSTOPSIG(status) == (SIGTRAP | 0x80)) ++stops;
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void goal(const char* what, const std::vector<double>& values, double wanted, bool at_least) {
  double m = median(values);
  auto [low, high] = std::minmax_element(values.begin(), values.end());
  bool met = at_least ? m >= wanted : m < wanted + 0.005;
  std::printf("GOAL %s: %.3f (%.3f-%.3f) goal %.1f: %s\n", what, m, *low, *high, wanted,
              met ? "met" : "NOT met");
}

void BM_NetworkPrinterDelayZero(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  Sink sink;
  std::vector<double> ratios, port_rates, bare_rates, calls;
  for (auto _ : state) {
    for (int rep = 0; rep < kRepetitions; ++rep) {
      // Alternating which goes first evens out warming up.
      double port = 0, bare = 0;
      if (rep % 2 == 0) {
        port = port_seconds(sink, kMegabyte);
        bare = bare_seconds(sink, kMegabyte);
      } else {
        bare = bare_seconds(sink, kMegabyte);
        port = port_seconds(sink, kMegabyte);
      }
      if (port <= 0 || bare <= 0) {
        state.SkipWithError("a connection to the sink failed");
        return;
      }
      port_rates.push_back(kMegabyte / port);
      bare_rates.push_back(kMegabyte / bare);
      ratios.push_back(bare / port);
    }
    for (int rep = 0; rep < 3; ++rep) {
      constexpr size_t kTraced = 1 << 16;
      long with = system_calls(sink, kTraced);
      long without = system_calls(sink, 0);
      if (with < 0 || without < 0) break;
      calls.push_back(static_cast<double>(with - without) / kTraced);
    }
  }
  state.counters["port_bytes_per_s"] = median(port_rates);
  state.counters["bare_bytes_per_s"] = median(bare_rates);
  state.counters["port_over_bare"] = median(ratios);
  goal("network printer 1 MB at delay 0 over a bare one-byte-per-send loop", ratios, 0.8, true);
  if (calls.empty()) {
    std::printf("(system calls per character not counted: tracing is not allowed here)\n");
  } else {
    state.counters["syscalls_per_char"] = median(calls);
    goal("network printer system calls per character", calls, 1.0, false);
  }
}
BENCHMARK(BM_NetworkPrinterDelayZero)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
