// Framed windows of the mode tuners: frames and their checks, the active
// window, notice boxes, whole-screen save and restore, the cursor, the two
// colour pairs and the fixed help and title lines.
//
// Frames are program data (the profile's MenuTable), so a frame that does
// not fit the screen is a programming error: the checks end the program
// with exit code 0 after restoring the printer time-outs.
#pragma once

#include <string>
#include <string_view>

#include "tuner/profile.h"
#include "tuner/session.h"

namespace tuner {

// CP437 glyphs of the double frame.
inline constexpr uint8_t kFrameHorizontal = 205;
inline constexpr uint8_t kFrameVertical = 186;
inline constexpr uint8_t kFrameTopLeft = 201;
inline constexpr uint8_t kFrameTopRight = 187;
inline constexpr uint8_t kFrameBottomLeft = 200;
inline constexpr uint8_t kFrameBottomRight = 188;

// True when the frame lies on the screen with left < right, top < bottom.
bool frame_fits(const WindowFrame& frame);
// True when the inside of the frame is a non-empty part of the screen.
bool inside_fits(const WindowFrame& frame);

// Checks frame w, makes the whole screen the active window and draws the
// border in the current colours; the inside is not touched. The cursor ends
// at (left+1, top+1). A bad frame: "Program error: Window frame <w> out of
// bounds" and `window_error_exit`.
void draw_frame(TunerSession& session, int w);
// Checks the inside of frame w and makes it the active window, cursor at
// its (1,1). A bad inside: "Program error: Window <w> out of bounds".
void enter_window(TunerSession& session, int w);
// `enter_window` w, then clears it in the current colours.
void open_window(TunerSession& session, int w);
// Writes `message` and a line end at the cursor (in the whole screen, so
// the message stays visible whatever window is active), then
// `stop_with_message`. Screen, cursor and buffers stay as they are.
[[noreturn]] void window_error_exit(TunerSession& session, std::string_view message);
// The end after a stop message already written on the screen: restores the
// printer time-outs and ends with exit code 0. A tuner gives the terminal
// back as it found it, screen included, so the message is also written on
// the normal screen, where it stays after the end.
[[noreturn]] void stop_with_message(TunerSession& session, std::string_view message);

// The frame glyphs at positions relative to the active window, no check;
// the cursor ends at (left+1, top+1).
void draw_box(device::Console& console, int left, int top, int right, int bottom);

// The 4000 bytes of screen memory, then where_x and where_y.
void save_screen(TunerSession& session, SaveBuffer buffer);
// Puts the screen memory back, then `goto_xy` to the saved cursor in the
// window active now. Window and colours are not restored.
void restore_screen(TunerSession& session, SaveBuffer buffer);
void save_screen(const device::Console& console, ScreenSave& save);
void restore_screen(device::Console& console, const ScreenSave& save);

// Reads the video mode and sets the session's adapter kind.
void detect_adapter(TunerSession& session);
// Cursor shape 32..32 (hidden).
void hide_cursor(device::Console& console);
// Lines 12..13 in video mode 7, else 6..7.
void show_cursor(device::Console& console);

// 15 (white) on 1 (blue).
void menu_colours(device::Console& console);
// 1 (blue) on 7 (light grey).
void selection_colours(device::Console& console);

// The title line as written on row 25: title, our notice, ", (Ver. " +
// version + ") " + date, cut to 79 characters.
std::string title_line_text(std::string_view title, std::string_view version,
                            std::string_view date);
// Row 25 in selection colours holding `title_line_text`. Leaves the
// selection colours set (the start-up sets the menu colours after it).
void show_title_line(device::Console& console, std::string_view title, std::string_view version,
                     std::string_view date);
// The 76 characters of the help line.
std::string help_line_text();
// Row 24 in menu colours holding `help_line_text`.
void show_help_line(device::Console& console);

}  // namespace tuner
