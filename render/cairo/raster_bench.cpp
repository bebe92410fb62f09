// The virtual printer on graphics (benchmark; not run by ctest): PRNVIEW
// as a child on a DeskJet capture of 100 sheets, each a full text area of
// 300 dpi raster (3000 rows of 2400 dots, uncompressed: 90 MB in all),
// drawn into a PDF and into 150 dpi PNG pages, three times each.
//
// Goals: at least one sheet per second into either (the DeskJet 500 itself
// takes minutes for such a sheet); peak resident memory within 64 MB, and
// within 1.5 times the peak of a 10-sheet capture (memory holds one sheet,
// whatever the number of sheets).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/goal.h"
#include "render/cairo/cairo_output.h"
#include "render/cairo/prnview_bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRepetitions = 3;
constexpr int kSheets = 100;
constexpr int kRows = 3000;        // 10 inches: the text area of a Letter sheet
constexpr int kRowBytes = 300;     // 8 inches: the logical page

// Diagonal bands of grey and solid, different on every row, so that no
// two rows are alike and every dot is drawn.
void write_raster_capture(const fs::path& path, int sheets) {
  std::ofstream out(path, std::ios::binary);
  out << "\x1b" "E";
  std::string row(kRowBytes, '\0');
  for (int s = 0; s < sheets; ++s) {
    out << "\x1b*t300R\x1b*r0A";
    for (int r = 0; r < kRows; ++r) {
      for (int b = 0; b < kRowBytes; ++b) {
        const int band = ((b * 8 + r + s) / 64) % 4;
        row[static_cast<std::size_t>(b)] =
            static_cast<char>(band == 0 ? 0xff : band == 1 ? (r % 2 ? 0xaa : 0x55) : band == 2 ? 0x11 : 0);
      }
      out << "\x1b*b" << kRowBytes << "W" << row;
    }
    out << "\x1b*rB\f";
  }
}

using render::bench::PrnviewRun;
using render::bench::TempDir;

PrnviewRun prnview(const fs::path& input, const fs::path& output) {
  return render::bench::run_prnview(PRNVIEW_BINARY, "deskjet", input, output);
}

void BM_RasterSheets(benchmark::State& state) {
  TempDir dir;
  const fs::path hundred = dir.path / "hundred.prn", ten = dir.path / "ten.prn";
  write_raster_capture(hundred, kSheets);
  write_raster_capture(ten, 10);
  std::vector<double> pdf_rate, png_rate, pdf_peak, png_peak, ten_peak;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      const PrnviewRun pdf = prnview(hundred, dir.path / "out.pdf");
      const PrnviewRun png = prnview(hundred, dir.path / "page-%d.png");
      const PrnviewRun small = prnview(ten, dir.path / "ten.pdf");
      if (pdf.seconds < 0 || png.seconds < 0 || small.seconds < 0) {
        state.SkipWithError("PRNVIEW failed");
        return;
      }
      pdf_rate.push_back(kSheets / pdf.seconds);
      png_rate.push_back(kSheets / png.seconds);
      pdf_peak.push_back(pdf.peak_mb);
      png_peak.push_back(png.peak_mb);
      ten_peak.push_back(small.peak_mb);
    }
  }
  state.counters["pdf_bytes_per_sheet"] =
      static_cast<double>(fs::file_size(dir.path / "out.pdf")) / kSheets;
  using bench::report_goal;
  using bench::spread_of;
  using bench::Want;
  report_goal("PRNVIEW, 100 sheets of 300 dpi raster into a PDF, sheets per second",
              spread_of(pdf_rate), Want::kAtLeast, 1);
  report_goal("PRNVIEW, 100 sheets of 300 dpi raster into 150 dpi PNG, sheets per second",
              spread_of(png_rate), Want::kAtLeast, 1);
  report_goal("PRNVIEW peak memory, 100 raster sheets into a PDF, MB", spread_of(pdf_peak),
              Want::kAtMost, 64, 1);
  report_goal("PRNVIEW peak memory, 100 raster sheets into PNG, MB", spread_of(png_peak),
              Want::kAtMost, 64, 1);
  report_goal("PRNVIEW peak memory, 100 raster sheets against 10, ratio",
              spread_of({spread_of(pdf_peak).median / spread_of(ten_peak).median}), Want::kAtMost,
              1.5);
}
BENCHMARK(BM_RasterSheets)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  render::release_drawing_caches();
  return 0;
}
