// The page model of the virtual printer: what a printer put on one sheet,
// as positioned characters and blocks of dots. The emulations (emulation.h) produce it; only
// the drawing edge (cairo_output.h) turns it into PDF or PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace render {

// How dark a character strikes the paper.
enum class Weight : uint8_t {
  kDraft = 0,      // draft quality: a light, dotted stroke
  kNormal = 1,     // letter quality, NLQ, a daisy wheel's stroke
  kBold = 2,       // emphasised or double-strike
  kExtraBold = 3,  // emphasised and double-strike together
};

// One character as printed. Coordinates are points (1/72 inch) from the
// sheet's top left corner; y is the baseline.
struct Glyph {
  char32_t character = U' ';
  float x_pt = 0;
  float y_pt = 0;
  // Width of the character cell relative to a face whose advance is 0.6 of
  // its size (Courier): 1 at the face's own width, 2 for double width. A
  // drawing edge corrects it by its font's real advance, so the pitch is
  // exact whatever the font.
  float scale_x = 1;
  float advance_pt = 7.2f;  // from this character to the next
  float size_pt = 12;       // the type's height
  Weight weight = Weight::kNormal;
  bool underline = false;
  bool italic = false;
  bool proportional = false;  // a proportional face (PCL), not fixed pitch
};

// A block of dots printed at one resolution (a raster graphic, or the
// bands of a bit image one below the other): `rows` rows of `width` dots,
// each row `stride()` bytes, the first dot of a row in the top bit of its
// first byte; a set bit is a dot of ink. x and y are the top left corner of
// the first dot, in points from the sheet's top left corner.
struct Dots {
  float x_pt = 0;
  float y_pt = 0;
  float dot_width_pt = 0.24f;   // 1/300 inch
  float dot_height_pt = 0.24f;
  uint32_t width = 0;
  uint32_t rows = 0;
  std::vector<uint8_t> bits{};

  std::size_t stride() const { return (width + 7) / 8; }
  bool dot(uint32_t column, uint32_t row) const {
    return (bits[row * stride() + column / 8] >> (7 - column % 8)) & 1;
  }
};

// One sheet of paper.
struct Page {
  double width_pt = 612;
  double height_pt = 792;
  std::vector<Glyph> glyphs{};
  std::vector<Dots> dots{};
};

// Takes each finished sheet as soon as it leaves the printer; the page is
// only valid during the call.
using PageSink = std::function<void(const Page& page)>;

// Paper sizes in points.
struct Paper {
  double width_pt = 612;
  double height_pt = 792;
};
inline constexpr Paper kLetter{612, 792};
inline constexpr Paper kA4{595.2756, 841.8898};

}  // namespace render
