// The PC text console and keyboard over the platform's terminal: an 80x25
// grid of cells with an active window, a cursor, the current attribute and
// the keyboard as DOS key codes.
//
// Positions are 1-based and relative to the active window unless a name
// says otherwise. Every operation keeps the screen memory the truth, so a
// whole-screen save and restore is exact.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/screen.h"

namespace device {

struct Window {
  int left = 1;
  int top = 1;
  int right = platform::kScreenColumns;
  int bottom = platform::kScreenRows;
};

struct CursorShape {
  uint8_t start = 6;
  uint8_t end = 7;
};

class Console {
 public:
  // Attaches the screen memory to the terminal, and the terminal to the
  // printer port (when there is one) for the pauses inside printer writes.
  explicit Console(const platform::Platform& host);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Mode 3: 80x25 colour text. Clears the screen in the default attribute,
  // the whole screen becomes the window, cursor at (1,1).
  void set_text_mode(int mode);
  // Ignored unless 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25.
  // The cursor goes to (1,1) of the new window.
  void set_window(int left, int top, int right, int bottom);
  const Window& window() const { return window_; }
  // Blanks the window in the current attribute; cursor at (1,1).
  void clear_window();
  // Ignored when (column, row) lies outside the window.
  void goto_xy(int column, int row);
  int where_x() const;
  int where_y() const;

  // Above 15: (colour mod 16) plus blink.
  void set_foreground(int colour);
  // Only the low three bits count.
  void set_background(int colour);
  uint8_t attribute() const { return attribute_; }
  void set_attribute(uint8_t attribute) { attribute_ = attribute; }

  // Writes at the cursor in the current attribute. Wraps at the window's
  // right edge and scrolls the window up at its bottom; 7 rings the bell,
  // 13 returns to column 1, 10 moves down a row, 8 moves left (never past
  // the window's left edge); every other code is a glyph.
  void write(std::string_view text);
  void write_char(uint8_t code);
  // `text` then the line end 13 10.
  void write_line(std::string_view text = {});
  void beep() { write_char(7); }

  // A read that has to wait for the user ends the printer's job first (a
  // spooler prints only whole jobs); a key already waiting, such as Ctrl-Y
  // typed during printing, does not.
  uint8_t read_key();
  bool key_pressed();
  // Blocks until a key waits, consuming nothing; ends the job the same way.
  void wait_for_key();
  void flush_keyboard();
  // A pause of `ms` milliseconds (0 means none).
  void delay_ms(int ms);

  CursorShape cursor_shape() const;
  void set_cursor_shape(uint8_t start, uint8_t end);
  // 3 colour, 7 monochrome.
  int video_mode();

  const platform::ScreenState& screen() const { return screen_; }
  // Replaces the 4000 bytes of screen memory (a whole-screen restore).
  void load_screen_memory(const uint8_t* bytes);

  const platform::Platform& host() const { return host_; }

 private:
  // One code as write_char does it, without telling the terminal.
  void put_code(uint8_t code);
  void put_glyph(uint8_t code);
  void line_feed();
  void scroll_up();
  void fill_row(int screen_row, int from_column, int to_column);
  void set_cursor(int column, int row);
  void changed();
  void end_job_before_waiting();

  platform::Platform host_;
  platform::ScreenState screen_;
  Window window_;
  uint8_t attribute_ = platform::kDefaultAttribute;
};

}  // namespace device
