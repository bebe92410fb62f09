// The menu bar and the pull-down menus of the mode tuners, and the one-line
// number entry. All key handling of a tuner is here: Alt-X ends the program
// and F9 runs the command processor from any menu.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tuner/session.h"

namespace tuner {

// Scan codes of the extended keys the menus know.
enum Scan : uint8_t {
  kScanAltX = 45,
  kScanF5 = 63,
  kScanF9 = 67,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
};

// The marker the command processor's prompt carries during a shell escape.
inline constexpr std::string_view kShellMarker = "[QZ] ";

// The 1-based position at which a bar item's hot-key letter is drawn, 0 when
// it has none: the last upper-case letter A..Z of the text, shown at that
// letter's first occurrence ("marGins" -> 4).
int hot_key_position(std::string_view item);

// Draws item i of window m into the active window (the inside of m): bar
// items at column (i-1)*14+1 of row 1 with the hot-key letter in yellow
// (or in the selection colours when highlighted), pull-down items at
// (1, i). Ends in the menu colours.
void draw_item(TunerSession& session, int m, int i, bool highlighted);
// Every item of m, the current one highlighted.
void draw_items(TunerSession& session, int m);
// The frame of m, then its inside as the active window with its items.
void show_menu(TunerSession& session, int m);
// previous := current, current := to, both redrawn.
void move_to(TunerSession& session, int m, int to);

// Reads keys in the bar (window 1, its inside active) until Enter, or a
// move by Left/Right/Home/End while `auto_open` is set; returns the bar's
// current item. Letters move to their bar item without opening it.
int run_menu_bar(TunerSession& session);
// Reads keys in pull-down m (its inside active) until Enter (m's chosen item
// := current, `leave` false), Esc (`leave` true) or Left/Right to a
// neighbouring bar item (bar moved without redrawing, `leave` and
// `auto_open` true).
void run_pulldown(TunerSession& session, int m);

// The number typed in an entry: leading blanks, optional sign, then decimal
// digits or "$" and hexadecimal digits, nothing after. Empty, any other
// character, or outside the signed 32-bit range: nullopt.
std::optional<int32_t> parse_number(std::string_view text);

struct NumberEntry {
  int32_t value = 0;
  bool cancelled = false;
};
// Reads a number in window w, opened afresh (">" prompt and a block cursor);
// the entry holds right-left-4 characters. An invalid text beeps and starts
// again; Esc cancels with value 0. The profile's ReadNumberRules decide the
// flush before reading and whether an extended key can cancel.
NumberEntry read_number(TunerSession& session, int w);

}  // namespace tuner
