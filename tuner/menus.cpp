/*
 * Drives the menu bar (window 1), its pull-downs and the number-entry line from the keyboard.
 * run_menu_bar and run_pulldown read keys, where a 0 announces an extended scan code, and move the
 * highlight through move_to, which keeps each window's previous and current item in the session's
 * MenuPosition. A pull-down reports through session fields: chosen on Enter, leave on Esc or
 * Left/Right, and auto_open as well for Left/Right so the caller reopens on the neighbouring bar
 * item. read_number draws the entry window, collects keys through entry_key and converts the text
 * with parse_number.
 */
#include "tuner/menus.h"

#include <limits>

#include "tuner/shell.h"
#include "tuner/tuner.h"
#include "tuner/windows.h"

namespace tuner {

namespace {

constexpr int kBarWindow = 1;
// Bar items sit 14 columns apart: item 1 at column 1, item 2 at 15, item 3 at 29.
constexpr int kBarItemStep = 14;
constexpr uint8_t kEntryCursor = 219;
constexpr int kBlue = 1;

bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
char upper(uint8_t code) {
  // Only ASCII a..z are raised; every other code passes through unchanged.
  return code >= 'a' && code <= 'z' ? static_cast<char>(code - 'a' + 'A') : static_cast<char>(code);
}

std::string_view item_text(TunerSession& session, int m, int i) {
  return session.window(m).items[static_cast<size_t>(i - 1)];
}

// The bar item whose hot-key letter is `key` (either case), 0 for none.
int bar_item_for_letter(TunerSession& session, uint8_t key) {
  char letter = upper(key);
  if (!is_upper_letter(letter)) return 0;
  for (int i = 1; i <= session.window(kBarWindow).item_count; ++i) {
    std::string_view text = item_text(session, kBarWindow, i);
    int p = hot_key_position(text);
    // text[p-1] is always an upper-case letter, so a lower-case key matches after upper(); the
    // first item with that letter wins.
    if (p > 0 && text[static_cast<size_t>(p - 1)] == letter) return i;
  }
  return 0;
}

void run_shell_from(TunerSession& session, int m) {
  shell_escape(session, kShellMarker, session.profile->program_name);
  // Re-enters window m after the shell escape so later drawing lands in the menu again.
  enter_window(session, m);
}

// Bar keys after the 0 of an extended key. True when the bar is to return.
bool bar_extended_key(TunerSession& session, uint8_t scan) {
  const int current = session.menu(kBarWindow).current;
  const int count = session.window(kBarWindow).item_count;
  int to = 0;
  switch (scan) {
    case kScanAltX:
      quick_exit(session);
    case kScanF9:
      run_shell_from(session, kBarWindow);
      return false;
    case kScanLeft:
      // No wrap-around: Left on item 1 or Right on the last item leaves to at 0, and the key does
      // nothing.
      to = current > 1 ? current - 1 : 0;
      break;
    case kScanRight:
      to = current < count ? current + 1 : 0;
      break;
    case kScanHome:
      to = current > 1 ? 1 : 0;
      break;
    case kScanEnd:
      to = current < count ? count : 0;
      break;
    default:
      return false;
  }
  if (to == 0) return false;
  move_to(session, kBarWindow, to);
  // A move makes the bar return only if session.auto_open is already set; otherwise it keeps
  // reading keys.
  return session.auto_open;
}

// Moves the bar one item left (-1) or right (+1) from inside a pull-down,
// asking for the neighbour to open; nothing is drawn.
void pulldown_to_neighbour(TunerSession& session, int step) {
  MenuPosition& bar = session.menu(kBarWindow);
  const int count = session.window(kBarWindow).item_count;
  int to = bar.current + step;
  // At either end the move is refused and the pull-down stays open.
  if (to < 1 || to > count) return;
  bar.previous = bar.current;
  bar.current = static_cast<int16_t>(to);
  // leave ends run_pulldown; auto_open tells run_command_menu to redraw the bar, whose highlight
  // was changed here without drawing.
  session.leave = true;
  session.auto_open = true;
}

void pulldown_extended_key(TunerSession& session, int m, uint8_t scan) {
  const int current = session.menu(m).current;
  const int count = session.window(m).item_count;
  int to = 0;
  switch (scan) {
    case kScanAltX:
      quick_exit(session);
    case kScanF9:
      run_shell_from(session, m);
      return;
    case kScanUp:
      to = current > 1 ? current - 1 : 0;
      break;
    case kScanDown:
      to = current < count ? current + 1 : 0;
      break;
    case kScanPgUp:
    // PgUp and PgDn act like Home and End.
    case kScanHome:
      to = current > 1 ? 1 : 0;
      break;
    case kScanPgDn:
    case kScanEnd:
      to = current < count ? count : 0;
      break;
    case kScanLeft:
      pulldown_to_neighbour(session, -1);
      return;
    case kScanRight:
      pulldown_to_neighbour(session, +1);
      return;
    default:
      return;
  }
  if (to != 0) move_to(session, m, to);
}

void draw_entry_cursor(device::Console& console, int x) {
  console.goto_xy(x, 1);
  console.write_char(kEntryCursor);
}

// The entry cursor drawn in the background colour hides a cell.
void blank_entry_cell(device::Console& console, int x) {
  console.set_foreground(kBlue);
  draw_entry_cursor(console, x);
  menu_colours(console);
}

struct EntryLine {
  std::string text;
  // Column 2 is the first free cell after the '>' prompt at column 1; x stays one past the last
  // typed character.
  int x = 2;
};

// One key of the entry. Returns true when the entry is over (Enter or a
// cancel), `cancelled` then says which.
bool entry_key(TunerSession& session, const WindowFrame& frame, EntryLine& line, bool& cancelled) {
  device::Console& console = session.con();
  uint8_t key = console.read_key();
  if (key == 0) {
    console.beep();
    if (console.key_pressed()) {
      uint8_t scan = console.read_key();
      // Any extended key beeps; only a scan code of 27 after it cancels, and only when the profile
      // allows it. Other scan codes are dropped and the entry goes on.
      if (scan == 27 && session.profile->read_number.extended_key_cancels) cancelled = true;
    }
    return cancelled;
  }
  if (key == 13) return true;
  if (key == 27) {
    cancelled = true;
    return true;
  }
  if (key == 8) {
    if (line.text.empty()) return false;
    line.text.pop_back();
    blank_entry_cell(console, line.x);
    // Backspace clears both the cursor cell and the deleted character's cell, then the cursor is
    // redrawn one column left.
    blank_entry_cell(console, line.x - 1);
    --line.x;
    draw_entry_cursor(console, line.x);
    return false;
  }
  // The width check keeps typing inside the frame: with left 30 and right 36 the limit is 3, so
  // columns 2 and 3 take two characters and a third key beeps.
  if (key >= 32 && key <= 254 && line.x <= frame.right - frame.left - 3) {
    blank_entry_cell(console, line.x);
    console.goto_xy(line.x, 1);
    console.write_char(key);
    ++line.x;
    line.text.push_back(static_cast<char>(key));
    return false;
  }
  console.beep();
  return false;
}

}  // namespace

int hot_key_position(std::string_view item) {
  int position = 0;
  for (char c : item)
    if (is_upper_letter(c)) position = static_cast<int>(item.find(c)) + 1;
  return position;
}

void draw_item(TunerSession& session, int m, int i, bool highlighted) {
  device::Console& console = session.con();
  if (highlighted)
    selection_colours(console);
  else
    menu_colours(console);
  std::string_view text = item_text(session, m, i);
  if (m == kBarWindow) {
    int column = (i - 1) * kBarItemStep + 1;
    console.goto_xy(column, 1);
    console.write(text);
    if (int p = hot_key_position(text); p > 0) {
      // The hot-key letter is overwritten in foreground 14 only on unhighlighted items; a
      // highlighted item keeps the selection colours throughout.
      if (!highlighted) console.set_foreground(14);
      console.goto_xy(column + p - 1, 1);
      console.write_char(static_cast<uint8_t>(text[static_cast<size_t>(p - 1)]));
    }
  } else {
    console.goto_xy(1, i);
    console.write(text);
  }
  menu_colours(console);
}

void draw_items(TunerSession& session, int m) {
  for (int i = 1; i <= session.window(m).item_count; ++i)
    draw_item(session, m, i, i == session.menu(m).current);
}

void show_menu(TunerSession& session, int m) {
  draw_frame(session, m);
  enter_window(session, m);
  draw_items(session, m);
}

void move_to(TunerSession& session, int m, int to) {
  MenuPosition& position = session.menu(m);
  position.previous = position.current;
  position.current = static_cast<int16_t>(to);
  // Previous is drawn first so that when to equals current the item still ends highlighted.
  draw_item(session, m, position.previous, false);
  draw_item(session, m, position.current, true);
}

int run_menu_bar(TunerSession& session) {
  device::Console& console = session.con();
  console.flush_keyboard();
  for (;;) {
    uint8_t key = console.read_key();
    if (key == 0) {
      // Letters only move the highlight; only Enter, or an extended key for which bar_extended_key
      // returns true, ends the loop.
      if (bar_extended_key(session, console.read_key())) break;
    } else if (key == 13) {
      break;
    } else if (int item = bar_item_for_letter(session, key); item != 0) {
      move_to(session, kBarWindow, item);
    }
  }
  return session.menu(kBarWindow).current;
}

void run_pulldown(TunerSession& session, int m) {
  device::Console& console = session.con();
  console.flush_keyboard();
  for (;;) {
    // Both flags are cleared before each key, so the caller sees only what the final key set.
    session.leave = false;
    session.auto_open = false;
    uint8_t key = console.read_key();
    if (key == 0) {
      pulldown_extended_key(session, m, console.read_key());
      if (session.leave) return;
    } else if (key == 13) {
      // Enter records the highlighted item as chosen; Esc sets leave instead, and other plain keys
      // are ignored.
      session.menu(m).chosen = session.menu(m).current;
      return;
    } else if (key == 27) {
      session.leave = true;
      return;
    }
  }
}

std::optional<int32_t> parse_number(std::string_view text) {
  size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  bool negative = false;
  // One optional sign, then an optional $ for hex, and digits must follow: "$FF" gives 255 and
  // "-$10" gives -16, while all spaces, "-" or "$" give nothing.
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  int base = 10;
  if (at < text.size() && text[at] == '$') {
    base = 16;
    ++at;
  }
  if (at == text.size()) return std::nullopt;
  // The negative limit is one higher so that -2147483648 parses; checking after each digit keeps
  // the int64 far from overflowing.
  const int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + (negative ? 1 : 0);
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    int digit = c >= '0' && c <= '9'                 ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
    // Any other character fails the whole parse, trailing spaces included; only leading spaces are
    // skipped.
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

NumberEntry read_number(TunerSession& session, int w) {
  device::Console& console = session.con();
  const WindowFrame& frame = session.window(w).frame;
  for (;;) {
    draw_frame(session, w);
    open_window(session, w);
    console.goto_xy(1, 1);
    console.write(">");
    if (session.profile->read_number.flush_first) console.flush_keyboard();
    EntryLine line;
    bool cancelled = false;
    do {
      draw_entry_cursor(console, line.x);
    } while (!entry_key(session, frame, line, cancelled));
    if (cancelled) return NumberEntry{0, true};
    if (std::optional<int32_t> value = parse_number(line.text)) return NumberEntry{*value, false};
    // Unparsable text beeps, and the loop draws the window afresh with an empty line.
    console.beep();
  }
}

}  // namespace tuner
