// The virtual printer's emulations fed any byte stream, shared by the
// one target per printer. Beyond the sanitizers it checks that the sheets
// and the skipped sequences do not depend on how the stream was cut into
// pieces (the port hands it over in writes of any size), that a sheet
// never holds more than the glyph and dot limits nor the list more than its
// kinds, and that every glyph and block of dots has finite, drawable
// measures.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "render/emulation.h"

namespace fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

inline bool same_glyph(const render::Glyph& a, const render::Glyph& b) {
  return a.character == b.character && a.x_pt == b.x_pt && a.y_pt == b.y_pt &&
         a.scale_x == b.scale_x && a.advance_pt == b.advance_pt && a.size_pt == b.size_pt &&
         a.weight == b.weight && a.underline == b.underline && a.italic == b.italic &&
         a.proportional == b.proportional;
}

inline bool same_dots(const render::Dots& a, const render::Dots& b) {
  return a.x_pt == b.x_pt && a.y_pt == b.y_pt && a.dot_width_pt == b.dot_width_pt &&
         a.dot_height_pt == b.dot_height_pt && a.width == b.width && a.rows == b.rows &&
         a.bits == b.bits;
}

inline bool same_page(const render::Page& a, const render::Page& b) {
  if (a.width_pt != b.width_pt || a.height_pt != b.height_pt) return false;
  if (a.glyphs.size() != b.glyphs.size() || a.dots.size() != b.dots.size()) return false;
  for (size_t i = 0; i < a.glyphs.size(); ++i)
    if (!same_glyph(a.glyphs[i], b.glyphs[i])) return false;
  for (size_t i = 0; i < a.dots.size(); ++i)
    if (!same_dots(a.dots[i], b.dots[i])) return false;
  return true;
}

// A block the drawing edge can take: finite, dots of some size, the bits
// its rows need, and rows within what a sheet holds (an image surface has
// at most 32767 rows).
inline size_t check_dots(const render::Dots& d) {
  for (float measure : {d.x_pt, d.y_pt, d.dot_width_pt, d.dot_height_pt})
    check(std::isfinite(measure));
  check(d.dot_width_pt > 0 && d.dot_height_pt > 0);
  check(d.bits.size() == d.stride() * d.rows);
  check(d.rows < 32768 && d.width < 32768);
  return size_t{d.width} * d.rows;
}

inline void check_glyph(const render::Glyph& g) {
  for (float measure : {g.x_pt, g.y_pt, g.scale_x, g.advance_pt, g.size_pt})
    check(std::isfinite(measure));
  check(g.size_pt > 0 && g.scale_x > 0);
}

struct Printed {
  std::vector<render::Page> pages;
  std::vector<render::Unknown> unknowns;
  uint64_t not_listed = 0;
};

// The stream in pieces of `piece` bytes, then its end.
inline Printed print(render::Printer printer, const render::Options& options,
                     std::string_view bytes, size_t piece) {
  Printed printed;
  auto emulation = render::make_emulation(
      printer, options, [&](const render::Page& page) { printed.pages.push_back(page); });
  for (size_t at = 0; at < bytes.size(); at += piece) emulation->feed(bytes.substr(at, piece));
  check(emulation->offset() == bytes.size());
  emulation->finish();
  printed.unknowns = emulation->unknowns();
  printed.not_listed = emulation->unknown_kinds_not_listed();

  check(printed.unknowns.size() <= render::kMaxUnknownKinds);
  for (const render::Unknown& u : printed.unknowns)
    check(!u.sequence.empty() && u.offset <= bytes.size());
  for (const render::Page& page : printed.pages) {
    check(page.width_pt == options.paper.width_pt && page.height_pt == options.paper.height_pt);
    check(page.glyphs.size() <= render::kMaxGlyphsPerSheet);
    for (const render::Glyph& g : page.glyphs) check_glyph(g);
    check(page.dots.size() <= render::kMaxDotBlocksPerSheet);
    size_t dots = 0;
    for (const render::Dots& d : page.dots) dots += check_dots(d);
    check(dots <= render::kMaxDotsPerSheet);
  }
  return printed;
}

inline void check_same(const Printed& a, const Printed& b) {
  check(a.pages.size() == b.pages.size());
  for (size_t i = 0; i < a.pages.size(); ++i) check(same_page(a.pages[i], b.pages[i]));
  check(a.unknowns.size() == b.unknowns.size());
  for (size_t i = 0; i < a.unknowns.size(); ++i)
    check(a.unknowns[i].sequence == b.unknowns[i].sequence &&
          a.unknowns[i].offset == b.unknowns[i].offset);
  check(a.not_listed == b.not_listed);
}

inline int fuzz_emulation(render::Printer printer, const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const render::Options letter{};
  Printed whole = print(printer, letter, bytes, bytes.size() + 1);
  check_same(whole, print(printer, letter, bytes, 1));
  check_same(whole, print(printer, letter, bytes, 7));
  print(printer, render::Options{render::kA4, render::Wheel::kAscii}, bytes, bytes.size() + 1);
  return 0;
}

}  // namespace fuzz
