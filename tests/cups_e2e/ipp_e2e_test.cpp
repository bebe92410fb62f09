// The real programs on a printer of today (ippeveprinter on loopback):
// the virtual printer's sheets through LPT1=paper: as PDF or PWG raster
// jobs, and printers that take none of the formats refused at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/cairo/pdf_test_support.h"
#include "tests/cups/cups_server.h"
#include "tests/e2e/sender_e2e.h"

namespace e2e {
namespace {

using render::testing::have_pdftotext;
using render::testing::pdf_words;

constexpr int kJobWaitMs = 20'000;
constexpr const char* kFiveLines = "one\ntwo\nthree\nfour\nfive\n";

class PaperE2e : public SenderE2e {
 protected:
  void SetUp() override {
    SenderE2e::SetUp();
    if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (const char* program : {"SENDINK", "TUNEDJ", "PRNVIEW", "LPTSTAT"})
      if (!std::filesystem::exists(program_path(program))) GTEST_SKIP() << program << " not built";
  }
  void start_printer(const std::string& formats) {
    std::string why;
    printer_ = cups_test::IppEvePrinter::start(formats, &why);
    if (!printer_) GTEST_SKIP() << why;
  }
  Launch launch_to(const std::string& lpt1, std::vector<std::string> arguments,
                   const std::string& paper = "letter") const {
    Launch l = launch(std::move(arguments));
    l.environment = {"LPT1=" + lpt1, "PAPERSIZE=" + paper, "HOME=" + directory_.string()};
    return l;
  }
  // SENDINK's default answers with a budget of 2 rows: three batches.
  void print_five_lines(PtyProgram& p) {
    std::string failure;
    ASSERT_TRUE(answer(p,
                       {{"TO PRINTER (n,Y)?", "\r"},
                        {"CHOOSE (default=5)?", "\r"},
                        {"USE DEFAULT LINE SPACING", "\r"},
                        {"LEFT MARGIN", "\r"},
                        {"MAXIMUM WIDTH OF TEXT", "\r"},
                        {"DELAY BETWEEN CHARACTERS", "\r"},
                        {"MAXIMUM NUMBER OF ROWS", "2\r"}},
                       failure))
        << failure;
    for (int batch = 0; batch < 2; ++batch) {
      ASSERT_TRUE(p.wait_until([&] {
        const std::string screen = p.screen_text();
        size_t n = 0;
        for (size_t at = screen.find("MAXIMUM NUMBER OF ROWS"); at != std::string::npos;
             at = screen.find("MAXIMUM NUMBER OF ROWS", at + 1))
          ++n;
        return n == static_cast<size_t>(batch) + 2;
      })) << p.screen_text();
      p.send("\r");
    }
    ASSERT_TRUE(answer(p, {{"AGAIN (from file selection)", "n\r"}}, failure)) << failure;
    EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
  }
  // The words of a PDF document, in order.
  std::vector<std::string> words_of(const std::string& pdf_bytes, const std::string& name) {
    const std::filesystem::path path = directory_ / name;
    std::ofstream(path, std::ios::binary) << pdf_bytes;
    std::vector<std::string> words;
    for (const auto& page : pdf_words(path))
      for (const auto& word : page) words.push_back(word.text);
    return words;
  }

  std::unique_ptr<cups_test::IppEvePrinter> printer_;
};

// One PDF job per batch; together they read as PRNVIEW's drawing of a
// capture of the same run.
TEST_F(PaperE2e, SendinkSendsOnePdfJobPerBatchWithTheTextOfACapture) {
  start_printer("application/pdf,image/pwg-raster");
  const std::string file = write_file("five.txt", kFiveLines);
  {
    PtyProgram captured(program_path("SENDINK"), launch_to(capture_.string(), {file}));
    print_five_lines(captured);
  }
  PtyProgram p(program_path("SENDINK"), launch_to("paper:" + printer_->uri(), {file}));
  print_five_lines(p);
  const std::vector<std::string> jobs = printer_->documents(3, kJobWaitMs);
  ASSERT_EQ(jobs.size(), 3u) << printer_->log_tail();
  std::vector<std::string> printed;
  for (size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(jobs[i].rfind("%PDF-", 0), 0u) << "job " << i + 1;
    for (std::string& word : words_of(jobs[i], "job" + std::to_string(i) + ".pdf"))
      printed.push_back(std::move(word));
  }
  const std::string drawn = (directory_ / "capture.pdf").string();
  ASSERT_EQ(std::system(("'" + program_path("PRNVIEW") + "' --printer diconix -o '" + drawn +
                         "' '" + capture_.string() + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  std::vector<std::string> expected;
  for (const auto& page : pdf_words(drawn))
    for (const auto& word : page) expected.push_back(word.text);
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(printed, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
}

// Without PDF the sheets go as PWG raster at 300 dpi on the system's A4.
TEST_F(PaperE2e, APrinterWithoutPdfGetsPwgRasterPagesOfTheSystemPaper) {
  start_printer("image/pwg-raster");
  const std::string file = write_file("five.txt", kFiveLines);
  PtyProgram p(program_path("SENDINK"), launch_to("paper:" + printer_->uri(), {file}, "a4"));
  print_five_lines(p);
  const std::vector<std::string> jobs = printer_->documents(3, kJobWaitMs);
  ASSERT_EQ(jobs.size(), 3u) << printer_->log_tail();
  for (const std::string& job : jobs) {
    ASSERT_GT(job.size(), 4u + 1796u);
    EXPECT_EQ(job.substr(0, 4), "RaS2");
    size_t pages = 0;
    for (size_t at = job.find("PwgRaster"); at != std::string::npos;
         at = job.find("PwgRaster", at + 1))
      ++pages;
    EXPECT_EQ(pages, 1u);
    // The page header's width and height in pixels (big-endian, octets
    // 372 and 376 of the header after the 4-byte sync word).
    auto word = [&](size_t at) {
      const auto* b = reinterpret_cast<const unsigned char*>(job.data() + 4 + at);
      return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    };
    EXPECT_EQ(word(372), 2480u);  // 210 mm at 300 dpi
    EXPECT_EQ(word(376), 3507u);  // 297 mm (3507.9 dots, cut as libcups sizes pages)
  }
}

// A set-up command is no sheet of paper: no job. Print Test is one, on
// the system's A4; the set-up holds for the next run too.
TEST_F(PaperE2e, TunedjSetUpItemsSendNothingAndPrintTestSendsOnePage) {
  start_printer("application/pdf");
  Launch l = launch_to("paper:" + printer_->uri(), {}, "a4");
  PtyProgram p(program_path("TUNEDJ"), l);
  ASSERT_TRUE(p.wait_for_text("marGins")) << p.screen_text();
  p.send("l");
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text(" 9")) << p.screen_text();
  p.send(keys::kDown);
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text("Printer set")) << p.screen_text();
  ASSERT_TRUE(p.wait_until([&] { return p.screen_text().find("Printer set") == std::string::npos; }))
      << p.screen_text();
  p.send(keys::kEscape);
  ASSERT_TRUE(p.wait_until([&] { return p.screen_text().find(" 9") == std::string::npos; }))
      << p.screen_text();
  EXPECT_TRUE(printer_->documents(0, 1000).empty());
  p.send("t");
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text("Print Test")) << p.screen_text();
  p.send(keys::kEnter);
  const std::vector<std::string> jobs = printer_->documents(1, kJobWaitMs);
  ASSERT_EQ(jobs.size(), 1u) << printer_->log_tail();
  const std::filesystem::path pdf = directory_ / "test.pdf";
  std::ofstream(pdf, std::ios::binary) << jobs[0];
  const std::string info = "pdfinfo '" + pdf.string() + "' | grep -q 'Page size: *595.2.* x 841.8'";
  EXPECT_EQ(std::system(info.c_str()), 0) << "not an A4 page";
  const auto first = pdf_words(pdf);
  ASSERT_FALSE(first.empty());
  p.kill(SIGTERM);
  p.wait_exit();

  // The next run finds the printer as this one left it: its Print Test
  // lines stand as far apart as they did after the set-up item.
  PtyProgram again(program_path("TUNEDJ"), l);
  ASSERT_TRUE(again.wait_for_text("marGins")) << again.screen_text();
  again.send("t");
  again.send(keys::kEnter);
  ASSERT_TRUE(again.wait_for_text("Print Test")) << again.screen_text();
  again.send(keys::kEnter);
  const std::vector<std::string> later = printer_->documents(2, kJobWaitMs);
  ASSERT_EQ(later.size(), 2u) << printer_->log_tail();
  const std::filesystem::path next = directory_ / "next.pdf";
  std::ofstream(next, std::ios::binary) << later[1];
  const auto second = pdf_words(next);
  ASSERT_FALSE(second.empty());
  auto line_pitch = [](const auto& pages) {
    double top = pages[0][0].y_min;
    for (const auto& word : pages[0])
      if (word.y_min > top + 1) return word.y_min - top;
    return 0.0;
  };
  EXPECT_NE(line_pitch(first), 12.0) << "the set-up item changed the line spacing";
  EXPECT_NEAR(line_pitch(second), line_pitch(first), 0.5);
  again.kill(SIGTERM);
  again.wait_exit();
}

// A printer that takes none of the formats is refused at start, naming
// what it takes; LPTSTAT says the same.
TEST_F(PaperE2e, PrintersThatTakeNoneOfTheFormatsAreRefusedAtStart) {
  start_printer("image/jpeg");
  const std::string file = write_file("five.txt", kFiveLines);
  for (const std::string& lpt1 : {"paper:" + printer_->uri(), printer_->uri()}) {
    PtyProgram p(program_path("SENDINK"), launch_to(lpt1, {file}));
    EXPECT_EQ(p.wait_exit(), 2) << lpt1 << "\n" << p.screen_text();
    EXPECT_TRUE(p.wait_for_text("image/jpeg")) << lpt1 << "\n" << p.screen_text();
  }
  PtyProgram status(program_path("LPTSTAT"), launch_to("paper:" + printer_->uri(), {}));
  status.wait_exit();
  EXPECT_TRUE(status.wait_for_text("Sheets: refused")) << status.screen_text();
}

TEST_F(PaperE2e, LptstatNamesThePrinterTheFormatAndThePaper) {
  start_printer("application/pdf,image/pwg-raster");
  PtyProgram status(program_path("LPTSTAT"), launch_to("paper:" + printer_->uri(true), {}, "a4"));
  EXPECT_EQ(status.wait_exit(), 0) << status.screen_text();
  for (const char* line : {"Printer: ", "State: idle", "Formats: ", "Sheets go as: application/pdf",
                           "Paper: A4 (iso_a4_210x297mm), the system's paper"})
    EXPECT_TRUE(status.wait_for_text(line)) << line << "\n" << status.screen_text();
}

}  // namespace
}  // namespace e2e
