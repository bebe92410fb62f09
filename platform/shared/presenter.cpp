/*
 * Turns the PC screen's attribute bytes and cursor scan lines into terminal colour pairs, bold,
 * blink and cursor shapes, and renders the cell grid as UTF-8 text. cell_style builds on
 * terminal_colour. format_final_screen trims each row with row_length and writes glyphs with
 * put_utf8, which never leaves half a character in the buffer.
 */
#include "platform/shared/presenter.h"

#include "pc/cp437.h"

namespace platform {

int terminal_colour(int pc_colour) {
  // The PC orders the colour bits blue, green, red; terminals red, green, blue.
  static constexpr int kSwapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Bits 0 and 2 trade places and the bright bit 8 is kept, so bright red 12 becomes 1 + 8 = 9.
  return kSwapped[pc_colour & 7] + (pc_colour & 8);
}

CellStyle cell_style(uint8_t attribute, bool sixteen_colours) {
  CellStyle style;
  int foreground = terminal_colour(attribute & 0x0F);
  int background = terminal_colour((attribute >> 4) & 0x07);
  style.blink = (attribute & 0x80) != 0;
  if (sixteen_colours) {
    // Pairs run 1..128 here: yellow on blue (0x1E) gives foreground 11, background 4 and pair 1 +
    // 11 + 64 = 76.
    style.pair = static_cast<short>(1 + foreground + 16 * background);
  } else {
    // With 8 colours a bright foreground is drawn as its base colour in bold, so 0x1E gives colour
    // 3, bold, pair 4 * 8 + (3 ^ 7) = 36.
    style.bold = foreground >= 8;
    foreground &= 7;
    // Light grey on black lands on pair 0.
    style.pair = static_cast<short>(background * 8 + (foreground ^ 7));
  }
  style.foreground = static_cast<short>(foreground);
  style.background = static_cast<short>(background);
  return style;
}

// One past the highest pair, 128, with 16 colours; pairs 0..63 with 8.
int colour_pair_count(bool sixteen_colours) { return sixteen_colours ? 129 : 64; }

CursorLook cursor_look(uint8_t start_line, uint8_t end_line) {
  if ((start_line & 0x20) != 0) return CursorLook::kHidden;
  int start = start_line & 0x1F;
  // Scan lines count inclusive: 3..7 spans five lines and is a block; 6..7, or an end above the
  // start, gives an underline.
  return end_line - start >= 3 ? CursorLook::kBlock : CursorLook::kUnderline;
}

int cursor_style_parameter(CursorLook look) { return look == CursorLook::kBlock ? 1 : 3; }

namespace {

bool blank(uint8_t code) { return code == ' ' || code == 0; }

int row_length(const ScreenState& screen, int row) {
  // Counts back from column 80 to the last cell that is neither space nor 0; an all-blank row
  // gives 0.
  int length = kScreenColumns;
  while (length > 0 && blank(screen.character_at(length, row))) --length;
  return length;
}

// Appends the UTF-8 form of `c` when it fits; false when it does not.
bool put_utf8(char32_t c, char* out, size_t capacity, size_t& used) {
  char bytes[4] = {};
  size_t count = 0;
  if (c < 0x80) {
    bytes[count++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[count++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[count++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  // A character that does not fit is left out whole, so the output never ends in part of a UTF-8
  // sequence.
  if (used + count > capacity) return false;
  for (size_t i = 0; i < count; ++i) out[used++] = bytes[i];
  return true;
}

}  // namespace

size_t format_final_screen(const ScreenState& screen, char* out, size_t capacity) {
  int rows = kScreenRows;
  while (rows > 0 && row_length(screen, rows) == 0) --rows;
  size_t used = 0;
  for (int row = 1; row <= rows; ++row) {
    int length = row_length(screen, row);
    for (int column = 1; column <= length; ++column)
      if (!put_utf8(pc::cp437_to_unicode(screen.character_at(column, row)), out, capacity, used))
        return used;
    if (!put_utf8('\n', out, capacity, used)) return used;
  }
  return used;
}

}  // namespace platform
