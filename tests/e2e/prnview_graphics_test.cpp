// PRNVIEW draws graphics end to end: a capture with a filled one-inch
// square and a one-inch checkerboard beside it, between two lines of text,
// for the DeskJet (raster at two resolutions) and the Diconix (bit images
// at two densities). The PNG page has the square and the board where the
// printer puts them, their size within one dot, the square solid and the
// board half inked; pdftotext reads only the text around them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/cairo/pdf_test_support.h"
#include "render/raster_test_support.h"
#include "tests/e2e/sender_e2e.h"

namespace e2e {
namespace {

constexpr int kPngDpi = 300;

// A PNG page read back, its dark pixels counted in boxes of points.
class PngPage {
 public:
  explicit PngPage(const std::string& path)
      : image_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~PngPage() { cairo_surface_destroy(image_); }
  PngPage(const PngPage&) = delete;
  PngPage& operator=(const PngPage&) = delete;

  bool ok() const { return cairo_surface_status(image_) == CAIRO_STATUS_SUCCESS; }

  // The ink inside a box of points: its bounding box (points) and how
  // much of that bounding box is dark.
  struct Ink {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double filled = 0;
  };
  Ink ink(double x0, double y0, double x1, double y1) const {
    const double s = kPngDpi / 72.0;
    const int stride = cairo_image_surface_get_stride(image_);
    const unsigned char* data = cairo_image_surface_get_data(image_);
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, dark = 0;
    for (int y = static_cast<int>(y0 * s); y < static_cast<int>(y1 * s); ++y)
      for (int x = static_cast<int>(x0 * s); x < static_cast<int>(x1 * s); ++x)
        if (data[y * stride + x * 4 + 1] < 128) {
          left = std::min(left, x);
          right = std::max(right, x + 1);
          top = std::min(top, y);
          bottom = std::max(bottom, y + 1);
          ++dark;
        }
    if (right < 0) return {};
    const double area = static_cast<double>(right - left) * (bottom - top);
    return Ink{left / s, top / s, right / s, bottom / s, dark / area};
  }

 private:
  cairo_surface_t* image_;
};

// The square in the first inch, blank in the second, the checkerboard in
// the third; `dpi` dots an inch across.
render::testing::Picture square_and_board(int dpi) {
  return [dpi](int c, int r) { return c < dpi || (c >= 2 * dpi && (r + c) % 2 == 0); };
}

// DeskJet: "Above", one inch of rows at `dpi` (PackBits), "Below".
std::string deskjet_capture(int dpi) {
  return "\x1b" "EAbove\r\n" +
         render::testing::pcl_raster(square_and_board(dpi), 3 * dpi, dpi, dpi, 0, 2) +
         "Below\r\n";
}

// Diconix: "Above", then nine bands of 8 dots at 8/72 inch, each one ESC K
// (60 dpi) or ESC L (120 dpi) image; "Below".
std::string diconix_capture(char command, int dpi) {
  return "\x1b@Above\r\n\x1b" "A\x08" +
         render::testing::escp_bands(square_and_board(dpi), 3 * dpi, 72,
                                     "\x1b" + std::string(1, command), 8) +
         "\x1b" "2\r\nBelow\r\n";
}

struct GraphicsCase {
  const char* what;
  const char* printer;
  std::string bytes;
  double top_pt;        // of the square and the board
  double dot_width_pt;  // the tolerance across
  double dot_height_pt;
};

class PrnviewGraphics : public SenderE2e {
 protected:
  void SetUp() override {
    SenderE2e::SetUp();
    if (!std::filesystem::exists(program_path("PRNVIEW"))) GTEST_SKIP() << "PRNVIEW not built";
  }
  int prnview(const std::vector<std::string>& words) const {
    std::string command = "'" + program_path("PRNVIEW") + "'";
    for (const std::string& w : words) command += " '" + w + "'";
    const int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(PrnviewGraphics, SquareAndCheckerboardInPngPixelsAndOnlyTextInPdf) {
  // DeskJet: the graphic's top is the top of the second line (57 - 9 pt);
  // Diconix: the head's top dot 7 pt above the second baseline (48 pt).
  const GraphicsCase cases[] = {
      {"DeskJet at 75 dpi", "deskjet", deskjet_capture(75), 48, 0.96, 0.96},
      {"DeskJet at 300 dpi", "deskjet", deskjet_capture(300), 48, 0.24, 0.24},
      {"Diconix ESC K, 60 dpi", "diconix", diconix_capture('K', 60), 41, 1.2, 1},
      {"Diconix ESC L, 120 dpi", "diconix", diconix_capture('L', 120), 41, 0.6, 1},
  };
  for (const GraphicsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string capture = write_file("graphics.prn", c.bytes);
    const std::string png = (directory_ / "page.png").string();
    ASSERT_EQ(prnview({"--printer", c.printer, "--dpi", std::to_string(kPngDpi), "-o", png,
                       capture}),
              0);
    const PngPage page(png);
    ASSERT_TRUE(page.ok());
    // One pixel (0.24 pt) besides the dot: where a dot edge falls between
    // pixels.
    const double across = c.dot_width_pt + 0.25, down = c.dot_height_pt + 0.25;
    const double top = c.top_pt, bottom = c.top_pt + 72;
    const PngPage::Ink square = page.ink(10, top - 2, 126, bottom + 0.6);
    EXPECT_NEAR(square.x0, 18, across);
    EXPECT_NEAR(square.x1, 18 + 72, across);
    EXPECT_NEAR(square.y0, top, down);
    EXPECT_NEAR(square.y1, bottom, down);
    EXPECT_GT(square.filled, 0.999);
    const PngPage::Ink board = page.ink(126, top - 2, 260, bottom + 0.6);
    EXPECT_NEAR(board.x0, 18 + 144, across);
    EXPECT_NEAR(board.x1, 18 + 216, across);
    EXPECT_NEAR(board.y0, top, down);
    EXPECT_NEAR(board.y1, bottom, down);
    EXPECT_NEAR(board.filled, 0.5, 0.06);
    // Nothing more beside them; the text after them below them (the boxes
    // above end where the square does, so no ink of it stands higher).
    EXPECT_EQ(page.ink(260, top - 2, 612, bottom + 0.6).filled, 0);
    EXPECT_GT(page.ink(10, bottom + 0.6, 126, bottom + 16).filled, 0);

    if (!render::testing::have_pdftotext()) continue;
    const std::string pdf = (directory_ / "page.pdf").string();
    ASSERT_EQ(prnview({"--printer", c.printer, "-o", pdf, capture}), 0);
    const render::testing::PdfPages words = render::testing::pdf_words(pdf);
    ASSERT_EQ(words.size(), 1u);
    ASSERT_EQ(words[0].size(), 2u);
    EXPECT_EQ(words[0][0].text, "Above");
    EXPECT_EQ(words[0][1].text, "Below");
  }
}

}  // namespace
}  // namespace e2e
