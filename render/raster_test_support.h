// Test support: printer graphics built from a picture, as the bytes a
// program would send. A picture is a function of (column, row) that says
// where ink goes.
#pragma once

#include <functional>
#include <string>

namespace render::testing {

using Picture = std::function<bool(int column, int row)>;

// `dots` dots of row `row`, packed eight to a byte, the first in the top bit.
inline std::string packed_row(const Picture& picture, int row, int dots) {
  std::string bytes(static_cast<std::size_t>((dots + 7) / 8), '\0');
  for (int c = 0; c < dots; ++c)
    if (picture(c, row)) bytes[static_cast<std::size_t>(c / 8)] |= static_cast<char>(0x80 >> (c % 8));
  return bytes;
}

// PCL run-length coding (ESC * b 1 M): a repeat count less one, the byte.
inline std::string run_length(const std::string& row) {
  std::string out;
  for (std::size_t i = 0; i < row.size();) {
    std::size_t n = 1;
    while (i + n < row.size() && row[i + n] == row[i] && n < 256) ++n;
    out += static_cast<char>(n - 1);
    out += row[i];
    i += n;
  }
  return out;
}

// TIFF PackBits (ESC * b 2 M): runs of two or more as 1 - n and the byte,
// everything else as literal pieces of at most 128.
inline std::string pack_bits(const std::string& row) {
  std::string out;
  for (std::size_t i = 0; i < row.size();) {
    std::size_t n = 1;
    while (i + n < row.size() && row[i + n] == row[i] && n < 128) ++n;
    if (n >= 2) {
      out += static_cast<char>(1 - static_cast<int>(n));
      out += row[i];
      i += n;
      continue;
    }
    std::size_t literal = 1;
    while (i + literal < row.size() && literal < 128 &&
           !(i + literal + 1 < row.size() && row[i + literal] == row[i + literal + 1]))
      ++literal;
    out += static_cast<char>(literal - 1);
    out += row.substr(i, literal);
    i += literal;
  }
  return out;
}

// A DeskJet raster of `columns` x `rows` dots: resolution, start
// (0: the logical page's left edge, 1: the cursor), compression 0, 1 or 2,
// the rows, the end.
inline std::string pcl_raster(const Picture& picture, int columns, int rows, int dpi, int start,
                              int compression) {
  std::string out = "\x1b*t" + std::to_string(dpi) + "R\x1b*r" + std::to_string(start) +
                    "A\x1b*b" + std::to_string(compression) + "M";
  for (int r = 0; r < rows; ++r) {
    const std::string row = packed_row(picture, r, columns);
    const std::string data =
        compression == 0 ? row : compression == 1 ? run_length(row) : pack_bits(row);
    out += "\x1b*b" + std::to_string(data.size()) + "W" + data;
  }
  return out + "\x1b*rB";
}

// An ESC/P bit image: bands of `dots` rows (8 or 24, one or three bytes a
// column) sent with `command` (e.g. "\x1bL" or "\x1b*\x27"), each after
// `lead` (e.g. a head position) and ended by CR LF at the line spacing the
// caller has set.
inline std::string escp_bands(const Picture& picture, int columns, int rows,
                              const std::string& command, int dots,
                              const std::string& lead = "") {
  std::string out;
  for (int top = 0; top < rows; top += dots) {
    out += lead + command + static_cast<char>(columns % 256) + static_cast<char>(columns / 256);
    for (int c = 0; c < columns; ++c)
      for (int byte = 0; byte < dots / 8; ++byte) {
        int bits = 0;
        for (int bit = 0; bit < 8; ++bit)
          if (picture(c, top + byte * 8 + bit)) bits |= 0x80 >> bit;
        out += static_cast<char>(bits);
      }
    out += "\r\n";
  }
  return out;
}

}  // namespace render::testing
