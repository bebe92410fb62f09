// The README's gallery: one small capture per printer with text and
// graphics together, built here from pictures (a round logo, a bar chart),
// drawn by the real PRNVIEW into PNG and PDF. Each must draw without a
// skipped sequence, with ink where its graphics stand and only its text in
// the PDF. With PLATEN_GALLERY_DIR set, the captures and their PNG pages
// are kept there (scripts/gallery puts them in docs/gallery/).
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/cairo/pdf_test_support.h"
#include "render/raster_test_support.h"
#include "tests/e2e/sender_e2e.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using render::testing::escp_bands;
using render::testing::pcl_raster;
using render::testing::Picture;
using namespace std::string_literals;

constexpr int kGalleryDpi = 100;

// A ring with a cross in it and a solid middle, `width` x `height` dots
// (one inch each way at the printer's resolutions across and down).
Picture logo(int width, int height) {
  return [width, height](int c, int r) {
    const double x = (c + 0.5) / width * 2 - 1, y = (r + 0.5) / height * 2 - 1;
    const double d = std::hypot(x, y);
    if (d > 1) return false;
    return d > 0.85 || d < 0.35 || std::abs(x) < 0.06 || std::abs(y) < 0.06;
  };
}

// Four bars on a base line, `width` x `height` dots, the last bar half
// toned.
Picture chart(int width, int height) {
  return [width, height](int c, int r) {
    if (r >= height - 2) return true;
    const int bar = c * 9 / width;
    if (bar % 2 == 0) return false;
    const double share[] = {0.45, 0.8, 0.6, 0.95};
    const int i = bar / 2;
    if (r < height - static_cast<int>(share[i] * height)) return false;
    return i < 3 || (r + c) % 2 == 0;
  };
}

struct GalleryEntry {
  const char* name;  // of the files: NAME.prn, NAME.png
  const char* printer;
  std::string bytes;
  std::vector<std::string> words;  // pdftotext's words
  double graphic_x0, graphic_y0, graphic_x1, graphic_y1;  // points with ink
};

std::vector<std::string> split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

GalleryEntry deskjet() {
  const std::string heading = "Platen virtual printer: HP DeskJet 500";
  const std::string text1 = "A logo at 150 dpi (PackBits rows), at the left edge:";
  const std::string text2 = "and a chart at 75 dpi (run-length rows), at the cursor:";
  const std::string text3 = "Text after a graphic prints below it.";
  std::string b = "\x1b" "E\x1b(s1P\x1b(s14V\x1b(s3B" + heading + "\r\n\x1b(s0P\x1b(s12V\x1b(s0B" +
                  "\x1b(s10H\r\n" + text1 + "\r\n";
  b += pcl_raster(logo(150, 150), 150, 150, 150, 0, 2);
  b += text2 + "\r\n" + std::string(20, ' ');
  b += pcl_raster(chart(225, 75), 225, 75, 75, 1, 1);
  b += text3 + "\r\n\f";
  std::vector<std::string> words = split(heading + " " + text1 + " " + text2 + " " + text3);
  // The logo: 1 inch at the left edge of the logical page (18 pt), from
  // the top of the fourth line (45 + 36 - 9 pt).
  return {"deskjet", "deskjet", b, words, 18, 72, 90, 144};
}

GalleryEntry epson(const char* name, const char* printer, const std::string& quality,
                   const std::string& title, const std::string& image_text,
                   const std::string& logo_command, int logo_dpi, int band_dots,
                   const std::string& band_spacing) {
  const std::string text2 = "A chart at 60 dpi (ESC K), one inch in (ESC $):";
  const std::string text3 = "Text after the images prints below them.";
  std::string b = "\x1b@" + quality + "\x1b!\x28" + title + "\x1b!\x00"s + "\r\n\r\n" +
                  image_text + "\r\n" + band_spacing;
  const int logo_rows = band_dots == 24 ? 180 : 72;
  b += escp_bands(logo(logo_dpi, logo_rows), logo_dpi, logo_rows, logo_command, band_dots);
  b += "\x1b" "2\r\n" + text2 + "\r\n\x1b" "A\x08";
  b += escp_bands(chart(180, 48), 180, 48, "\x1bK", 8, "\x1b$\x3c\x00"s);
  b += "\x1b" "2\r\n" + text3 + "\r\n\f";
  std::vector<std::string> words = split(title + " " + image_text + " " + text2 + " " + text3);
  // The logo: 1 inch from the left margin (18 pt), the head's top 7 pt
  // above the fourth baseline (36 + 36 pt).
  return {name, printer, b, words, 18, 65, 90, 137};
}

GalleryEntry gabriele() {
  const std::vector<std::string> lines = {
      "Platen virtual printer: Gabriele 8008 daisy wheel",
      "A daisy wheel prints characters only: no graphics.",
      "The Scandinavian wheel: ]pple, p{{, r}}k, \\l, [land.",
      "\x1b\x1f\x0b" "Twelve characters per inch with ESC US 11.",
  };
  std::string b;
  std::string text;
  for (const std::string& line : lines) {
    b += line + "\r\n";
    text += line + " ";
  }
  // The wheel's letters as drawn; ESC US 11 prints nothing.
  std::string drawn;
  for (char c : text.substr(0, text.find('\x1b'))) {
    const std::pair<char, const char*> letters[] = {
        {']', "Ä"}, {'{', "ä"}, {'}', "å"}, {'\\', "Ö"}, {'[', "Å"}};
    std::string as = std::string(1, c);
    for (const auto& [code, letter] : letters)
      if (c == code) as = letter;
    drawn += as;
  }
  drawn += text.substr(text.find('\x1b') + 3);
  return {"gabriele", "gabriele", b + "\f", split(drawn), 0, 0, 0, 0};
}

std::vector<GalleryEntry> gallery() {
  return {
      deskjet(),
      epson("diconix", "diconix", "\x1bx1", "Platen virtual printer: Diconix 150",
            "A logo at 120 dpi (ESC L), bands 8/72 inch apart:", "\x1bL", 120, 8, "\x1b" "A\x08"),
      epson("daisy", "daisy", "\x1bI\x02", "Platen virtual printer: Daisy bubble-jet",
            "A logo at 180 dpi (ESC * 39, 24 dots), bands 29/216 inch apart:", "\x1b*\x27", 180,
            24, "\x1b" "3\x1d"),
      gabriele(),
  };
}

class Gallery : public SenderE2e {
 protected:
  void SetUp() override {
    SenderE2e::SetUp();
    if (!fs::exists(program_path("PRNVIEW"))) GTEST_SKIP() << "PRNVIEW not built";
  }
  // PRNVIEW's exit code; its standard error in `err`.
  int prnview(const std::vector<std::string>& words, std::string* err) const {
    const fs::path err_file = directory_ / "err.txt";
    std::string command = "'" + program_path("PRNVIEW") + "'";
    for (const std::string& w : words) command += " '" + w + "'";
    const int status = std::system((command + " 2>'" + err_file.string() + "'").c_str());
    std::ifstream in(err_file);
    std::stringstream s;
    s << in.rdbuf();
    *err = s.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Share of dark pixels of a PNG inside a box of points.
double ink_share(const std::string& png, double x0, double y0, double x1, double y1) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return -1;
  }
  const double s = kGalleryDpi / 72.0;
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  int dark = 0, all = 0;
  for (int y = static_cast<int>(y0 * s); y < static_cast<int>(y1 * s); ++y)
    for (int x = static_cast<int>(x0 * s); x < static_cast<int>(x1 * s); ++x, ++all)
      if (data[y * stride + x * 4 + 1] < 128) ++dark;
  cairo_surface_destroy(image);
  return all == 0 ? 0 : static_cast<double>(dark) / all;
}

TEST_F(Gallery, EachPrinterDrawsTextAndGraphics) {
  const char* keep = std::getenv("PLATEN_GALLERY_DIR");
  for (const GalleryEntry& g : gallery()) {
    SCOPED_TRACE(g.name);
    const std::string capture = write_file(std::string(g.name) + ".prn", g.bytes);
    const std::string png = (directory_ / (std::string(g.name) + ".png")).string();
    std::string err;
    ASSERT_EQ(prnview({"--printer", g.printer, "--dpi", std::to_string(kGalleryDpi), "-o", png,
                       capture},
                      &err),
              0);
    EXPECT_EQ(err, "") << "every sequence known";
    if (g.graphic_x1 > 0) {
      // The logo's ring and middle: a good part of its box is inked.
      const double share = ink_share(png, g.graphic_x0, g.graphic_y0, g.graphic_x1, g.graphic_y1);
      EXPECT_GT(share, 0.3);
      EXPECT_LT(share, 0.8);
    }
    if (render::testing::have_pdftotext()) {
      const fs::path pdf = directory_ / "gallery.pdf";
      ASSERT_EQ(prnview({"--printer", g.printer, "-o", pdf.string(), capture}, &err), 0);
      const render::testing::PdfPages pages = render::testing::pdf_words(pdf);
      ASSERT_EQ(pages.size(), 1u);
      // pdftotext's order follows how the text was drawn; the words are
      // what matters.
      std::vector<std::string> words, want = g.words;
      for (const render::testing::Word& w : pages[0]) words.push_back(w.text);
      std::sort(words.begin(), words.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(words, want);
    }
    if (keep != nullptr) {
      fs::create_directories(keep);
      fs::copy_file(capture, fs::path(keep) / (std::string(g.name) + ".prn"),
                    fs::copy_options::overwrite_existing);
      fs::copy_file(png, fs::path(keep) / (std::string(g.name) + ".png"),
                    fs::copy_options::overwrite_existing);
    }
  }
}

}  // namespace
}  // namespace e2e
