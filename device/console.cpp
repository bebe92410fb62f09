/*
 * Keeps the screen memory, window, cursor and attribute, and tells the platform terminal of
 * visible changes through changed(). Text runs put_code, put_glyph, line_feed, scroll_up; wrapping
 * and scrolling stay inside the window, and cells outside it are left alone. Waits for a key end
 * the printer job first; delays flush the terminal, then sleep on the clock.
 */
#include "device/console.h"

#include <cstring>

namespace device {

using platform::kScreenColumns;
using platform::kScreenRows;

Console::Console(const platform::Platform& host) : host_(host) {
  host_.terminal->attach(&screen_);
  // A printer that falls behind makes the program wait inside a write;
  // the screen is brought up to date first, as before any other pause.
  if (host_.printer != nullptr) host_.printer->show_before_waiting(host_.terminal);
}

void Console::changed() { host_.terminal->changed(); }

void Console::set_text_mode(int /*mode*/) {
  // Only mode 3 is ever asked for; a mode set clears like the BIOS does.
  window_ = Window{};
  attribute_ = platform::kDefaultAttribute;
  screen_ = platform::ScreenState{};
  changed();
}

void Console::set_window(int left, int top, int right, int bottom) {
  // A refused rectangle leaves window and cursor as they were; (6,1,5,25) fails on left > right.
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom)
    return;
  window_ = Window{left, top, right, bottom};
  set_cursor(left, top);
}

void Console::fill_row(int screen_row, int from_column, int to_column) {
  for (int column = from_column; column <= to_column; ++column) {
    // Screen columns, inclusive at both ends, two bytes per cell (code, then attribute); no notice
    // here, so callers call changed().
    size_t at = platform::ScreenState::offset(column, screen_row);
    screen_.memory[at] = ' ';
    screen_.memory[at + 1] = attribute_;
  }
}

void Console::clear_window() {
  for (int row = window_.top; row <= window_.bottom; ++row)
    fill_row(row, window_.left, window_.right);
  set_cursor(window_.left, window_.top);
}

void Console::goto_xy(int column, int row) {
  // In the window (10,5)-(19,9), goto_xy(3,2) lands on screen (12,6); goto_xy(11,5) gives column
  // 20, past the right edge, and is ignored.
  int screen_column = window_.left + column - 1;
  int screen_row = window_.top + row - 1;
  if (column < 1 || row < 1 || screen_column > window_.right || screen_row > window_.bottom) return;
  set_cursor(screen_column, screen_row);
}

int Console::where_x() const { return screen_.cursor_column - window_.left + 1; }
int Console::where_y() const { return screen_.cursor_row - window_.top + 1; }

void Console::set_foreground(int colour) {
  uint8_t blink = colour > 15 ? 0x80 : 0;
  // The 0x70 mask keeps only the background, so a previous blink bit goes unless this colour sets
  // it again: 30 gives 0x0E | 0x80 = 0x8E.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x0F) | blink);
}

void Console::set_background(int colour) {
  // The 0x8F mask keeps blink and foreground; colour 9 counts as 1, giving 0x10.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::set_cursor(int column, int row) {
  screen_.cursor_column = column;
  screen_.cursor_row = row;
  changed();
}

void Console::scroll_up() {
  // Rows shift up from the top down, so each source row is read before it is overwritten; the
  // cursor does not move, and the freed bottom row is blanked in the current attribute.
  for (int row = window_.top; row < window_.bottom; ++row) {
    size_t to = platform::ScreenState::offset(window_.left, row);
    size_t from = platform::ScreenState::offset(window_.left, row + 1);
    size_t bytes = static_cast<size_t>(window_.right - window_.left + 1) * 2;
    std::memmove(&screen_.memory[to], &screen_.memory[from], bytes);
  }
  fill_row(window_.bottom, window_.left, window_.right);
}

void Console::line_feed() {
  if (screen_.cursor_row < window_.bottom)
    ++screen_.cursor_row;
  else
    scroll_up();
}

void Console::put_glyph(uint8_t code) {
  size_t at = platform::ScreenState::offset(screen_.cursor_column, screen_.cursor_row);
  screen_.memory[at] = code;
  screen_.memory[at + 1] = attribute_;
  // Filling the window's last cell wraps and scrolls at once, leaving the cursor at the start of a
  // blank bottom row.
  if (++screen_.cursor_column > window_.right) {
    screen_.cursor_column = window_.left;
    line_feed();
  }
}

void Console::put_code(uint8_t code) {
  switch (code) {
    // The bell changes no cell or cursor, hence the early return; 8 moves back without erasing.
    case 7:
      host_.terminal->bell();
      return;
    case 8:
      if (screen_.cursor_column > window_.left) --screen_.cursor_column;
      break;
    case 10:
      line_feed();
      break;
    case 13:
      screen_.cursor_column = window_.left;
      break;
    default:
      put_glyph(code);
  }
}

void Console::write_char(uint8_t code) {
  put_code(code);
  if (code != 7) changed();
}

// The terminal hears of a text once, not once per character: the echo of
// a printed row then costs one look at the terminal's refresh clock.
void Console::write(std::string_view text) {
  for (char c : text) put_code(static_cast<uint8_t>(c));
  if (!text.empty()) changed();
}

void Console::write_line(std::string_view text) {
  for (char c : text) put_code(static_cast<uint8_t>(c));
  put_code(13);
  put_code(10);
  changed();
}

void Console::end_job_before_waiting() {
  // A read that returns at once, because a key already waits, leaves the job open.
  if (host_.printer != nullptr && !host_.terminal->key_waiting()) host_.printer->end_job();
}

uint8_t Console::read_key() {
  end_job_before_waiting();
  return host_.terminal->read_key();
}

bool Console::key_pressed() { return host_.terminal->key_waiting(); }

void Console::wait_for_key() {
  end_job_before_waiting();
  host_.terminal->wait_for_key();
}
void Console::flush_keyboard() { host_.terminal->flush_keyboard(); }

void Console::delay_ms(int ms) {
  // Zero or less returns without flush or sleep; widening to int64_t keeps the nanosecond count
  // from overflowing, 1000 ms being 1,000,000,000 ns.
  if (ms <= 0) return;
  host_.terminal->flush();
  platform::Clock& clock = *host_.clock;
  clock.sleep_until_ns(clock.now_ns() + int64_t{ms} * 1'000'000);
}

CursorShape Console::cursor_shape() const {
  return CursorShape{screen_.cursor_start, screen_.cursor_end};
}

void Console::set_cursor_shape(uint8_t start, uint8_t end) {
  screen_.cursor_start = start;
  screen_.cursor_end = end;
  changed();
}

int Console::video_mode() { return host_.terminal->video_mode(); }

void Console::load_screen_memory(const uint8_t* bytes) {
  std::memcpy(screen_.memory.data(), bytes, screen_.memory.size());
  changed();
}

}  // namespace device
