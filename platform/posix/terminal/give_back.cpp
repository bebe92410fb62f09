// Giving the terminal back: for a while (a shell escape, Ctrl-Z) or for
// good, always as it was found, with the final screen printed after it
// where the program asks for it.
#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/terminal/takeover.h"
#include "platform/posix/terminal/terminal.h"

namespace platform {

using namespace terminal_parts;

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
  if (print_final_screen_) print_final_screen(shown_, out_fd_);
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
