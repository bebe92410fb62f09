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
#include "platform/posix/terminal/terminfo.h"

namespace platform {
namespace {

// Bulk output is drawn at most this often; keys and pauses draw at once.
constexpr int64_t kDrawInterval_ns = 16'000'000;
// The silence after ESC that makes it the ESC key rather than the start of
// a sequence: short, as a user feels ncurses' default second.
constexpr int64_t kEscapeWait_ns = 25'000'000;

int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more to give back
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// What a signal handler needs to give the terminal back. Filled while the
// terminal is taken; read only by the handlers and `give_back`.
struct Takeover {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t print_final_screen = 0;
  volatile sig_atomic_t resized = 0;
  int in_fd = 0;
  int out_fd = 1;
  termios saved{};
  termios drawing{};  // the keys raw, no echo, output without CR insertion
  char leave[256] = {};  // bytes that leave the alternate screen, cursor back
  size_t leave_size = 0;
  const ScreenState* shown = nullptr;
  int wake[2] = {-1, -1};  // SIGWINCH wakes a blocked key read through this pipe
};
Takeover g_takeover;
void (*volatile g_after_signal)() = nullptr;
void (*volatile g_fatal_signal_hook)(int) = nullptr;
char g_final_screen[kFinalScreenBytes];

// SIGABRT too: an uncaught exception or a failed check must not leave the
// user's terminal raw on the alternate screen.
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};
struct sigaction g_previous[std::size(kFatalSignals)];
struct sigaction g_previous_winch;

void print_final_screen() {
  if (!g_takeover.print_final_screen || g_takeover.shown == nullptr) return;
  size_t size = format_final_screen(*g_takeover.shown, g_final_screen, sizeof g_final_screen);
  write_all(g_takeover.out_fd, g_final_screen, size);
}

// Async-signal-safe: only write, tcsetattr and a formatter that allocates
// nothing. CAN first ends any sequence that drawing left half written.
void on_fatal_signal(int signal_number) {
  if (g_takeover.active) {
    g_takeover.active = 0;
    write_all(g_takeover.out_fd, "\x18", 1);
    write_all(g_takeover.out_fd, g_takeover.leave, g_takeover.leave_size);
    tcsetattr(g_takeover.in_fd, TCSADRAIN, &g_takeover.saved);
    print_final_screen();
    if (g_after_signal != nullptr) g_after_signal();
  }
  if (g_fatal_signal_hook != nullptr) g_fatal_signal_hook(signal_number);
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered when the handler returns
}

void on_resize(int) {
  int saved_errno = errno;
  g_takeover.resized = 1;
  if (g_takeover.wake[1] >= 0) {
    ssize_t ignored = ::write(g_takeover.wake[1], "w", 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kFatalSignals) sigaddset(&action.sa_mask, signal_number);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &action, &g_previous[i]);
  struct sigaction resize {};
  resize.sa_handler = on_resize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &g_previous_winch);
}

void remove_handlers() {
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &g_previous[i], nullptr);
  sigaction(SIGWINCH, &g_previous_winch, nullptr);
}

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

void PosixTerminal::set_after_signal(void (*action)()) { g_after_signal = action; }
void set_fatal_signal_hook(void (*hook)(int signal_number)) { g_fatal_signal_hook = hook; }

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
  wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(character)), 0};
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

// Waits for keys; output still unsent (a draw after a resize) goes on
// being sent meanwhile.
void PosixTerminal::poll_input(int timeout_ms) {
  pollfd fds[3] = {{in_fd_, POLLIN, 0}, {g_takeover.wake[0], POLLIN, 0}, {-1, POLLOUT, 0}};
  if (tty_fd_ >= 0 && !output_.empty()) fds[2].fd = tty_fd_;
  if (fds[1].fd < 0) fds[1].events = 0;  // poll ignores negative descriptors
  int ready = poll(fds, 3, timeout_ms);
  if (ready > 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0 && send_pending() &&
      dirty_ && !suspended_)
    draw();
  if (g_takeover.resized) draw();
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read_input();
  settle_escape();
}

void PosixTerminal::read_input() {
  char bytes[256];
  ssize_t n = ::read(in_fd_, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) hang_up();
  std::vector<uint8_t> codes;
  decode_keys(decoder_, std::string_view(bytes, static_cast<size_t>(n)), false, codes);
  keys_.insert(keys_.end(), codes.begin(), codes.end());
  last_byte_ns_ = monotonic_ns();
}

void PosixTerminal::settle_escape() {
  if (!keys_pending(decoder_) || monotonic_ns() - last_byte_ns_ < kEscapeWait_ns) return;
  std::vector<uint8_t> codes;
  decode_keys(decoder_, {}, true, codes);
  keys_.insert(keys_.end(), codes.begin(), codes.end());
}

// The terminal is gone (end of input or an error reading it): end as a
// hang-up would.
void PosixTerminal::hang_up() {
  give_back();
  if (g_fatal_signal_hook != nullptr) g_fatal_signal_hook(SIGHUP);
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

bool PosixTerminal::key_waiting() {
  if (!ensure_started()) return false;
  // A program polling the keyboard must still see its latest output, but
  // a poll per character of bulk output must not draw per character.
  if (dirty_ && !suspended_ && monotonic_ns() - dirty_since_ns_ >= kDrawInterval_ns) draw();
  if (keys_.empty()) poll_input(0);
  return !keys_.empty();
}

void PosixTerminal::wait_for_key() {
  if (!ensure_started()) return;
  complete();
  while (keys_.empty()) {
    int timeout_ms = -1;
    if (keys_pending(decoder_)) {
      int64_t left_ns = last_byte_ns_ + kEscapeWait_ns - monotonic_ns();
      timeout_ms = static_cast<int>(std::max<int64_t>(1, (left_ns + 999'999) / 1'000'000));
    }
    poll_input(timeout_ms);
  }
}

uint8_t PosixTerminal::read_key() {
  wait_for_key();
  uint8_t code = keys_.front();
  keys_.pop_front();
  return code;
}

void PosixTerminal::flush_keyboard() {
  if (!started_) return;
  // Everything the terminal has sent by now, without waiting for more.
  for (int reads = 0; reads < 64; ++reads) {
    pollfd fd{in_fd_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) break;
    read_input();
  }
  // A sequence cut in the middle gets the short wait for its rest, so its
  // tail is not taken for keys of its own; what is left then, a lone ESC
  // typed ahead included, goes too.
  while (keys_pending(decoder_)) {
    int64_t left_ns = last_byte_ns_ + kEscapeWait_ns - monotonic_ns();
    if (left_ns <= 0) break;
    pollfd fd{in_fd_, POLLIN, 0};
    int timeout_ms = static_cast<int>((left_ns + 999'999) / 1'000'000);
    if (poll(&fd, 1, timeout_ms) <= 0 || (fd.revents & POLLIN) == 0) break;
    read_input();
  }
  std::vector<uint8_t> dropped;
  decode_keys(decoder_, {}, true, dropped);
  keys_.clear();
}

void PosixTerminal::bell() {
  if (!ensure_started()) return;
  beep();
  output_.take_from(draw_fd_);
  send_pending();
}

void PosixTerminal::suspend() {
  if (!started_ || suspended_) return;
  complete();
  g_takeover.active = 0;
  leave_screen();
  tcsetattr(in_fd_, TCSADRAIN, &g_takeover.saved);
  suspended_ = true;
}

void PosixTerminal::resume() {
  if (!started_ || !suspended_) return;
  suspended_ = false;
  tcsetattr(in_fd_, TCSADRAIN, &g_takeover.drawing);
  g_takeover.active = 1;
  g_takeover.resized = 1;  // the size may have changed meanwhile
  draw();
}

void PosixTerminal::restore() {
  complete();
  give_back();
}

void PosixTerminal::give_back() {
  if (!started_) return;
  started_ = false;
  g_takeover.active = 0;
  if (!suspended_) leave_screen();
  suspended_ = false;
  tcsetattr(in_fd_, TCSADRAIN, &g_takeover.saved);
  remove_handlers();
  if (print_final_screen_) {
    size_t size = format_final_screen(shown_, g_final_screen, sizeof g_final_screen);
    write_all(out_fd_, g_final_screen, size);
  }
  // The ncurses screen stays: deleting it loses memory of ncurses' own
  // (its format cache), and the program is ending anyway.
  close_wake_pipe();
  close_files();
}

void PosixTerminal::close_wake_pipe() {
  for (int& fd : g_takeover.wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void PosixTerminal::leave_screen() {
  curs_set(1);
  endwin();
  fflush(out_file_);
  output_.take_from(draw_fd_);
  if (!set_cursor_style_.empty()) output_.append(reset_cursor_style_);
  send_everything();
}

void PosixTerminal::close_files() {
  if (out_file_ != nullptr) {
    fclose(out_file_);  // and draw_fd_ with it
  } else if (draw_fd_ >= 0) {
    close(draw_fd_);
  }
  draw_fd_ = -1;
  if (tty_fd_ >= 0) close(tty_fd_);
  tty_fd_ = -1;
  if (own_tty_) {
    if (in_file_ != nullptr) fclose(in_file_);
    close(in_fd_);
  }
  out_file_ = in_file_ = nullptr;
  own_tty_ = false;
  in_fd_ = 0;
  out_fd_ = 1;
}

}  // namespace platform
