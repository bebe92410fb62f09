// How the cell grid looks on a modern terminal: colours, blink, cursor
// shape, and the text of the final screen. Pure rules; the terminal
// back-end (platform/posix/terminal/terminal.h) applies them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/screen.h"

namespace platform {

// The terminal colour number (ANSI order: red 1, blue 4) of a PC colour
// 0..15 (blue 1, red 4); 8..15 are the bright ones.
int terminal_colour(int pc_colour);

// How one attribute byte is drawn. With 16 colours the bright foregrounds
// are colours 8..15; with only 8 they are the base colour in bold.
struct CellStyle {
  short pair = 0;        // colour pair number, see `colour_pair_count`
  short foreground = 0;  // terminal colour of the pair
  short background = 0;
  bool bold = false;
  bool blink = false;  // bit 7
};
CellStyle cell_style(uint8_t attribute, bool sixteen_colours);

// Colour pairs `cell_style` uses: 1..128 with 16 colours; 0..63 with 8,
// where pair 0 is light grey on black (the terminal's default pair, which
// the back-end sets to that).
int colour_pair_count(bool sixteen_colours);

enum class CursorLook { kHidden, kBlock, kUnderline };

// Bit 5 of the start line hides the cursor; a tall shape (four or more scan
// lines, as insert mode's 3..7) is a block; anything else an underline.
CursorLook cursor_look(uint8_t start_line, uint8_t end_line);

// The DECSCUSR parameter (`ESC [ n q`) of a visible look: a blinking block
// or underline, as the PC's cursor blinks.
int cursor_style_parameter(CursorLook look);

// Room `format_final_screen` needs at most: 25 rows of 80 glyphs of up to
// three UTF-8 bytes, and line ends.
inline constexpr size_t kFinalScreenBytes = kScreenRows * (kScreenColumns * 3 + 1);

// The screen as UTF-8 text for the normal screen after the program ends:
// one line per row ending in "\n", trailing blanks of each row and trailing
// blank rows left out. Writes at most `capacity` bytes and returns the
// count. Allocates nothing, so a signal handler may call it.
size_t format_final_screen(const ScreenState& screen, char* out, size_t capacity);

}  // namespace platform
