// The virtual printer: one emulation per printer, each a small state
// machine fed the printer's byte stream in pieces of any size. Finished
// sheets go to a `PageSink` as soon as they leave the printer, so memory
// holds at most the current sheet, whatever the length of the stream.
//
//   auto emulation = render::make_emulation(render::Printer::kDiconix, {},
//                                           [](const render::Page& p) { ... });
//   emulation->feed(bytes);   // as often as needed
//   emulation->finish();      // the last sheet, a sequence cut short
//   for (const render::Unknown& u : emulation->unknowns()) ...
//
// A byte the printer does not understand, or a sequence it would not
// accept, is skipped (never a crash, never unbounded memory) and listed
// once per kind with the offset of its first occurrence.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/page.h"

namespace render {

enum class Printer : uint8_t { kGabriele, kDiconix, kDaisy, kDeskJet };

// The Gabriele 8008's print wheel: Scandinavian (the national letters on
// the 7-bit codes { | } [ \ ] ~) or plain ASCII.
enum class Wheel : uint8_t { kScandinavian, kAscii };

struct Options {
  Paper paper = kLetter;
  Wheel wheel = Wheel::kScandinavian;
};

// One kind of sequence skipped, e.g. `ESC "q"` or `control 1`.
struct Unknown {
  std::string sequence{};
  uint64_t offset = 0;  // of its first byte, counted from 0
};

// Kinds listed at most; further kinds are only counted.
inline constexpr std::size_t kMaxUnknownKinds = 64;
// Characters kept on one sheet at most. A stream that overstrikes one line
// without end (carriage returns or backspaces and no line feed) would
// otherwise grow a sheet without bound; the rest of such a sheet is listed
// once and dropped.
inline constexpr std::size_t kMaxGlyphsPerSheet = 40000;
// Dots kept on one sheet at most: a whole Letter sheet at 300 dots per
// inch (2550 x 3300). Graphics printed over each other without end would
// otherwise grow a sheet without bound; the rest of such a sheet's dots
// are listed once and dropped. Blocks of dots are bounded as well, since
// every small bit image that continues no other is a block of its own.
inline constexpr std::size_t kMaxDotsPerSheet = std::size_t{2550} * 3300;
inline constexpr std::size_t kMaxDotBlocksPerSheet = 20000;

class Emulation {
 public:
  virtual ~Emulation() = default;
  Emulation(const Emulation&) = delete;
  Emulation& operator=(const Emulation&) = delete;

  void feed(std::span<const uint8_t> bytes);
  void feed(std::string_view bytes);
  // The end of the stream: a sequence cut short is listed, and the sheet in
  // the printer goes to the sink when anything is printed on it. Feeding
  // after finish starts a new sheet.
  void finish();
  // A new job begins (the next run of a program): a sequence left open is
  // listed and dropped, a sheet with anything on it is taken out, and the
  // next byte prints at the top of a fresh sheet. The printer keeps its
  // settings (fonts, spacing, margins), as a real one does.
  void new_job();

  const std::vector<Unknown>& unknowns() const { return unknowns_; }
  uint64_t unknown_kinds_not_listed() const { return unknowns_not_listed_; }
  uint64_t sheets() const { return sheets_; }
  uint64_t offset() const { return offset_; }

 protected:
  Emulation(const Options& options, PageSink sink);

  // One byte of the stream at offset(); the emulation's state machine.
  virtual void step(uint8_t byte) = 0;
  // The stream ends: list a sequence left open, keep the printer's state.
  virtual void end_of_stream() = 0;
  // The head at the left margin of the first line of a fresh sheet.
  virtual void top_of_form() = 0;

  const Options& options() const { return options_; }
  // Lists `sequence` unless its kind is listed already.
  void note(std::string sequence, uint64_t at);
  // Puts a character on the current sheet (bounded, see above).
  void put(const Glyph& glyph);
  // Puts one row of `width` dots on the current sheet, its first dot's top
  // left corner at x, y (points); `row` holds at least (width + 7) / 8
  // bytes, the first dot in the top bit. A row directly below the last
  // block of dots, at its x and dot size, joins that block; a blank row
  // starts none. Bounded, see above.
  void put_dot_row(double x_pt, double y_pt, double dot_width_pt, double dot_height_pt,
                   std::span<const uint8_t> row, uint32_t width);
  // The sheet leaves the printer, printed or blank; a fresh one comes in.
  void eject();
  bool sheet_blank() const { return page_.glyphs.empty() && page_.dots.empty(); }

 private:
  Options options_;
  PageSink sink_;
  Page page_;
  std::vector<Unknown> unknowns_;
  uint64_t unknowns_not_listed_ = 0;
  uint64_t sheets_ = 0;
  uint64_t offset_ = 0;
  bool overstruck_ = false;  // this sheet reached kMaxGlyphsPerSheet
  std::size_t dots_kept_ = 0;  // on this sheet, counted as width x rows
  bool overdotted_ = false;    // this sheet reached a bound of its dots
};

std::unique_ptr<Emulation> make_emulation(Printer printer, const Options& options, PageSink sink);

// "gabriele", "diconix", "daisy", "deskjet"; nothing for another name.
std::optional<Printer> printer_from_name(std::string_view name);
std::string_view printer_name(Printer printer);
// The printer as its user knows it: "Diconix 150".
std::string_view printer_title(Printer printer);

// A byte sequence as the user reads it in a list of skipped sequences:
// `ESC "&z"`, `ESC "3" 200`, `control 1`.
std::string describe_bytes(std::string_view bytes);

}  // namespace render
