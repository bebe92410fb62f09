// PRNVIEW's command line and whole runs in-process: options, errors with
// exit code 2, a capture drawn, the skipped sequences listed.
#include "render/cairo/prnview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "render/cairo/pdf_test_support.h"
#include "render/cairo/whole_file_test_support.h"

namespace render {
namespace {

namespace fs = std::filesystem;

// Each instance makes its own new folder and removes it, with everything in it, when destroyed;
// mkdtemp fills in the XXXXXX of the pattern in place, which is why it gets the string's writable
// buffer.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "prnview_XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  // The unnamed ofstream is flushed and closed at the end of its statement, so the file is
  // complete before its path is returned to the test.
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
  // An error must match word for word, so any change to a message in the parser has to be made
  // here too.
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
      {{"--printer", "daisy", "-o", "a.pdf", "--colour"}, "unknown option '--colour'"},
      {{"--printer", "daisy", "-o", "a.pdf", "x", "y"}, "one input file at most ('x' and 'y')"},
  };
  for (const Case& c : cases) {
    PrnviewOptions options;
    std::string error;
    const bool ok = read_prnview_options(c.words, &options, &error);
    // The count of words is printed only to tell apart the case that failed.
    EXPECT_EQ(error, c.error) << c.words.size();
    // Success must go with an empty error and failure with a message, never both or neither.
    EXPECT_EQ(ok, c.error.empty());
  }
  PrnviewOptions options;
  std::string error;
  // After the error cases, one accepted command line is checked for the values it actually stores.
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

// Runs prnview_main in-process on string streams; the version text is passed in, so --version must
// print exactly "PRNVIEW 1.0\n".
Outcome prnview(const std::vector<std::string>& words) {
  std::ostringstream out, err;
  Outcome r;
  r.code = prnview_main(words, out, err, "PRNVIEW 1.0\n");
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(Prnview, HelpVersionAndErrors) {
  EXPECT_EQ(prnview({"--help"}).code, 0);
  EXPECT_NE(prnview({"--help"}).out.find("Usage: PRNVIEW --printer"), std::string::npos);
  EXPECT_EQ(prnview({"--version"}).out, "PRNVIEW 1.0\n");
  const Outcome bad = prnview({"--printer", "laser", "-o", "x.pdf"});
  // A usage error is exit code 2, and its message, prefixed "PRNVIEW: ", is followed by the usage
  // line.
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err, "PRNVIEW: unknown printer 'laser' (gabriele, diconix, daisy or deskjet)\n" +
                         prnview_usage_line());
  TempDir dir;
  const Outcome missing =
      prnview({"--printer", "daisy", "-o", (dir.path / "x.pdf").string(), "/no/such.prn"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "PRNVIEW: cannot read /no/such.prn: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir.path / "x.pdf"));
  const fs::path in = dir.file("in.prn", "x");
  // An output that cannot be made is exit code 1, not 2; the message names the folder and the
  // system's reason, as WholeFile::create writes it.
  const Outcome unwritable = prnview({"--printer", "daisy", "-o", "/no/such/x.pdf", in.string()});
  EXPECT_EQ(unwritable.code, 1);
  EXPECT_EQ(unwritable.err,
            "PRNVIEW: cannot write /no/such/x.pdf: cannot create a file in /no/such: No such "
            "file or directory\n");
}

TEST(Prnview, NeverWritesOverItsInput) {
  struct Case {
    const char* what;
    std::string input;               // created with the bytes
    std::vector<std::string> links;  // "link>target": a symbolic link, "link=target" a hard one
    std::string output;
  };
  const Case cases[] = {
      {"the same PDF", "same.pdf", {}, "same.pdf"},
      {"a symbolic link to it", "in.pdf", {"ln.pdf>in.pdf"}, "ln.pdf"},
      {"a hard link to it", "in.prn", {"hard.pdf=in.prn"}, "hard.pdf"},
      {"through another spelling", "in.pdf", {}, "./sub/../in.pdf"},
      {"PNG page 1 of a pattern", "p1.png", {}, "p%d.png"},
      {"PNG page 3 of a pattern", "p3.png", {}, "p%d.png"},
      {"PNG page 12 without a number", "out-12.png", {}, "out.png"},
      {"PNG page 2 through a link", "in.prn", {"x2.png>in.prn"}, "x%d.png"},
  };
  // Two form feeds make three pages, so the pattern p%d.png writes p1.png to p3.png, and the page
  // 3 case can hit its input.
  const std::string bytes = "first\r\n\fsecond\r\n\fthird\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir.path / "sub");
    const fs::path in = dir.file(c.input, bytes);
    for (const std::string& link : c.links) {
      // The character at sep picks the kind of link; create_symlink(to, from) makes a link at
      // `from` that points to `to`.
      const std::size_t sep = link.find_first_of(">=");
      const fs::path from = dir.path / link.substr(0, sep);
      const fs::path to = dir.path / link.substr(sep + 1);
      link[sep] == '>' ? fs::create_symlink(to, from) : fs::create_hard_link(to, from);
    }
    const std::string out = (dir.path / c.output).string();
    const Outcome run = prnview({"--printer", "daisy", "-o", out, in.string()});
    // Each case is refused with code 2 before anything is drawn, and the input keeps its bytes.
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "PRNVIEW: -o " + out + " would write over the input " + in.string() + "\n");
    EXPECT_EQ(testing::read_whole(in), bytes);
  }
  // Other pages of the pattern beside the input are fine.
  TempDir dir;
  // p1x.png is not any page's name, so the run succeeds and writes all three pages beside it.
  const fs::path in = dir.file("p1x.png", bytes);
  EXPECT_EQ(
      prnview({"--printer", "daisy", "-o", (dir.path / "p%d.png").string(), in.string()}).code, 0);
  EXPECT_EQ(testing::names_in(dir.path), "p1.png p1x.png p2.png p3.png");
}

TEST(Prnview, JobsFileMustBeARegularFileThatFitsTheStream) {
  TempDir dir;
  const fs::path in = dir.file("in.prn", "one\r\ntwo\r\n");
  const std::string pdf = (dir.path / "out.pdf").string();
  const Outcome folder =
      prnview({"--printer", "diconix", "--jobs", dir.path.string(), "-o", pdf, in.string()});
  EXPECT_EQ(folder.code, 2);
  // A folder given to --jobs is a usage error, code 2, with no PDF made.
  EXPECT_EQ(folder.err, "PRNVIEW: --jobs: " + dir.path.string() +
                            " is not a regular file (the job starts, one byte offset a line)\n");
  EXPECT_FALSE(fs::exists(pdf));
  // Starts of an earlier, longer stream: ignored with a note.
  const fs::path stale = dir.file("stale.jobs", "5\n5000\n");
  const Outcome run =
      prnview({"--printer", "diconix", "--jobs", stale.string(), "-o", pdf, in.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "PRNVIEW: " + stale.string() +
                         " does not fit the stream (a job start at byte 5000, the stream has 10): "
                         "drawn as one job\n");
  if (testing::have_pdftotext()) {
    // One job means one page.
    EXPECT_EQ(testing::pdf_words(pdf).size(), 1u);
  }
}

TEST(Prnview, JobStartsParsed) {
  struct Case {
    std::string text;
    std::vector<uint64_t> starts;
  };
  // Starts come out sorted; blank lines, lines that are not numbers and a number too large for 64
  // bits are skipped, and a last line with no newline is still read.
  const Case cases[] = {
      {"", {}},
      {"13\n", {13}},
      {"40\n7\n", {7, 40}},
      {"7\nnoise\n\n99999999999999999999999\n12", {7, 12}},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> starts;
    parse_job_starts(c.text, &starts);
    EXPECT_EQ(starts, c.starts) << c.text;
  }
}

TEST(Prnview, AFullDiskIsExitOneWithTheReasonAndTheOldOutputKept) {
  TempDir dir;
  const fs::path in = dir.file("in.prn", "a line\r\n\fanother\r\n");
  const fs::path pdf = dir.file("out.pdf", "old");
  // The scripted disk runs out of room before the PDF is done, so the write fails with ENOSPC.
  testing::ScriptedDisk disk{.room = 600};
  const FileCalls calls = disk.calls();
  const int fd = ::open(in.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::ostringstream err;
  // render_stream is called directly because only it takes the replacement FileCalls.
  EXPECT_EQ(render_stream(fd, Printer::kDiconix, {}, 150, pdf.string(), err, "PRNVIEW", {}, &calls),
            1);
  ::close(fd);
  EXPECT_EQ(err.str(), "PRNVIEW: cannot write " + pdf.string() + ": No space left on device\n");
  // The earlier contents stay at the name, and names_in shows no temporary file left behind.
  EXPECT_EQ(testing::read_whole(pdf), "old");
  EXPECT_EQ(testing::names_in(dir.path), "in.prn out.pdf");
}

TEST(Prnview, JobsStartFreshSheets) {
  if (!testing::have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TempDir dir;
  // ESC ! with 0x20 sets double width at the start; a job start at byte 7 puts "two" on a fresh
  // sheet without undoing that mode.
  const fs::path in = dir.file("two.prn", "\x1b!\x20one\r\ntwo\r\n");
  const fs::path jobs = dir.file("two.jobs", "7\n");
  const fs::path pdf = dir.path / "out.pdf";
  ASSERT_EQ(
      prnview({"--printer", "diconix", "--jobs", jobs.string(), "-o", pdf.string(), in.string()})
          .code,
      0);
  const testing::PdfPages pages = testing::pdf_words(pdf);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[1].size(), 1u);
  EXPECT_EQ(pages[1][0].text, "two");
  // Three characters at 14.4 points each, within half a point.
  EXPECT_NEAR(pages[1][0].x_max - pages[1][0].x_min, 3 * 14.4, 0.5);  // still double width
  // A missing file of jobs is one job.
  ASSERT_EQ(prnview({"--printer", "diconix", "--jobs", (dir.path / "none").string(), "-o",
                     pdf.string(), in.string()})
                .code,
            0);
  EXPECT_EQ(testing::pdf_words(pdf).size(), 1u);
}

TEST(Prnview, CaptureDrawnAndSkippedSequencesListed) {
  TempDir dir;
  // Byte offsets: ESC @ at 0, ESC I 2 at 2, "Hello" at 5, ESC q at 10, then CR LF FF at 12 to 14,
  // "page two" at 15, ESC q again at 23, ESC z at 25, CR LF, and a lone ESC at 29.
  const fs::path in =
      dir.file("cap.prn", "\x1b@\x1bI\x02Hello\x1bq\r\n\fpage two\x1bq\x1bz\r\n\x1b");
  const fs::path pdf = dir.path / "out.pdf";
  const Outcome run = prnview({"--printer", "daisy", "-o", pdf.string(), in.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  // A sequence seen twice, like ESC q at 10 and 23, is listed once, with its first offset.
  EXPECT_EQ(run.err,
            "PRNVIEW: skipped ESC \"q\" (first at byte 10)\n"
            "PRNVIEW: skipped ESC \"z\" (first at byte 25)\n"
            "PRNVIEW: skipped ESC cut short at the end (first at byte 29)\n");
  // The exit code and messages are checked before this skip, so they run even without pdftotext.
  if (!testing::have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const testing::PdfPages pages = testing::pdf_words(pdf);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].size(), 1u);
  EXPECT_EQ(pages[0][0].text, "Hello");
  // Page two holds the words "page" and "two".
  ASSERT_EQ(pages[1].size(), 2u);
}

}  // namespace
}  // namespace render
