// LPT1=pdf: in-process: always ready, nothing created until the first
// byte, every byte in PATH.prn at once, the PDF drawn when the port goes
// and drawn again by the next run, whose pages follow on a fresh sheet; a
// PDF that cannot be made refused at start, one program at a time, and a
// PDF that cannot be written leaves the old one and says so.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include <fcntl.h>

#include <functional>

#include "lpt1/port.h"
#include "render/cairo/pdf_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct PdfDir {
  fs::path path;
  PdfDir() {
    std::string pattern = (fs::temp_directory_path() / "lpt1pdf-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~PdfDir() { fs::remove_all(path); }
  std::string lpt1() const { return "pdf:" + (path / "out.pdf").string(); }
  std::string prn() const {
    std::ifstream in(path / "out.pdf.prn", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

void print(PosixPrinter& printer, std::string_view bytes) {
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
  printer.reset();
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(PdfPrinter, BytesKeptAndDrawnRunAfterRun) {
  if (!render::testing::have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  PdfDir dir;
  BiosData bios;
  auto first = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "daisy");
  print(*first, "\x1b@first run\r\n");
  EXPECT_EQ(dir.prn(), "\x1b@first run\r\n");  // at once, before any drawing
  EXPECT_FALSE(fs::exists(dir.path / "out.pdf"));
  first.reset();
  auto pages = render::testing::pdf_words(dir.path / "out.pdf");
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0].text, "first");

  auto second = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "daisy");
  print(*second, "second run\r\n");
  second.reset();
  // The second run began at byte 13 of the stream: a fresh sheet there.
  std::ifstream jobs(dir.path / "out.pdf.prn.jobs");
  std::string start;
  std::getline(jobs, start);
  EXPECT_EQ(start, "13");
  pages = render::testing::pdf_words(dir.path / "out.pdf");
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[1].size(), 2u);
  EXPECT_EQ(pages[1][0].text, "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 3)
      << "out.pdf, out.pdf.prn and out.pdf.prn.jobs, no temporary file";
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the port writes on standard error while `run` runs.
std::string standard_error_of(const std::function<void()>& run) {
  std::ostringstream captured;
  std::streambuf* before = std::cerr.rdbuf(captured.rdbuf());
  run();
  std::cerr.rdbuf(before);
  return captured.str();
}

TEST(PdfPrinter, APdfThatCannotBeMadeIsRefusedAtStart) {
  PdfDir dir;
  fs::create_directory(dir.path / "adir.pdf");
  fs::create_directory(dir.path / "x.pdf.prn");
  fs::create_symlink("/dev/shm/platen-link.pdf", dir.path / "link.pdf");
  const std::string d = dir.path.string();
  struct Case {
    std::string path;
    std::string why;
  };
  const Case cases[] = {
      {d + "/noext", "the name of the PDF must end in .pdf"},
      {d + "/adir.pdf", d + "/adir.pdf is a folder"},
      {d + "/x.pdf", d + "/x.pdf.prn is a folder"},
      {d + "/nodir/x.pdf", "the folder " + d + "/nodir does not exist"},
      {"/dev/shm/x.pdf", "a file is never created under /dev (/dev/shm/x.pdf)"},
      {"//tmp/../dev/shm/x.pdf", "a file is never created under /dev (/dev/shm/x.pdf)"},
      {d + "/link.pdf", "a file is never created under /dev (/dev/shm/platen-link.pdf)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    BiosData bios;
    std::string error;
    const std::string lpt1 = "pdf:" + c.path;
    auto printer = make_posix_printer(&bios, lpt1.c_str(), &error, "diconix");
    EXPECT_EQ(error, "LPT1=" + lpt1 + ": " + c.why);
    EXPECT_EQ(printer->target().backend, PrinterBackend::kInvalid);
    EXPECT_EQ(printer->write_byte('x'), kPrinterWriteFault);
  }
  EXPECT_FALSE(fs::exists("/dev/shm/x.pdf.prn"));
  EXPECT_FALSE(fs::exists("/dev/shm/platen-link.pdf.prn"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 3);
}

// From the first byte one program holds the virtual printer; a second one
// finds it busy and fails after the time-out, and prints once the first
// has ended and drawn. Each run is a job of its own, never interleaved.
TEST(PdfPrinter, OneProgramPrintsIntoItAtATime) {
  PdfDir dir;
  BiosData bios;
  bios.printer_timeout[0] = 0;  // the busy wait ends at once
  auto first = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "diconix");
  auto second = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "diconix");
  print(*first, "AAA");
  const std::string prn = (dir.path / "out.pdf.prn").string();
  EXPECT_EQ(second->status(), kStatusBusy);
  EXPECT_EQ(second->last_error(), "another program prints into " + prn);
  EXPECT_EQ(second->write_byte('B'), kPrinterWriteFault);
  EXPECT_EQ(second->last_error(), "time-out: another program prints into " + prn);
  EXPECT_EQ(first->status(), kStatusReady);
  print(*first, "aaa\r\n");
  standard_error_of([&] { first.reset(); });
  EXPECT_EQ(second->status(), kStatusReady);
  print(*second, "BBB\r\n");
  standard_error_of([&] { second.reset(); });
  EXPECT_EQ(dir.prn(), "AAAaaa\r\nBBB\r\n");
  EXPECT_EQ(read(dir.path / "out.pdf.prn.jobs"), "8\n");
}

// A .prn removed or started afresh starts its jobs afresh; starts that do
// not fit the stream are ignored with a note, never a sheet begun inside a
// word.
TEST(PdfPrinter, JobStartsBelongToTheirStream) {
  if (!render::testing::have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  PdfDir dir;
  BiosData bios;
  for (const char* run : {"Platen\r\n", "again\r\n"}) {
    auto printer = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "diconix");
    print(*printer, run);
    standard_error_of([&] { printer.reset(); });
  }
  EXPECT_EQ(read(dir.path / "out.pdf.prn.jobs"), "8\n");
  fs::remove(dir.path / "out.pdf.prn");
  auto fresh = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "diconix");
  print(*fresh, "Platen sample text\r\n");
  std::string said = standard_error_of([&] { fresh.reset(); });
  EXPECT_FALSE(fs::exists(dir.path / "out.pdf.prn.jobs"));
  auto pages = render::testing::pdf_words(dir.path / "out.pdf");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].size(), 3u);

  // A jobs file from elsewhere, past the end of this stream.
  std::ofstream(dir.path / "out.pdf.prn.jobs") << "4\n9000\n";
  auto next = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "diconix");
  print(*next, "more\r\n");
  said = standard_error_of([&] { next.reset(); });
  const std::string jobs = (dir.path / "out.pdf.prn.jobs").string();
  EXPECT_EQ(said, "LPT1=pdf: " + jobs +
                      " does not fit the stream (a job start at byte 9000, the stream has 26): "
                      "drawn as one job\n"
                      "LPT1: drawn into " + (dir.path / "out.pdf").string() + "\n");
  EXPECT_EQ(render::testing::pdf_words(dir.path / "out.pdf").size(), 1u);
}

// A PDF that cannot be written (here larger than the process may make a
// file) leaves the old PDF, no temporary file and the bytes in PATH.prn;
// the program says so instead of "drawn into" and ends with status 1.
TEST(PdfPrinter, APdfThatCannotBeWrittenLeavesTheOldOneAndEndsWithStatusOne) {
  PdfDir dir;
  const fs::path pdf = dir.path / "out.pdf";
  std::ofstream(pdf) << "old";
  const fs::path said = dir.path.parent_path() / (dir.path.filename().string() + ".err");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small{2000, 2000};  // a PDF with its face is larger
    setrlimit(RLIMIT_FSIZE, &small);
    BiosData bios;
    auto printer = make_posix_printer(&bios, dir.lpt1().c_str(), nullptr, "diconix");
    for (char c : std::string("a line\r\n"))
      if (printer->write_byte(static_cast<uint8_t>(c)) != kPrinterOk) _exit(3);
    printer.release();  // drawn at the end of the program, as on the host
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string message = read(said);
  fs::remove(said);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << message;
  EXPECT_EQ(message, "LPT1=pdf: cannot write " + pdf.string() + ": File too large\n" +
                         "LPT1: nothing drawn into " + pdf.string() + "; the bytes are kept in " +
                         pdf.string() + ".prn\n");
  EXPECT_EQ(read(pdf), "old");
  EXPECT_EQ(dir.prn(), "a line\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2)
      << "out.pdf and out.pdf.prn, no temporary file";
}

}  // namespace
}  // namespace platform
