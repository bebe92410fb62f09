/*
 * Draws and checks the tuners' framed windows, and handles the screen rows, cursor and colours
 * around them. A window number picks a frame from the session. draw_frame switches to the whole
 * screen and draws that frame's border. enter_window and open_window make the frame's inside the
 * active window. A frame that fails its check goes through window_error_exit and
 * stop_with_message, which restore the printer time-outs and halt. Every glyph goes through
 * put_glyph, which turns window-relative positions into screen cells, and screen saves copy the
 * whole screen memory plus the window-relative cursor into a session buffer.
 */
#include "tuner/windows.h"

#include <algorithm>
#include <array>

#include "device/printer_port.h"

namespace tuner {

namespace {

using platform::kScreenColumns;
using platform::kScreenRows;

// Writes one glyph at (x, y) of the active window. The window's last cell
// is poked into screen memory instead: writing there would move the cursor
// past the end and scroll the whole window up.
void put_glyph(device::Console& console, int x, int y, uint8_t glyph) {
  const device::Window& window = console.window();
  // Window-relative to screen: in window (20,10,34,12), x=14 and y=3 give screen cell (33,12).
  int screen_x = window.left + x - 1;
  int screen_y = window.top + y - 1;
  if (screen_x == window.right && screen_y == window.bottom) {
    // The edit works on a copy of the whole screen memory: the glyph goes in the byte at the
    // cell's offset and the current attribute in the byte after it, then the copy is loaded back.
    std::array<uint8_t, platform::kScreenBytes> memory = console.screen().memory;
    size_t at = platform::ScreenState::offset(screen_x, screen_y);
    memory[at] = glyph;
    memory[at + 1] = console.attribute();
    console.load_screen_memory(memory.data());
    return;
  }
  console.goto_xy(x, y);
  console.write_char(glyph);
}

}  // namespace

bool frame_fits(const WindowFrame& f) {
  // Example: (10,5,11,8) passes even though its inside would be empty.
  return f.left >= 1 && f.top >= 1 && f.right <= kScreenColumns && f.bottom <= kScreenRows &&
         f.left < f.right && f.top < f.bottom;
}

bool inside_fits(const WindowFrame& f) {
  // Only the inside, one cell in from each edge, must lie on the screen and hold at least one
  // cell, so the frame may sit one cell off any side: (0,0,81,26) passes here while frame_fits
  // rejects it, and (10,5,11,8) fails because its inside columns run 11..10.
  return f.left + 1 >= 1 && f.top + 1 >= 1 && f.right - 1 <= kScreenColumns &&
         f.bottom - 1 <= kScreenRows && f.left + 1 <= f.right - 1 && f.top + 1 <= f.bottom - 1;
}

void window_error_exit(TunerSession& session, std::string_view message) {
  // Written at the cursor, but in the whole screen: inside a one-row window
  // (the bar) the line end would scroll the message away unseen.
  device::Console& console = session.con();
  // The cursor is read as a screen position, and once the window is the whole screen goto_xy takes
  // those same numbers, so the message starts where the cursor was.
  int column = console.screen().cursor_column;
  int row = console.screen().cursor_row;
  console.set_window(1, 1, kScreenColumns, kScreenRows);
  console.goto_xy(column, row);
  console.write_line(message);
  stop_with_message(session, message);
}

void stop_with_message(TunerSession& session, std::string_view message) {
  const platform::Platform& host = session.host();
  // The time-outs go back first, and pending terminal output is flushed before the suspend; only
  // after the suspend is the message written to standard output.
  device::restore_printer_timeouts(host, session.saved_timeouts);
  host.terminal->flush();
  host.terminal->suspend();
  host.process->write_stdout(std::string(message) + "\n");
  halt_program(session, 0);
}

void draw_frame(TunerSession& session, int w) {
  const WindowFrame& f = session.window(w).frame;
  if (!frame_fits(f))
    window_error_exit(session,
                      "Program error: Window frame " + std::to_string(w) + " out of bounds");
  device::Console& console = session.con();
  // draw_box places glyphs relative to the active window, so the whole-screen window makes the
  // frame's numbers screen cells; the window is left that way afterwards.
  console.set_window(1, 1, kScreenColumns, kScreenRows);
  draw_box(console, f.left, f.top, f.right, f.bottom);
}

void enter_window(TunerSession& session, int w) {
  const WindowFrame& f = session.window(w).frame;
  if (!inside_fits(f))
    window_error_exit(session, "Program error: Window " + std::to_string(w) + " out of bounds");
  // The inside is the frame shrunk by one cell on every side: frame 2, (10,5,12,8), becomes the
  // window (11,6,11,7).
  session.con().set_window(f.left + 1, f.top + 1, f.right - 1, f.bottom - 1);
}

void open_window(TunerSession& session, int w) {
  enter_window(session, w);
  session.con().clear_window();
}

void draw_box(device::Console& console, int left, int top, int right, int bottom) {
  // The edges skip the corner cells, so a frame two columns wide, like (10,5,11,8), gets no
  // horizontal run, and its top and bottom rows hold only the corners.
  for (int x = left + 1; x <= right - 1; ++x) {
    put_glyph(console, x, top, kFrameHorizontal);
    put_glyph(console, x, bottom, kFrameHorizontal);
  }
  for (int y = top + 1; y <= bottom - 1; ++y) {
    put_glyph(console, left, y, kFrameVertical);
    put_glyph(console, right, y, kFrameVertical);
  }
  put_glyph(console, left, top, kFrameTopLeft);
  put_glyph(console, right, top, kFrameTopRight);
  put_glyph(console, left, bottom, kFrameBottomLeft);
  put_glyph(console, right, bottom, kFrameBottomRight);
  // Window-relative, like the glyphs.
  console.goto_xy(left + 1, top + 1);
}

void save_screen(const device::Console& console, ScreenSave& save) {
  save.memory = console.screen().memory;
  save.column = static_cast<uint8_t>(console.where_x());
  save.row = static_cast<uint8_t>(console.where_y());
}

void restore_screen(device::Console& console, const ScreenSave& save) {
  console.load_screen_memory(save.memory.data());
  // The saved numbers are applied against whatever window is active now: a cursor saved at (2,1)
  // and restored in window (20,10,34,12) lands on screen cell (21,10).
  console.goto_xy(save.column, save.row);
}

// The console's grid is the screen memory of either adapter kind, so the
// copies need not look at `adapter`; it still decides the cursor lines.
void save_screen(TunerSession& session, SaveBuffer buffer) {
  save_screen(session.con(), session.buffer(buffer));
}

void restore_screen(TunerSession& session, SaveBuffer buffer) {
  restore_screen(session.con(), session.buffer(buffer));
}

void detect_adapter(TunerSession& session) {
  // Only mode 7 counts as monochrome; every other mode is colour.
  session.adapter =
      session.con().video_mode() == 7 ? AdapterKind::kMonochrome : AdapterKind::kColour;
}

void hide_cursor(device::Console& console) { console.set_cursor_shape(32, 32); }

void show_cursor(device::Console& console) {
  // Reads the video mode itself rather than session.adapter, so it does not depend on
  // detect_adapter having run.
  if (console.video_mode() == 7)
    console.set_cursor_shape(12, 13);
  else
    console.set_cursor_shape(6, 7);
}

// Attribute is background times 16 plus foreground: 1*16+15 gives 0x1F.
void menu_colours(device::Console& console) {
  console.set_foreground(15);
  console.set_background(1);
}

// 1*16+7 gives attribute 0x71.
void selection_colours(device::Console& console) {
  console.set_foreground(1);
  console.set_background(7);
}

// Our author notice: the program comes from the Platen project, whose
// README says where it is published and how to reach it.
constexpr std::string_view kAuthorNotice = " by Platen (see README)";
// A 70-character title plus the 23-character notice is already 93 characters, so the line is cut
// to 79. This keeps the write off column 80 of row 25, the one-row window's last cell, which is
// the kind of cell put_glyph avoids writing.
constexpr size_t kTitleLineMax = 79;

std::string title_line_text(std::string_view title, std::string_view version,
                            std::string_view date) {
  std::string line(title);
  line.append(kAuthorNotice).append(", (Ver. ").append(version).append(") ").append(date);
  if (line.size() > kTitleLineMax) line.resize(kTitleLineMax);
  return line;
}

void show_title_line(device::Console& console, std::string_view title, std::string_view version,
                     std::string_view date) {
  // A one-row window on row 25. clear_window paints the whole row, column 80 included, in the
  // selection attribute before the shorter text goes on, and the window stays active afterwards.
  console.set_window(1, kScreenRows, kScreenColumns, kScreenRows);
  selection_colours(console);
  console.clear_window();
  console.write(title_line_text(title, version, date));
}

std::string help_line_text() {
  // 17 characters, then the two escaped bytes at columns 18 and 19, then the rest: 76 in all, four
  // short of the row.
  return std::string("Cursor keys and <") + "\xC4\xD9" +
         " select, Esc cancels, F9 shell to MsDos, Alt-X quick exit";
}

void show_help_line(device::Console& console) {
  // Row 24 only; the clear gives all 80 cells the menu attribute, including those past the text's
  // end.
  console.set_window(1, kScreenRows - 1, kScreenColumns, kScreenRows - 1);
  menu_colours(console);
  console.clear_window();
  console.write(help_line_text());
}

}  // namespace tuner
