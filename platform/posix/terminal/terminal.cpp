// The terminal taken and drawn: set up for the grid (its modes, the
// alternate screen, colours, the cursor's look), the grid drawn through
// ncursesw into memory and sent as the terminal takes it. The key reader,
// the signals and the give-back are files of their own beside this one.
#include "platform/posix/terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"
#include "platform/shared/presenter.h"
#include "platform/posix/terminal/takeover.h"
#include "platform/posix/terminal/terminfo.h"

namespace platform {

using namespace terminal_parts;

namespace {

// The value of a terminfo string capability, empty when the terminal lacks it.
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

void append_leave(const std::string& terminfo_bytes) {
  std::string bytes = without_padding(terminfo_bytes);
  size_t room = sizeof g_takeover.leave - g_takeover.leave_size;
  size_t size = std::min(room, bytes.size());
  std::memcpy(g_takeover.leave + g_takeover.leave_size, bytes.data(), size);
  g_takeover.leave_size += size;
}

// What the terminal runs in while the grid is shown: every key as typed
// (no line editing, signals, flow control or CR translation), no echo, and
// newline not turned into CR LF, so cursor motion is exact.
termios drawing_modes(const termios& found) {
  termios modes = found;
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | BRKINT | PARMRK);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_lflag |= NOFLSH;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// The typed keys are UTF-8 and the glyphs must be shown as such, whatever
// the user's locale names.
void choose_utf8_locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace


PosixTerminal::~PosixTerminal() { give_back(); }

void PosixTerminal::set_print_final_screen(bool print) {
  print_final_screen_ = print;
  g_takeover.print_final_screen = print ? 1 : 0;
}

bool PosixTerminal::start() {
  if (started_) return true;
  if (!open_tty()) return false;
  choose_utf8_locale();
  tcgetattr(in_fd_, &g_takeover.saved);
  g_takeover.in_fd = in_fd_;
  g_takeover.out_fd = out_fd_;
  g_takeover.shown = &shown_;
  if (pipe2(g_takeover.wake, O_CLOEXEC | O_NONBLOCK) != 0) g_takeover.wake[0] = -1;
  // Ours before ncurses starts, so it installs none of its own.
  install_handlers();
  if (!start_curses()) {
    remove_handlers();
    close_wake_pipe();
    return false;
  }
  started_ = true;
  g_takeover.active = 1;
  g_takeover.resized = 1;  // ncurses cannot ask the memory file its size
  invalidate();
  dirty_ = true;
  draw();
  return true;
}

bool PosixTerminal::open_tty() {
  if (isatty(0) && isatty(1)) {
    in_fd_ = 0;
    out_fd_ = 1;
    return true;
  }
  int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  in_fd_ = out_fd_ = fd;
  own_tty_ = true;
  return true;
}

bool PosixTerminal::start_curses() {
  // Without TERM xterm is the likeliest guess for a modern terminal; a
  // type that cannot draw the grid is refused before anything changes.
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') type = "xterm";
  refusal_ = terminal_refusal(type);
  if (!refusal_.empty()) return false;
  draw_fd_ = memfd_create("platen-draw", MFD_CLOEXEC);
  // Appended to, so emptying it after each draw needs no seek.
  if (draw_fd_ >= 0 && fcntl(draw_fd_, F_SETFL, O_APPEND) == 0) out_file_ = fdopen(draw_fd_, "w");
  in_file_ = own_tty_ ? fdopen(dup(in_fd_), "r") : stdin;
  SCREEN* screen = nullptr;
  if (out_file_ != nullptr && in_file_ != nullptr) screen = newterm(type, out_file_, in_file_);
  if (screen == nullptr) {
    close_files();
    return false;
  }
  open_own_output();
  curses_ = screen;
  set_term(screen);
  // ncurses sees only the memory file, so the terminal's modes are ours
  // to set: what raw(), noecho() and nonl() would make of them.
  g_takeover.drawing = drawing_modes(g_takeover.saved);
  tcsetattr(in_fd_, TCSADRAIN, &g_takeover.drawing);
  raw();  // Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z arrive as keys
  noecho();
  nonl();
  // Never put off drawing because keys wait: the programs read keys only
  // after they have drawn.
  typeahead(-1);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  setup_colours();
  set_cursor_style_ = capability("Ss");
  reset_cursor_style_ = without_padding(capability("Se"));
  g_takeover.leave_size = 0;
  append_leave(capability("sgr0"));
  append_leave(capability("cnorm"));
  if (!set_cursor_style_.empty()) append_leave(reset_cursor_style_);
  std::string rmcup = capability("rmcup");
  if (rmcup.empty()) {
    // No alternate screen: move below the drawing instead.
    const char* bottom = tiparm(capability("cup").c_str(), LINES - 1, 0);
    if (bottom != nullptr) append_leave(bottom);
    append_leave("\r\n");
  }
  append_leave(rmcup);
  return true;
}

void PosixTerminal::open_own_output() {
  char name[256];
  if (ttyname_r(out_fd_, name, sizeof name) != 0) return;
  tty_fd_ = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// One write of what is unsent; true when all is out.
bool PosixTerminal::send_pending() {
  if (tty_fd_ >= 0) return output_.send(tty_fd_);
  output_.send_all(out_fd_);
  return true;
}

void PosixTerminal::send_everything() { output_.send_all(tty_fd_ >= 0 ? tty_fd_ : out_fd_); }

// The newest grid wholly on the terminal, waiting for it as long as it
// takes: before a key is read and before the terminal is left.
void PosixTerminal::complete() {
  if (!started_ || suspended_) return;
  send_everything();
  if (dirty_ || g_takeover.resized) draw();
  send_everything();
}

void PosixTerminal::send_until(int64_t deadline_ns) {
  if (!started_ || suspended_) return;
  flush();
  while (tty_fd_ >= 0 && !output_.empty()) {
    if (!output_.send_until(tty_fd_, deadline_ns)) return;
    if (dirty_ || g_takeover.resized) draw();
  }
}

void PosixTerminal::setup_colours() {
  colours_ = has_colors() && start_color() == OK;
  if (!colours_) return;
  sixteen_colours_ = COLORS >= 16 && COLOR_PAIRS >= colour_pair_count(true);
  if (sixteen_colours_) {
    use_default_colors();  // outside the grid the terminal keeps its own colours
    for (int fg = 0; fg < 16; ++fg)
      for (int bg = 0; bg < 8; ++bg)
        init_pair(static_cast<short>(1 + fg + 16 * bg), static_cast<short>(fg),
                  static_cast<short>(bg));
    return;
  }
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);  // pair 0, see cell_style
  for (int pair = 1; pair < std::min(COLOR_PAIRS, colour_pair_count(false)); ++pair)
    init_pair(static_cast<short>(pair), static_cast<short>((pair % 8) ^ 7),
              static_cast<short>(pair / 8));
}

bool PosixTerminal::ensure_started() {
  if (started_) return true;
  if (start_failed_) return false;
  if (start()) return true;
  start_failed_ = true;
  std::string message = refusal_.empty() ? "This program needs a terminal." : refusal_;
  message += '\n';
  write_all(2, message.data(), message.size());
  std::exit(1);
}

void PosixTerminal::invalidate() {
  drawn_.fill(kUnknown);
  cursor_visibility_ = -1;
  cursor_style_ = -1;
}

// A burst of changes shorter than the interval is drawn as a whole by the
// next flush (before the program waits for a key or pauses), so the user
// never sees a half-drawn window; bulk output is drawn every interval.
void PosixTerminal::changed() {
  if (!ensure_started()) return;
  int64_t now = monotonic_ns();
  if (!dirty_) {
    dirty_ = true;
    dirty_since_ns_ = now;
  }
  if (suspended_) return;
  if (now - dirty_since_ns_ >= kDrawInterval_ns || g_takeover.resized) draw();
}

void PosixTerminal::flush() {
  if (!started_ || suspended_) return;
  if (dirty_ || g_takeover.resized) {
    draw();
  } else {
    send_pending();
  }
}

// A draw goes out as one write when the terminal takes it. When it does
// not, the rest is sent first and no new draw starts meanwhile: the grid
// runs ahead, and the draw after that shows its newest state (the frames
// in between are never drawn), so printing never waits for the terminal.
void PosixTerminal::draw() {
  if (!send_pending()) {
    dirty_ = true;
    dirty_since_ns_ = monotonic_ns();  // next try after an interval
    return;
  }
  if (g_takeover.resized) take_resize();
  if (screen_ != nullptr) shown_ = *screen_;
  int rows = std::min(LINES, kScreenRows);
  int columns = std::min(COLS, kScreenColumns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      uint8_t character = shown_.character_at(column, row);
      uint8_t attribute = shown_.attribute_at(column, row);
      uint32_t cell = character | uint32_t{attribute} << 8;
      uint32_t& drawn = drawn_[static_cast<size_t>((row - 1) * kScreenColumns + column - 1)];
      if (drawn == cell) continue;
      draw_cell(column, row, character, attribute);
      drawn = cell;
    }
  }
  place_cursor();
  refresh();
  output_.take_from(draw_fd_);
  apply_cursor_style();
  dirty_ = false;
  ++draws_;
  send_pending();
}

void PosixTerminal::draw_cell(int column, int row, uint8_t character, uint8_t attribute) {
  CellStyle style = cell_style(attribute, sixteen_colours_);
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  if (!colours_ && style.background != 0) attributes |= A_REVERSE;
  wchar_t text[2] = {static_cast<wchar_t>(pc::cp437_to_unicode(character)), 0};
  cchar_t cell{};
  setcchar(&cell, text, attributes, colours_ ? style.pair : 0, nullptr);
  // The bottom right cell answers ERR (the cursor cannot move past it)
  // but is drawn.
  mvwadd_wch(stdscr, row - 1, column - 1, &cell);
}

void PosixTerminal::place_cursor() {
  CursorLook look = cursor_look(shown_.cursor_start, shown_.cursor_end);
  int column = shown_.cursor_column;
  int row = shown_.cursor_row;
  bool inside = column >= 1 && row >= 1 && column <= std::min(COLS, kScreenColumns) &&
                row <= std::min(LINES, kScreenRows);
  int visibility = 0;
  if (look != CursorLook::kHidden && inside) {
    wmove(stdscr, row - 1, column - 1);
    // Without a cursor-style capability, "very visible" is the block.
    visibility = set_cursor_style_.empty() && look == CursorLook::kBlock ? 2 : 1;
  }
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
  }
}

// After refresh, which has written all of ncurses' output, so the style
// cannot land inside a sequence of it.
void PosixTerminal::apply_cursor_style() {
  if (set_cursor_style_.empty() || cursor_visibility_ == 0) return;
  int style = cursor_style_parameter(cursor_look(shown_.cursor_start, shown_.cursor_end));
  if (style == cursor_style_) return;
  const char* parameterised = tiparm(set_cursor_style_.c_str(), style);
  if (parameterised == nullptr) return;
  output_.append(without_padding(parameterised));
  cursor_style_ = style;
}

void PosixTerminal::take_resize() {
  g_takeover.resized = 0;
  char drain[64];
  while (g_takeover.wake[0] >= 0 && ::read(g_takeover.wake[0], drain, sizeof drain) > 0) {
  }
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  werase(stdscr);
  clearok(curscr, TRUE);
  invalidate();
}

void PosixTerminal::bell() {
  if (!ensure_started()) return;
  beep();
  output_.take_from(draw_fd_);
  send_pending();
}

}  // namespace platform
