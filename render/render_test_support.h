// Test support of the emulations: a whole stream printed at once, every
// sheet kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/emulation.h"

namespace render::testing {

struct Printed {
  std::vector<Page> pages;
  std::vector<Unknown> unknowns;
  const Glyph& glyph(std::size_t page, std::size_t index) const {
    return pages.at(page).glyphs.at(index);
  }
  // The characters of a sheet in the order printed, as UTF-32.
  std::u32string text(std::size_t page) const {
    std::u32string out;
    for (const Glyph& g : pages.at(page).glyphs) out.push_back(g.character);
    return out;
  }
};

inline Printed print(Printer printer, std::string_view bytes, const Options& options = {}) {
  Printed printed;
  auto emulation =
      make_emulation(printer, options, [&](const Page& page) { printed.pages.push_back(page); });
  emulation->feed(bytes);
  emulation->finish();
  printed.unknowns = emulation->unknowns();
  return printed;
}

// The dots of a block as rows of '#' (ink) and '.'.
inline std::vector<std::string> picture(const Dots& dots) {
  std::vector<std::string> rows;
  for (uint32_t r = 0; r < dots.rows; ++r) {
    std::string row;
    for (uint32_t c = 0; c < dots.width; ++c) row += dots.dot(c, r) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Every sequence the stream holds must be one the printer knows.
inline std::string unknowns_text(const std::vector<Unknown>& unknowns) {
  std::string text;
  for (const Unknown& u : unknowns) text += u.sequence + " at " + std::to_string(u.offset) + "\n";
  return text;
}

}  // namespace render::testing
