// The virtual printer onto a printer of today next to the one into a PDF
// (a benchmark; not run by ctest).
//
// BM_PaperAgainstPdf: the same bytes (kSheets sheets of 60 text rows for
// the Diconix, form feeds between them) go through the printer port of
// LPT1=paper:ipp://... (ippeveprinter on loopback, taking PDF) and of
// LPT1=pdf:PATH, alternating in the same run. Each is timed from the first
// byte to its job done: for paper: until the printer has answered for the
// whole PDF document (the job's end, as a program's wait for the user
// makes it); for pdf: until the PDF is in place (the port's end). Counters:
// sheets per second of each and their ratio (paper: / pdf:), the median of
// the repetitions with its spread. No goal: the figure is reported.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/goal.h"
#include "lpt1/port.h"
#include "tests/cups/cups_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSheets = 20;
constexpr int kRepetitions = 5;

std::string sheets_of_text() {
  std::string bytes = "\x1b@";
  for (int sheet = 0; sheet < kSheets; ++sheet) {
    for (int row = 0; row < 60; ++row)
      bytes += "Sheet " + std::to_string(sheet + 1) + ", row " + std::to_string(row + 1) +
               ": the quick brown fox jumps over the lazy dog.\r\n";
    bytes += "\x0c";
  }
  return bytes;
}

// Seconds from the first byte to the job done; 0 on failure.
double run(const std::string& lpt1, const std::string& bytes, bool end_job) {
  platform::BiosData bios;
  std::string error;
  auto printer = platform::make_posix_printer(&bios, lpt1.c_str(), &error, "diconix");
  if (!error.empty()) return 0;
  const auto start = Clock::now();
  for (char c : bytes)
    if (printer->write_byte(static_cast<uint8_t>(c)) != 0) return 0;
  if (end_job) {
    printer->end_job();
    if (printer->settle() != 0) return 0;
  }
  printer.reset();  // pdf: draws the PDF here
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PaperAgainstPdf(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  std::string why;
  auto printer = cups_test::IppEvePrinter::start("application/pdf", &why);
  if (!printer) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::string pdf = printer->folder() + "/out.pdf";
  const std::string bytes = sheets_of_text();
  std::vector<double> paper_rates, pdf_rates, ratios;
  for (auto _ : state) {
    for (int i = 0; i < kRepetitions; ++i) {
      std::filesystem::remove(pdf);
      std::filesystem::remove(pdf + ".prn");
      std::filesystem::remove(pdf + ".prn.jobs");
      const double paper_s = run("paper:" + printer->uri(), bytes, true);
      const double pdf_s = run("pdf:" + pdf, bytes, false);
      if (paper_s <= 0 || pdf_s <= 0 || !std::filesystem::exists(pdf)) {
        state.SkipWithError("a run failed");
        return;
      }
      paper_rates.push_back(kSheets / paper_s);
      pdf_rates.push_back(kSheets / pdf_s);
      ratios.push_back(pdf_s / paper_s);
    }
  }
  const bench::Spread paper = bench::spread_of(paper_rates);
  const bench::Spread into_pdf = bench::spread_of(pdf_rates);
  const bench::Spread ratio = bench::spread_of(ratios);
  state.counters["paper_sheets_per_s"] = paper.median;
  state.counters["pdf_sheets_per_s"] = into_pdf.median;
  state.counters["paper_over_pdf"] = ratio.median;
  std::printf("paper: %.1f sheets/s (%.1f-%.1f), pdf: %.1f sheets/s (%.1f-%.1f), ratio %.2f "
              "(%.2f-%.2f)\n",
              paper.median, paper.min, paper.max, into_pdf.median, into_pdf.min, into_pdf.max,
              ratio.median, ratio.min, ratio.max);
}
BENCHMARK(BM_PaperAgainstPdf)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
