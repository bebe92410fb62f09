// Printing into a raw CUPS queue at delay 0 (a benchmark; not run by ctest).
//
// BM_SendinkIntoARawQueue: the real SENDINK in a pseudo-terminal prints a
// file of 9000 rows (one batch, so one job) into LPT1=cups:Q of a cupsd of
// the benchmark's own, next to `lp -o raw` of exactly the bytes SENDINK
// sent (one job too), alternating in the same run. Each is timed from the
// moment it starts sending (SENDINK: the budget answer; lp: its start) to
// the moment the queue's printer, a listener here, has the whole job.
// Counters: characters per second of each and their ratio, the median of
// the repetitions with its spread (goal: at least 0.5 of lp's rate). The
// same SENDINK run into a capture file shows what the queue itself costs
// (goal: at least 0.8 of the capture file's rate); the sender's own work
// per character (conversion, echo, one write per byte) is in both.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cups/cups_server.h"
#include "tests/e2e/pty_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 9000;
constexpr int kRepetitions = 5;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// SENDINK's run up to the budget question; false when a question never came.
bool answer_set_up(e2e::PtyProgram& p) {
  for (const char* question :
       {"TO PRINTER", "CHOOSE", "USE DEFAULT", "LEFT MARGIN", "MAXIMUM WIDTH", "DELAY BETWEEN"}) {
    if (!p.wait_for_text(question)) return false;
    p.send("\r");
  }
  return p.wait_for_text("MAXIMUM NUMBER OF ROWS");
}

// Characters per second of SENDINK into the queue; the bytes of the job
// in `sent`; 0 on failure.
double sendink_rate(cups_test::CupsServer& server, cups_test::JobListener& listener,
                    const std::string& file, std::string* sent) {
  e2e::Launch launch;
  launch.arguments = {file};
  launch.environment = {"LPT1=cups:Q", "CUPS_SERVER=" + server.socket_path()};
  e2e::PtyProgram p(e2e::program_path("SENDINK"), launch);
  size_t before = listener.jobs().size();
  if (!answer_set_up(p)) return 0;
  // The reset and font jobs have come through before the timing starts.
  if (!listener.wait_for_jobs(before + 2, 20'000)) return 0;
  Clock::time_point start = Clock::now();
  p.send("9999\r");
  if (!p.wait_for_text("MORE THAN")) return 0;
  p.send("\r");
  if (!listener.wait_for_jobs(before + 3, 300'000)) return 0;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  *sent = listener.jobs()[before + 2];
  p.send("n\r");
  p.wait_exit();
  return static_cast<double>(sent->size()) / seconds;
}

// Characters per second of SENDINK into a capture file, from the budget
// answer to the question after the file.
double capture_rate(const std::string& folder, const std::string& file) {
  std::string capture = folder + "/capture.prn";
  std::filesystem::remove(capture);
  e2e::Launch launch;
  launch.arguments = {file};
  launch.environment = {"LPT1=" + capture};
  e2e::PtyProgram p(e2e::program_path("SENDINK"), launch);
  if (!answer_set_up(p)) return 0;
  size_t set_up = std::filesystem::exists(capture) ? std::filesystem::file_size(capture) : 0;
  Clock::time_point start = Clock::now();
  p.send("9999\r");
  if (!p.wait_for_text("MORE THAN")) return 0;
  p.send("\r");
  if (!p.wait_for_text("AGAIN", std::chrono::milliseconds{300'000})) return 0;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  p.send("n\r");
  p.wait_exit();
  return static_cast<double>(std::filesystem::file_size(capture) - set_up) / seconds;
}

double lp_rate(cups_test::CupsServer& server, cups_test::JobListener& listener,
               const std::string& bytes_file, size_t size) {
  size_t before = listener.jobs().size();
  Clock::time_point start = Clock::now();
  std::string why;
  if (!server.run("lp", {"-d", "Q", "-o", "raw", bytes_file}, &why)) return 0;
  if (!listener.wait_for_jobs(before + 1, 300'000)) return 0;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(size) / seconds;
}

void BM_SendinkIntoARawQueue(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  if (!std::filesystem::exists(e2e::program_path("SENDINK")))
    return state.SkipWithError("SENDINK not built");
  std::string why;
  auto server = cups_test::CupsServer::start(&why);
  if (!server) return state.SkipWithError(why.c_str());
  cups_test::JobListener listener;
  if (!server->add_raw_queue("Q", listener.port(), &why)) return state.SkipWithError(why.c_str());
  std::string file = server->folder() + "/rows.txt";
  std::string bytes_file = server->folder() + "/rows.prn";
  {
    std::ofstream out(file);
    for (int i = 0; i < kRows; ++i) out << std::string(79, static_cast<char>('a' + i % 26)) << '\n';
  }
  std::vector<double> sender, lp, ratio, captured, over_capture;
  for (auto _ : state) {
    for (int i = 0; i < kRepetitions; ++i) {
      std::string sent;
      double s = sendink_rate(*server, listener, file, &sent);
      if (s == 0) return state.SkipWithError("SENDINK's job never arrived");
      std::ofstream(bytes_file, std::ios::binary) << sent;
      double l = lp_rate(*server, listener, bytes_file, sent.size());
      if (l == 0) return state.SkipWithError("lp's job never arrived");
      double c = capture_rate(server->folder(), file);
      if (c == 0) return state.SkipWithError("SENDINK into a capture file failed");
      captured.push_back(c);
      over_capture.push_back(s / c);
      sender.push_back(s);
      lp.push_back(l);
      ratio.push_back(s / l);
    }
  }
  state.counters["sendink_chars_per_s"] = median(sender);
  state.counters["lp_raw_chars_per_s"] = median(lp);
  state.counters["sendink_over_lp"] = median(ratio);
  auto [low, high] = std::minmax_element(ratio.begin(), ratio.end());
  std::printf(
      "GOAL SENDINK into a raw CUPS queue over lp -o raw, characters per second: %.2f "
      "(%.2f-%.2f) goal 0.5: %s\n",
      median(ratio), *low, *high, median(ratio) >= 0.5 ? "met" : "NOT met");
  auto [c_low, c_high] = std::minmax_element(over_capture.begin(), over_capture.end());
  std::printf(
      "GOAL SENDINK into a raw CUPS queue over SENDINK into a capture file, characters "
      "per second: %.2f (%.2f-%.2f) goal 0.8: %s\n",
      median(over_capture), *c_low, *c_high, median(over_capture) >= 0.8 ? "met" : "NOT met");
  std::printf(
      "(SENDINK into the queue %.0f chars/s, into a capture file %.0f chars/s, "
      "lp -o raw %.0f chars/s; medians of %zu)\n",
      median(sender), median(captured), median(lp), ratio.size());
  state.counters["capture_chars_per_s"] = median(captured);
  state.counters["sendink_over_capture"] = median(over_capture);
}
BENCHMARK(BM_SendinkIntoARawQueue)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
