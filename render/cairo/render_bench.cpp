// The virtual printer's speed and memory (benchmarks; not run by ctest).
//
// BM_ThousandPagesToPdf: a 1,000-sheet Diconix capture drawn into a PDF
// in-process, alternating with poppler's pdftotext reading that PDF (a
// reference for what a PDF of those pages costs), five times. Goal: the
// drawing at least half as fast, in pages per second, as pdftotext reads.
//
// BM_PeakMemory: PRNVIEW as a child on captures of 10 and 1,000 sheets
// and on a 100 MB stream; peak resident memory of each (ru_maxrss). Goals:
// 10 sheets in 32 MB; 1,000 sheets and 100 MB within 1.5 times the peak of
// 10 sheets (memory does not grow with the stream).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "render/cairo/cairo_output.h"
#include "render/cairo/prnview.h"
#include "render/cairo/prnview_bench_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 5;

// A Diconix capture of `sheets` full sheets: the reset, a few fonts, 60
// lines of 80 columns each, a form feed.
void write_capture(const fs::path& path, int sheets) {
  std::ofstream out(path, std::ios::binary);
  const char* fonts[] = {"\x1b!\x01", "\x1b!\x08", "\x1b!\x04", "\x1b!\x00"};
  out << "\x1b@\x1bx1";
  for (int s = 0; s < sheets; ++s) {
    out << std::string(fonts[s % 4], 3);
    for (int line = 0; line < 60; ++line) {
      std::string text = "Sheet " + std::to_string(s + 1) + " line " + std::to_string(line + 1) +
                         ": the quick brown fox jumps over the lazy dog 0123456789";
      text.resize(78, '.');
      out << text << "\r\n";
    }
    out << "\f";
  }
}

// A 100 MB stream of text lines with a form feed every 60 lines.
void write_long_stream(const fs::path& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string line(78, 'x');
  line += "\r\n";
  std::size_t written = 0;
  for (int n = 0; written < bytes; ++n) {
    out << line;
    written += line.size();
    if (n % 60 == 59) {
      out << '\f';
      ++written;
    }
  }
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void goal(const std::string& what, double figure, const std::vector<double>& spread,
          const std::string& unit, const std::string& goal_text, bool met) {
  const auto [lo, hi] = std::minmax_element(spread.begin(), spread.end());
  std::printf("GOAL %s: %.3g%s (%.3g-%.3g) goal %s: %s\n", what.c_str(), figure, unit.c_str(), *lo,
              *hi, goal_text.c_str(), met ? "met" : "NOT met");
  std::fflush(stdout);
}

using render::bench::TempDir;

void BM_ThousandPagesToPdf(benchmark::State& state) {
  TempDir dir;
  const fs::path capture = dir.path / "thousand.prn";
  const fs::path pdf = dir.path / "thousand.pdf";
  write_capture(capture, 1000);
  std::vector<double> draw_rate, read_rate, ratio;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      const int fd = ::open(capture.c_str(), O_RDONLY);
      std::ostringstream err;
      auto start = Clock::now();
      const int code =
          render::render_stream(fd, render::Printer::kDiconix, {}, 150, pdf.string(), err, "bench");
      const double draw_s = seconds_since(start);
      ::close(fd);
      if (code != 0) {
        state.SkipWithError("drawing failed");
        return;
      }
      start = Clock::now();
      const std::string command = "pdftotext '" + pdf.string() + "' /dev/null";
      if (std::system(command.c_str()) != 0) {
        state.SkipWithError("pdftotext failed (poppler-utils installed?)");
        return;
      }
      const double read_s = seconds_since(start);
      draw_rate.push_back(1000 / draw_s);
      read_rate.push_back(1000 / read_s);
      ratio.push_back(read_s / draw_s);
    }
  }
  state.counters["draw_pages_per_s"] = median(draw_rate);
  state.counters["pdftotext_pages_per_s"] = median(read_rate);
  state.counters["pdf_bytes_per_page"] = static_cast<double>(fs::file_size(pdf)) / 1000;
  char target[96];
  std::snprintf(target, sizeof target, ">= half of pdftotext's %.0f pages/s", median(read_rate));
  goal("PDF drawing of a 1,000-sheet capture, pages per second", median(draw_rate), draw_rate, "",
       target, median(ratio) >= 0.5);
  goal("pdftotext reading that PDF back, pages per second (reference)", median(read_rate),
       read_rate, "", "none (reference)", true);
}
BENCHMARK(BM_ThousandPagesToPdf)->Iterations(1)->Unit(benchmark::kMillisecond);

// Peak resident memory of PRNVIEW drawing `input` into a PDF, in MB.
double prnview_peak_mb(const fs::path& input, const fs::path& pdf) {
  return render::bench::run_prnview(PRNVIEW_BINARY, "diconix", input, pdf).peak_mb;
}

void BM_PeakMemory(benchmark::State& state) {
  TempDir dir;
  const fs::path ten = dir.path / "ten.prn", thousand = dir.path / "thousand.prn",
                 long_stream = dir.path / "long.prn", pdf = dir.path / "out.pdf";
  write_capture(ten, 10);
  write_capture(thousand, 1000);
  write_long_stream(long_stream, 100u << 20);
  std::vector<double> small, large, huge;
  double huge_s = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      small.push_back(prnview_peak_mb(ten, pdf));
      large.push_back(prnview_peak_mb(thousand, pdf));
    }
    const auto start = Clock::now();
    huge.push_back(prnview_peak_mb(long_stream, pdf));
    huge_s = seconds_since(start);
  }
  if (*std::min_element(small.begin(), small.end()) <= 0 || huge[0] <= 0) {
    state.SkipWithError("PRNVIEW failed");
    return;
  }
  state.counters["peak_mb_10_sheets"] = median(small);
  state.counters["peak_mb_1000_sheets"] = median(large);
  state.counters["peak_mb_100_mb_stream"] = huge[0];
  state.counters["seconds_100_mb_stream"] = huge_s;
  goal("PRNVIEW peak memory, 10 sheets", median(small), small, " MB", "<= 32 MB",
       median(small) <= 32);
  goal("PRNVIEW peak memory, 1,000 sheets", median(large), large, " MB",
       "<= 1.5 x the 10-sheet peak", median(large) <= 1.5 * median(small));
  goal("PRNVIEW peak memory, 100 MB stream", huge[0], huge, " MB", "<= 1.5 x the 10-sheet peak",
       huge[0] <= 1.5 * median(small));
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  render::release_drawing_caches();
  return 0;
}
