// PRNVIEW's command line and whole runs in-process: options, errors with
// exit code 2, a capture drawn, the skipped sequences listed.
#include "render/cairo/prnview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "render/cairo/pdf_test_support.h"

namespace render {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "prnview_XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
    return path / name;
  }
};

TEST(Prnview, Options) {
  struct Case {
    std::vector<std::string> words;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {{"--printer", "diconix", "-o", "a.pdf", "in.prn"}, ""},
      {{"--printer=deskjet", "--paper=a4", "--dpi=300", "--output=p%d.png"}, ""},
      {{"--printer", "gabriele", "--wheel", "ascii", "-o", "a.PDF", "--", "-in"}, ""},
      {{"-o", "a.pdf"}, "--printer is needed (gabriele, diconix, daisy or deskjet)"},
      {{"--printer", "epson", "-o", "a.pdf"},
       "unknown printer 'epson' (gabriele, diconix, daisy or deskjet)"},
      {{"--printer", "daisy"}, "-o OUT is needed (a .pdf or .png file)"},
      {{"--printer", "daisy", "-o", "a.ps"}, "-o must name a .pdf or .png file"},
      {{"--printer", "daisy", "-o", "a%s.png"},
       "only one %d (the page number) and %% may stand in a PNG name"},
      {{"--printer", "daisy", "-o", "a.pdf", "--paper", "legal"},
       "unknown paper 'legal' (letter or a4)"},
      {{"--printer", "daisy", "-o", "a.pdf", "--dpi", "5"},
       "--dpi takes a number from 10 to 1200, not '5'"},
      {{"--printer", "daisy", "-o", "a.pdf", "--dpi", "12x"},
       "--dpi takes a number from 10 to 1200, not '12x'"},
      {{"--printer", "daisy", "-o", "a.pdf", "--wheel"}, "option --wheel needs a value"},
      {{"--printer", "daisy", "-o", "a.pdf", "--colour"}, "unknown option --colour"},
      {{"--printer", "daisy", "-o", "a.pdf", "x", "y"}, "one input file at most ('x' and 'y')"},
  };
  for (const Case& c : cases) {
    PrnviewOptions options;
    std::string error;
    const bool ok = read_prnview_options(c.words, &options, &error);
    EXPECT_EQ(error, c.error) << c.words.size();
    EXPECT_EQ(ok, c.error.empty());
  }
  PrnviewOptions options;
  std::string error;
  ASSERT_TRUE(read_prnview_options(
      {"--printer", "gabriele", "--paper", "a4", "--wheel", "ascii", "-o", "x.png", "--dpi", "72"},
      &options, &error));
  EXPECT_EQ(options.printer, Printer::kGabriele);
  EXPECT_EQ(options.emulation.paper.width_pt, kA4.width_pt);
  EXPECT_EQ(options.emulation.wheel, Wheel::kAscii);
  EXPECT_EQ(options.dpi, 72);
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

Outcome prnview(const std::vector<std::string>& words) {
  std::ostringstream out, err;
  Outcome r;
  r.code = prnview_main(words, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(Prnview, HelpVersionAndErrors) {
  EXPECT_EQ(prnview({"--help"}).code, 0);
  EXPECT_NE(prnview({"--help"}).out.find("Usage: PRNVIEW --printer"), std::string::npos);
  EXPECT_EQ(prnview({"--version"}).out.rfind("PRNVIEW ", 0), 0u);
  const Outcome bad = prnview({"--printer", "laser", "-o", "x.pdf"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err,
            "PRNVIEW: unknown printer 'laser' (gabriele, diconix, daisy or deskjet)\n"
            "Try 'PRNVIEW --help'.\n");
  TempDir dir;
  const Outcome missing =
      prnview({"--printer", "daisy", "-o", (dir.path / "x.pdf").string(), "/no/such.prn"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "PRNVIEW: cannot read /no/such.prn: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir.path / "x.pdf"));
  const fs::path in = dir.file("in.prn", "x");
  const Outcome unwritable = prnview({"--printer", "daisy", "-o", "/no/such/x.pdf", in.string()});
  EXPECT_EQ(unwritable.code, 1);
  EXPECT_NE(unwritable.err.find("cannot write /no/such/x.pdf"), std::string::npos);
}

TEST(Prnview, CaptureDrawnAndSkippedSequencesListed) {
  TempDir dir;
  const fs::path in =
      dir.file("cap.prn", "\x1b@\x1bI\x02Hello\x1bq\r\n\fpage two\x1bq\x1bz\r\n\x1b");
  const fs::path pdf = dir.path / "out.pdf";
  const Outcome run = prnview({"--printer", "daisy", "-o", pdf.string(), in.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err,
            "PRNVIEW: skipped ESC \"q\" (first at byte 10)\n"
            "PRNVIEW: skipped ESC \"z\" (first at byte 25)\n"
            "PRNVIEW: skipped ESC cut short at the end (first at byte 29)\n");
  if (!testing::have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const testing::PdfPages pages = testing::pdf_words(pdf);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].size(), 1u);
  EXPECT_EQ(pages[0][0].text, "Hello");
  ASSERT_EQ(pages[1].size(), 2u);
}

}  // namespace
}  // namespace render
