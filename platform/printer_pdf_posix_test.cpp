// LPT1=pdf: in-process: always ready, nothing created until the first
// byte, every byte in PATH.prn at once, the PDF drawn when the port goes
// and drawn again, with the earlier bytes first, by the next run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/printer_posix.h"
#include "render/cairo/pdf_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory from mkdtemp, removed with everything in it when the test
// ends, so runs never see each other's files.
struct PdfDir {
  fs::path path;
  PdfDir() {
    std::string pattern = (fs::temp_directory_path() / "lpt1pdf-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~PdfDir() { fs::remove_all(path); }
  // The LPT1 value for out.pdf inside the directory; the port keeps its bytes in out.pdf.prn
  // beside it.
  std::string lpt1() const { return "pdf:" + (path / "out.pdf").string(); }
  std::string prn() const {
    // Reads the whole byte file at once; a file that does not exist reads as an empty string.
    std::ifstream in(path / "out.pdf.prn", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

void print(PosixPrinter& printer, std::string_view bytes) {
  // ASSERT_EQ inside a void helper ends only the helper at the first refused byte; the calling
  // test still fails.
  for (char c : bytes) ASSERT_EQ(printer.write_byte(static_cast<uint8_t>(c)), kPrinterOk);
}

TEST(PdfPrinter, ReadyAtOnceAndNothingCreatedBeforeTheFirstByte) {
  PdfDir dir;
  BiosData bios;
  auto printer = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "diconix");
  printer->open();
  EXPECT_EQ(printer->status(), kStatusReady);
  EXPECT_EQ(printer->describe(), "virtual printer (Diconix 150), drawn into " +
                                     (dir.path / "out.pdf").string() + " (bytes kept in " +
                                     (dir.path / "out.pdf.prn").string() + ")");
  // Destroying the port is where drawing would happen, yet the directory must stay empty, because
  // neither status nor describe printed a byte.
  printer.reset();
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(PdfPrinter, BytesKeptAndDrawnRunAfterRun) {
  // The pages are read back as words through pdftotext, so without it the test is skipped rather
  // than failed.
  if (!render::testing::have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  PdfDir dir;
  BiosData bios;
  auto first = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "daisy");
  print(*first, "\x1b@first run\r\n\f");
  EXPECT_EQ(dir.prn(), "\x1b@first run\r\n\f");  // at once, before any drawing
  EXPECT_FALSE(fs::exists(dir.path / "out.pdf"));
  // Destroying the first port draws the PDF: one page whose two words are "first run".
  first.reset();
  auto pages = render::testing::pdf_words(dir.path / "out.pdf");
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0].text, "first");

  auto second = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "daisy");
  print(*second, "second run\r\n");
  // The second port appends to out.pdf.prn and redraws all of it, so the first run's page stays
  // first and the second run's page follows.
  second.reset();
  pages = render::testing::pdf_words(dir.path / "out.pdf");
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[1].size(), 2u);
  EXPECT_EQ(pages[1][0].text, "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2)
      << "out.pdf and out.pdf.prn, no temporary file";
}

TEST(PdfPrinter, UnwritablePlaceIsAWriteFault) {
  BiosData bios;
  auto printer = make_posix_printer(&bios, "pdf:/nonexistent-dir/out.pdf", nullptr, "deskjet");
  // The .prn cannot be opened in a missing directory; ENOENT maps to a hardware failure, with
  // strerror's words as the last error.
  EXPECT_EQ(printer->write_byte('x'), kPrinterHardwareFailure);
  EXPECT_EQ(printer->last_error(), "No such file or directory");
}

}  // namespace
}  // namespace platform
