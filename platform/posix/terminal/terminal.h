// The terminal of a POSIX host: the 80x25 grid drawn with ncursesw on the
// alternate screen, keys read raw from the tty and decoded to DOS codes.
//
// One per process: it installs the handlers of SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGABRT (give the terminal back, then die of the signal) and SIGWINCH
// (redraw at the new size) while it holds the terminal.
//
// The terminal is taken lazily, by the first call that draws or reads a
// key, so a program that only writes its help to standard output never
// touches the screen. A program without a terminal ends with exit code 1
// and a message on standard error when it first needs one.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/shared/keys.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/posix/terminal/output.h"

namespace platform {

// A routine the fatal-signal handler runs after giving the terminal back
// and before the signal ends the program (also at a hang-up of the
// terminal). It must be async-signal-safe. Null: none.
void set_fatal_signal_hook(void (*hook)(int signal_number));

class PosixTerminal : public Terminal {
 public:
  PosixTerminal() = default;
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Takes the terminal now (alternate screen, raw keys, handlers). False
  // when there is no terminal to take (none on standard input/output and
  // no /dev/tty), or its type cannot draw the grid (see terminal_refusal).
  bool start();
  bool started() const { return started_; }
  // Draws what is pending and gives the terminal back as it was found:
  // normal screen, cursor and key modes. Then, when asked for, prints the
  // final screen there. Safe to call more than once.
  void restore();
  // Senders leave their final screen (trailing blank rows left out) on the
  // normal screen so the closing report stays visible; tuners leave
  // nothing. Off at first.
  void set_print_final_screen(bool print);
  // An async-signal-safe action run once a fatal signal has given the
  // terminal back, before the program dies of it (a last line on standard
  // error). Null: none.
  static void set_after_signal(void (*action)());
  // How often the grid has been drawn to the terminal since it was taken
  // (the first full draw included); read by the echo-rate benchmark.
  int64_t draws() const { return draws_; }
  // write() calls that reached the terminal since it was taken.
  int64_t terminal_writes() const { return output_.writes(); }

  // For a pause until `deadline_ns` (CLOCK_MONOTONIC): draws what is
  // pending and goes on sending it while the terminal takes it, returning
  // by the deadline at the latest (at once when all is out).
  void send_until(int64_t deadline_ns);

  void attach(const ScreenState* screen) override { screen_ = screen; }
  void changed() override;
  // Draws what is pending as far as the terminal takes it now; never
  // waits for the terminal (see draw).
  void flush() override;
  uint8_t read_key() override;
  bool key_waiting() override;
  void wait_for_key() override;
  void flush_keyboard() override;
  void bell() override;
  int video_mode() override { return 3; }
  void suspend() override;
  void resume() override;

 private:
  bool ensure_started();
  bool open_tty();
  bool start_curses();
  void open_own_output();
  bool send_pending();
  void send_everything();
  void complete();
  void setup_colours();
  void draw();
  void draw_cell(int column, int row, uint8_t character, uint8_t attribute);
  void place_cursor();
  void apply_cursor_style();
  void invalidate();
  void take_resize();
  void poll_input(int timeout_ms);
  void read_input();
  void settle_escape();
  [[noreturn]] void hang_up();
  void give_back();
  void leave_screen();
  void close_files();
  void close_wake_pipe();

  const ScreenState* screen_ = nullptr;
  // What was drawn last: the final screen comes from here, never from a
  // grid that may already be gone.
  ScreenState shown_;
  // Cell (character | attribute << 8) drawn at each position; kUnknown
  // where the terminal may show something else.
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;
  std::array<uint32_t, kScreenColumns * kScreenRows> drawn_{};

  bool started_ = false;
  bool start_failed_ = false;
  std::string refusal_;  // why the terminal type cannot draw, when it cannot
  bool suspended_ = false;
  bool dirty_ = false;
  bool print_final_screen_ = false;
  int64_t dirty_since_ns_ = 0;  // when the first change not yet drawn came
  int64_t draws_ = 0;

  int in_fd_ = 0;
  int out_fd_ = 1;
  bool own_tty_ = false;
  // ncurses draws into a memory file (draw_fd_); each draw is taken from
  // there and sent through a descriptor of our own (tty_fd_, the terminal
  // opened again, non-blocking), so the user's descriptors are never made
  // non-blocking. Without tty_fd_ the draws go to out_fd_ blocking.
  std::FILE* out_file_ = nullptr;  // over draw_fd_
  std::FILE* in_file_ = nullptr;
  int draw_fd_ = -1;
  int tty_fd_ = -1;
  TerminalOutput output_;
  void* curses_ = nullptr;  // the ncurses SCREEN

  bool colours_ = false;
  bool sixteen_colours_ = false;
  std::string set_cursor_style_;    // terminfo Ss, empty when the terminal has none
  std::string reset_cursor_style_;  // terminfo Se
  int cursor_visibility_ = -1;      // what curs_set was last given
  int cursor_style_ = -1;           // the DECSCUSR parameter last sent

  KeyDecoder decoder_;
  std::deque<uint8_t> keys_;
  int64_t last_byte_ns_ = 0;
};

}  // namespace platform
