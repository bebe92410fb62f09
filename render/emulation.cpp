/*
 * This file turns a byte stream into sheets. feed passes each byte to the printer's step and
 * counts its offset. The printer draws through put and put_dot_row onto page_, and eject hands
 * page_ to the sink and clears it. Unknown sequences, glyphs and dots are each capped per sheet,
 * so a runaway stream cannot grow memory without bound. finish and new_job flush whatever the
 * printer holds. Printer names, titles and the readable form of raw bytes used in notes are also
 * kept here.
 */
#include "render/emulation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "render/deskjet.h"
#include "render/epson.h"
#include "render/gabriele.h"

namespace render {

Emulation::Emulation(const Options& options, PageSink sink)
    : options_(options), sink_(std::move(sink)) {
  page_.width_pt = options.paper.width_pt;
  page_.height_pt = options.paper.height_pt;
}

void Emulation::feed(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    // offset_ is incremented only after step, so during step offset() is the position of the byte
    // being handled.
    step(byte);
    ++offset_;
  }
}

void Emulation::feed(std::string_view bytes) {
  feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// end_of_stream runs first so an unfinished sequence is noted before the last sheet goes out. A
// blank sheet is not ejected.
void Emulation::finish() {
  end_of_stream();
  if (!sheet_blank()) eject();
}

void Emulation::new_job() {
  end_of_stream();
  if (!sheet_blank()) eject();
  top_of_form();
}

// Kinds are matched by their text, and only the offset of the first one is kept. Repeats of a
// listed kind are not counted; only new kinds beyond the cap are.
void Emulation::note(std::string sequence, uint64_t at) {
  for (const Unknown& u : unknowns_)
    if (u.sequence == sequence) return;
  if (unknowns_.size() >= kMaxUnknownKinds) {
    ++unknowns_not_listed_;
    return;
  }
  unknowns_.push_back(Unknown{std::move(sequence), at});
}

void Emulation::put(const Glyph& glyph) {
  if (page_.glyphs.size() < kMaxGlyphsPerSheet) {
    page_.glyphs.push_back(glyph);
    return;
  }
  // The note is made once per sheet. eject clears overstruck_, so the next sheet can report again.
  if (!overstruck_) note("more characters on one sheet than the limit (overstruck line)", offset_);
  overstruck_ = true;
}

namespace {

// True when `row` continues `block`: the same column and dot size, its top
// where the block's last row ends.
bool continues(const Dots& block, double x_pt, double y_pt, double dot_width_pt,
               double dot_height_pt) {
  // The block's fields are floats, so the row's values are cast to float before comparing. The
  // row's top must be within 0.01 pt of the block's bottom. Example: y 100 with 3 rows of 0.96 pt
  // expects the next row at 102.88.
  return block.x_pt == static_cast<float>(x_pt) &&
         block.dot_width_pt == static_cast<float>(dot_width_pt) &&
         block.dot_height_pt == static_cast<float>(dot_height_pt) &&
         std::abs(block.y_pt + block.rows * dot_height_pt - y_pt) < 0.01;
}

// Gives every row of `block` room for `width` dots.
void widen(Dots& block, uint32_t width) {
  const std::size_t old_stride = block.stride();
  block.width = width;
  const std::size_t stride = block.stride();
  if (stride == old_stride) return;
  // Old rows are copied at the old stride into zeroed rows of the new stride, so the widened bytes
  // start clear.
  std::vector<uint8_t> bits(stride * block.rows, 0);
  for (uint32_t r = 0; r < block.rows; ++r)
    std::copy_n(block.bits.begin() + static_cast<std::ptrdiff_t>(r * old_stride), old_stride,
                bits.begin() + static_cast<std::ptrdiff_t>(r * stride));
  block.bits = std::move(bits);
}

// Appends `width` dots of `row` to `block` as its last row; the bits past
// the width stay clear.
void append_row(Dots& block, std::span<const uint8_t> row, uint32_t width) {
  const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
  const std::size_t at = block.bits.size();
  block.bits.resize(at + block.stride(), 0);
  std::copy_n(row.begin(), bytes, block.bits.begin() + static_cast<std::ptrdiff_t>(at));
  // Example: width 10 gives 2 bytes. 0xFF00 >> 2 is 0x3FC0, which truncates to 0xC0, so only the 2
  // leftmost bits of the last byte are kept.
  if (width % 8 != 0) block.bits[at + bytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
  ++block.rows;
}

}  // namespace

void Emulation::put_dot_row(double x_pt, double y_pt, double dot_width_pt, double dot_height_pt,
                            std::span<const uint8_t> row, uint32_t width) {
  const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
  // A row too short for its width is dropped whole.
  if (row.size() < bytes) return;
  Dots* last = page_.dots.empty() ? nullptr : &page_.dots.back();
  const bool joins = last != nullptr && continues(*last, x_pt, y_pt, dot_width_pt, dot_height_pt);
  const bool blank = std::all_of(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(bytes),
                                 [](uint8_t b) { return b == 0; });
  // A blank row that starts no block is dropped. A blank row that joins a block is kept, because a
  // gap would stop the following rows from continuing it.
  if (blank && !joins) return;
  if (overdotted_) return;
  const uint32_t new_width = joins ? std::max(last->width, width) : width;
  // Dots are counted as width × rows. Example: a block 100 wide with 3 rows holds 300; a 120-dot
  // row makes it 120 × 4 = 480, so dots_kept_ rises by 180.
  const std::size_t before = joins ? std::size_t{last->width} * last->rows : 0;
  const std::size_t after = std::size_t{new_width} * ((joins ? last->rows : 0) + 1);
  if (dots_kept_ - before + after > kMaxDotsPerSheet ||
      (!joins && page_.dots.size() >= kMaxDotBlocksPerSheet)) {
    note("more dots on one sheet than the limit (graphics printed over each other)", offset_);
    overdotted_ = true;
    return;
  }
  dots_kept_ = dots_kept_ - before + after;
  if (!joins) {
    Dots block;
    block.x_pt = static_cast<float>(x_pt);
    block.y_pt = static_cast<float>(y_pt);
    block.dot_width_pt = static_cast<float>(dot_width_pt);
    block.dot_height_pt = static_cast<float>(dot_height_pt);
    block.width = width;
    page_.dots.push_back(std::move(block));
    last = &page_.dots.back();
  }
  // The block is widened before the append, so the new row is laid out at the new stride.
  if (new_width > last->width) widen(*last, new_width);
  append_row(*last, row, width);
}

void Emulation::eject() {
  // The sink sees the sheet before it is cleared. The sheet is counted even when there is no sink.
  if (sink_) sink_(page_);
  ++sheets_;
  page_.glyphs.clear();
  // A sheet that was overfull gives its memory back; a normal one keeps it
  // for the next sheet.
  if (overstruck_) page_.glyphs.shrink_to_fit();
  overstruck_ = false;
  page_.dots.clear();
  if (overdotted_) page_.dots.shrink_to_fit();
  dots_kept_ = 0;
  overdotted_ = false;
}

std::unique_ptr<Emulation> make_emulation(Printer printer, const Options& options, PageSink sink) {
  switch (printer) {
    case Printer::kGabriele:
      return make_gabriele(options, std::move(sink));
    case Printer::kDiconix:
      return make_epson(EpsonDialect::kDiconix, options, std::move(sink));
    case Printer::kDaisy:
      return make_epson(EpsonDialect::kDaisy, options, std::move(sink));
    case Printer::kDeskJet:
      return make_deskjet(options, std::move(sink));
  }
  // A Printer value outside the switch gives nullptr.
  return nullptr;
}

namespace {
constexpr std::pair<Printer, std::string_view> kTitles[] = {
    {Printer::kGabriele, "Gabriele 8008"},
    {Printer::kDiconix, "Diconix 150"},
    {Printer::kDaisy, "Daisy bubble-jet"},
    {Printer::kDeskJet, "HP DeskJet 500"},
};
constexpr std::pair<Printer, std::string_view> kNames[] = {
    {Printer::kGabriele, "gabriele"},
    {Printer::kDiconix, "diconix"},
    {Printer::kDaisy, "daisy"},
    {Printer::kDeskJet, "deskjet"},
};
}  // namespace

std::optional<Printer> printer_from_name(std::string_view name) {
  for (const auto& [printer, text] : kNames)
    if (text == name) return printer;
  return std::nullopt;
}

// A printer with no entry gives an empty view.
std::string_view printer_name(Printer printer) {
  for (const auto& [p, text] : kNames)
    if (p == printer) return text;
  return "";
}

std::string_view printer_title(Printer printer) {
  for (const auto& [p, text] : kTitles)
    if (p == printer) return text;
  return "";
}

// Printable bytes other than space and the double quote are grouped inside quotes; every other
// byte is written as its decimal code, with 27 written as ESC. Example: bytes 27 ( s 3 B become
// ESC "(s3B".
std::string describe_bytes(std::string_view bytes) {
  std::string out;
  bool in_quote = false;
  auto close_quote = [&] {
    if (in_quote) out += '"';
    in_quote = false;
  };
  for (char c : bytes) {
    const auto code = static_cast<uint8_t>(c);
    if (code > 32 && code < 127 && code != '"') {
      if (!in_quote) out += out.empty() ? "\"" : " \"";
      in_quote = true;
      out += c;
      continue;
    }
    close_quote();
    if (!out.empty()) out += ' ';
    out += code == 27 ? std::string("ESC") : std::to_string(code);
  }
  close_quote();
  // A single control byte other than ESC gets a prefix; for example, byte 7 becomes "control 7".
  if (bytes.size() == 1 && static_cast<uint8_t>(bytes[0]) < 32 && bytes[0] != 27)
    out = "control " + out;
  return out;
}

}  // namespace render
