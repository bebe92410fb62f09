// The drawing edge: a PDF whose text poppler reads back at the emulation's
// places, PNG pages of the right size with ink where the text stands, the
// page names, and the output left whole or not at all.
#include "render/cairo/cairo_output.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/cairo/pdf_test_support.h"
#include "render/cairo/whole_file_test_support.h"
#include "render/emulation.h"

namespace render {
namespace {

namespace fs = std::filesystem;
using testing::have_pdftotext;
using testing::pdf_words;
using testing::ScriptedDisk;
using testing::Word;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "render_cairo_XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Renders `bytes` for `printer` into `out`.
int render_to(Printer printer, std::string_view bytes, const fs::path& out) {
  std::string error;
  auto output = CairoOutput::open(out.string(), {}, &error);
  EXPECT_TRUE(output) << error;
  if (!output) return 0;
  auto emulation = make_emulation(
      printer, {}, [&](const Page& page) { EXPECT_TRUE(output->add_page(page, &error)) << error; });
  emulation->feed(bytes);
  emulation->finish();
  EXPECT_TRUE(output->close(&error)) << error;
  return output->pages();
}

TEST(CairoOutput, PdfTextAtThePitchAndSpacing) {
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TempDir dir;
  const fs::path pdf = dir.path / "out.pdf";
  // Diconix: 10 cpi, then double width condensed (8.4 pt) at 1/8 inch.
  const std::string bytes = "\x1b@\x1bx1" + std::string(40, 'M') +
                            "\r\n\x1b!\x24\x1b"
                            "0" +
                            std::string(20, 'W') + "\r\n" + "next\r\n\fsecond sheet\r\n";
  ASSERT_EQ(render_to(Printer::kDiconix, bytes, pdf), 2);
  const std::string data = read_file(pdf);
  EXPECT_EQ(data.rfind("%PDF-", 0), 0u);
  EXPECT_NE(data.find("%%EOF", data.size() - 16), std::string::npos);
  const auto pages = pdf_words(pdf);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_GE(pages[0].size(), 3u);
  const Word& m = pages[0][0];
  const Word& w = pages[0][1];
  EXPECT_EQ(m.text, std::string(40, 'M'));
  EXPECT_EQ(w.text, std::string(20, 'W'));
  EXPECT_EQ(pages[0][2].text, "next");
  EXPECT_NEAR(m.x_min, 18, 0.5);
  EXPECT_NEAR(m.x_max - m.x_min, 40 * 7.2, 0.5);
  EXPECT_NEAR(w.x_max - w.x_min, 20 * 8.4, 0.5);
  // Line spacing: 1/6 inch to the second line, 1/8 inch to the third.
  EXPECT_NEAR(w.y_max - m.y_max, 12, 0.5);
  EXPECT_NEAR(pages[0][2].y_max - w.y_max, 9, 0.5);
  ASSERT_EQ(pages[1].size(), 2u);
  EXPECT_EQ(pages[1][0].text, "second");
}

TEST(CairoOutput, WheelLettersAreText) {
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TempDir dir;
  const fs::path pdf = dir.path / "wheel.pdf";
  ASSERT_EQ(render_to(Printer::kGabriele, "]pple p{{ r}}k\r\n", pdf), 1);
  const auto pages = pdf_words(pdf);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 3u);
  EXPECT_EQ(pages[0][0].text, "Äpple");
  EXPECT_EQ(pages[0][1].text, "pää");
  EXPECT_EQ(pages[0][2].text, "rååk");
}

TEST(CairoOutput, EmptyStreamGivesOneBlankSheet) {
  TempDir dir;
  const fs::path pdf = dir.path / "empty.pdf";
  EXPECT_EQ(render_to(Printer::kDeskJet, "", pdf), 1);
  EXPECT_EQ(read_file(pdf).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1)
      << "no temporary file left";
}

// Counts dark pixels inside a box of points.
int ink_in(cairo_surface_t* image, double dpi, double x0, double y0, double x1, double y1) {
  const double s = dpi / 72;
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  int dark = 0;
  for (int y = static_cast<int>(y0 * s); y < static_cast<int>(y1 * s); ++y)
    for (int x = static_cast<int>(x0 * s); x < static_cast<int>(x1 * s); ++x) {
      const unsigned char* px = data + y * stride + x * 4;
      if (px[0] < 128 && px[1] < 128 && px[2] < 128) ++dark;
    }
  return dark;
}

TEST(CairoOutput, PngPagesHaveTheSheetSizeAndInkWhereTheTextStands) {
  TempDir dir;
  const fs::path pattern = dir.path / "page-%d.png";
  ASSERT_EQ(render_to(Printer::kDaisy, "\x1b@\x1bI\x02HHHHHHHHHH\r\n\fHHHH\r\n", pattern), 2);
  cairo_surface_t* image =
      cairo_image_surface_create_from_png((dir.path / "page-1.png").string().c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 1275);  // 8.5 inches at 150 dpi
  EXPECT_EQ(cairo_image_surface_get_height(image), 1650);
  // Ten H from 18 pt, baseline 36 pt; nothing beside or below them.
  EXPECT_GT(ink_in(image, 150, 18, 28, 18 + 72, 36), 500);
  EXPECT_EQ(ink_in(image, 150, 18 + 75, 20, 300, 40), 0);
  EXPECT_EQ(ink_in(image, 150, 0, 60, 612, 792), 0);
  cairo_surface_destroy(image);
  EXPECT_TRUE(fs::exists(dir.path / "page-2.png"));
}

// A block of dots; `rows` as '#' (ink) and '.'.
Dots dots_block(double x_pt, double y_pt, double dot_pt, const std::vector<std::string>& rows) {
  Dots d;
  d.x_pt = static_cast<float>(x_pt);
  d.y_pt = static_cast<float>(y_pt);
  d.dot_width_pt = d.dot_height_pt = static_cast<float>(dot_pt);
  d.width = static_cast<uint32_t>(rows[0].size());
  d.rows = static_cast<uint32_t>(rows.size());
  d.bits.assign(d.stride() * d.rows, 0);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == '#') d.bits[r * d.stride() + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  return d;
}

// Draws one sheet into `path` (PDF or PNG at `dpi`).
void draw_sheet(const Page& page, const fs::path& path, int dpi) {
  std::string error;
  OutputOptions options;
  options.dpi = dpi;
  auto output = CairoOutput::open(path.string(), options, &error);
  ASSERT_TRUE(output) << error;
  ASSERT_TRUE(output->add_page(page, &error)) << error;
  ASSERT_TRUE(output->close(&error)) << error;
}

// Dots of a pixel or more are drawn sharp, each where it stands: the first
// dot of a row is the top bit of its byte, whatever the host's byte order.
TEST(CairoOutput, PngDotsSharpAtTheirPlace) {
  TempDir dir;
  Page page;
  // 72 dpi dots drawn at 144 dpi: 2 x 2 pixels each.
  page.dots.push_back(dots_block(36, 72, 1, std::vector<std::string>(8, "#########.......")));
  page.dots.push_back(dots_block(144, 144, 1, {"#.........", ".........."}));
  draw_sheet(page, dir.path / "dots.png", 144);
  cairo_surface_t* image =
      cairo_image_surface_create_from_png((dir.path / "dots.png").string().c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(ink_in(image, 144, 36, 72, 36 + 9, 72 + 8), 9 * 8 * 4);
  EXPECT_EQ(ink_in(image, 144, 144, 144, 145, 145), 4);
  EXPECT_EQ(ink_in(image, 144, 0, 0, 612, 792), 9 * 8 * 4 + 4) << "ink outside the dots";
  cairo_surface_destroy(image);
}

// Dots smaller than a pixel average to grey: a 300 dpi checkerboard drawn
// at 150 dpi is neither black nor white.
TEST(CairoOutput, PngDotsSmallerThanAPixelAverage) {
  TempDir dir;
  std::vector<std::string> board;
  for (int r = 0; r < 60; ++r) {
    std::string row;
    for (int c = 0; c < 60; ++c) row += (r + c) % 2 == 0 ? '#' : '.';
    board.push_back(row);
  }
  Page page;
  page.dots.push_back(dots_block(72, 72, 0.24, board));
  draw_sheet(page, dir.path / "board.png", 150);
  cairo_surface_t* image =
      cairo_image_surface_create_from_png((dir.path / "board.png").string().c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  int grey = 0;
  // The inner 28 x 28 pixels of the 30 x 30 the board covers.
  for (int y = 151; y < 179; ++y)
    for (int x = 151; x < 179; ++x)
      if (data[y * stride + x * 4 + 1] > 64 && data[y * stride + x * 4 + 1] < 192) ++grey;
  EXPECT_GT(grey, 28 * 28 * 9 / 10);
  cairo_surface_destroy(image);
}

// In a PDF each block is one image mask at its own resolution; it holds no
// text.
TEST(CairoOutput, PdfDotsAreOneImageMaskPerBlock) {
  if (!have_pdftotext() || std::system("pdfimages -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext and pdfimages (poppler-utils) are not installed";
  TempDir dir;
  Page page;
  page.dots.push_back(dots_block(72, 72, 0.24, std::vector<std::string>(300, std::string(300, '#'))));
  page.dots.push_back(dots_block(72, 200, 1.2, std::vector<std::string>(8, "#.#.")));
  Glyph g;
  g.character = U'A';
  g.x_pt = 72;
  g.y_pt = 60;
  page.glyphs.push_back(g);
  const fs::path pdf = dir.path / "dots.pdf";
  draw_sheet(page, pdf, 150);
  const fs::path list = dir.path / "list.txt";
  ASSERT_EQ(std::system(("pdfimages -list '" + pdf.string() + "' > '" + list.string() + "'").c_str()), 0);
  std::istringstream lines(read_file(list));
  std::string line;
  std::vector<std::string> images;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string page_no, number, type, width, height;
    words >> page_no >> number >> type >> width >> height;
    if (type == "stencil" || type == "image") images.push_back(type + " " + width + "x" + height);
  }
  EXPECT_EQ(images, (std::vector<std::string>{"stencil 300x300", "stencil 4x8"}));
  const auto pages = pdf_words(pdf);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 1u);
  EXPECT_EQ(pages[0][0].text, "A");
}

TEST(CairoOutput, PngNames) {
  struct Case {
    std::string pattern;
    int page;
    std::string name;
  };
  const Case cases[] = {
      {"p%d.png", 3, "p3.png"},    {"p%%%d.png", 12, "p%12.png"},  {"out.png", 1, "out.png"},
      {"out.png", 2, "out-2.png"}, {"a%db%d.png", 2, "a2b%d.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(png_page_name(c.pattern, c.page), c.name) << c.pattern;
  std::string error;
  EXPECT_TRUE(valid_png_pattern("p%d-%%.png", &error));
  EXPECT_FALSE(valid_png_pattern("p%s.png", &error));
  EXPECT_FALSE(valid_png_pattern("p%d%d.png", &error));
  EXPECT_FALSE(output_format("out.txt").has_value());
  EXPECT_EQ(output_format("OUT.PDF"), OutputFormat::kPdf);
}

TEST(CairoOutput, UnwritablePlaceIsAnError) {
  std::string error;
  EXPECT_FALSE(CairoOutput::open("/nonexistent-dir/out.pdf", {}, &error));
  EXPECT_NE(error.find("/nonexistent-dir/out.pdf"), std::string::npos) << error;
}

// Renders `bytes` through a scripted disk; the first error met, empty when
// the output was put in place.
std::string render_through(ScriptedDisk& disk, std::string_view bytes, const fs::path& out) {
  const FileCalls calls = disk.calls();
  OutputOptions options;
  options.calls = &calls;
  std::string error;
  auto output = CairoOutput::open(out.string(), options, &error);
  if (!output) return error;
  bool failed = false;
  auto emulation = make_emulation(Printer::kDiconix, {}, [&](const Page& page) {
    if (!failed) failed = !output->add_page(page, &error);
  });
  emulation->feed(bytes);
  emulation->finish();
  if (failed) return error;
  return output->close(&error) ? std::string() : error;
}

TEST(CairoOutput, ADiskFullAtAnyWriteOfThePdfLeavesTheOldOne) {
  const std::string text = "page one\r\n\fpage two\r\n\fpage three\r\n";
  TempDir dir;
  const fs::path pdf = dir.path / "out.pdf";
  ScriptedDisk roomy;
  ASSERT_EQ(render_through(roomy, text, pdf), "");
  const std::string whole = read_file(pdf);
  ASSERT_EQ(static_cast<int64_t>(whole.size()), roomy.written);
  // The last write is the trailer, which cairo's own status misses; the
  // first one opens the file.
  for (int64_t room : {roomy.written - 1, roomy.written / 2, int64_t{0}}) {
    SCOPED_TRACE(room);
    ScriptedDisk full{.room = room};
    EXPECT_EQ(render_through(full, text, pdf),
              "cannot write " + pdf.string() + ": No space left on device");
    EXPECT_EQ(read_file(pdf), whole);
    EXPECT_EQ(testing::names_in(dir.path), "out.pdf");
  }
  ScriptedDisk bad_sync{.fsync_errno = EIO};
  EXPECT_EQ(render_through(bad_sync, text, pdf),
            "cannot write " + pdf.string() + ": Input/output error");
  ScriptedDisk trickle{.most_per_write = 3};
  EXPECT_EQ(render_through(trickle, text, pdf), "");
  EXPECT_EQ(testing::pdf_words(pdf).size(), have_pdftotext() ? 3u : 0u);
}

TEST(CairoOutput, EachPngPageIsWholeOrAbsent) {
  TempDir dir;
  const fs::path pattern = dir.path / "p%d.png";
  std::ofstream(dir.path / "p2.png") << "old page two";
  ScriptedDisk roomy;
  const std::string text = "one\r\n\ftwo\r\n";
  ASSERT_EQ(render_through(roomy, text, dir.path / "first%d.png"), "");
  // Room for page 1 and part of page 2.
  ScriptedDisk full{.room = static_cast<int64_t>(fs::file_size(dir.path / "first1.png")) + 50};
  EXPECT_EQ(render_through(full, text, pattern),
            "cannot write " + (dir.path / "p2.png").string() + ": No space left on device");
  EXPECT_EQ(read_file(dir.path / "p2.png"), "old page two");
  cairo_surface_t* first = cairo_image_surface_create_from_png((dir.path / "p1.png").c_str());
  EXPECT_EQ(cairo_surface_status(first), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(first);
  EXPECT_EQ(testing::names_in(dir.path), "first1.png first2.png p1.png p2.png");
}

// cairo and fontconfig keep their caches until told to let them go; the
// leak checker would report them.
struct ReleaseCaches : ::testing::Environment {
  void TearDown() override { release_drawing_caches(); }
};
const auto* const kReleaseCaches = ::testing::AddGlobalTestEnvironment(new ReleaseCaches);

}  // namespace
}  // namespace render
