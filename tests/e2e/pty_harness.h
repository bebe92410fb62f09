// Runs a real program in a pseudo-terminal and watches what a terminal
// would show, through a libvterm emulator of an xterm-256color of 80x25.
//
// Every wait pumps the program's output into the emulator until its
// condition holds or a generous time-out passes; nothing sleeps a fixed
// time. Positions are 1-based (column, row), as the programs count them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using std::chrono::milliseconds;
inline constexpr milliseconds kPatience{15000};

// What the terminal shows in one cell.
struct Cell {
  char32_t glyph = U' ';
  int foreground = -1;  // terminal colour index 0..255; -1 default, -2 direct RGB
  int background = -1;
  bool blink = false;
  bool bold = false;
};

// Terminal modes the program set, as the emulator saw them.
struct TerminalModes {
  bool alternate_screen = false;
  bool cursor_visible = true;
  int cursor_shape = 1;  // libvterm: 1 block, 2 underline, 3 bar
  bool cursor_blink = false;
  int bells = 0;
};

struct Launch {
  std::vector<std::string> arguments;  // after the program name
  // "NAME=value" entries added to (or replacing in) the base environment:
  // TERM=xterm-256color, LANG=C.UTF-8, PATH, HOME and the sanitizer options
  // of the test's own environment.
  std::vector<std::string> environment;
  std::string directory;  // working directory; empty: the test's
  int columns = 80;
  int rows = 25;
  // Keep every byte the program writes, for output().
  bool keep_output = false;
  // When above 0, the terminal link passes at most this many bytes per
  // second (a 9600 baud line is 960): output is read from the program's
  // side only as fast, so its writes find the terminal full, as on a slow
  // serial console or ssh link.
  int throttle_bytes_per_second = 0;
};

class PtyProgram {
 public:
  PtyProgram(const std::string& path, const Launch& launch = {});
  ~PtyProgram();  // kills a program still running
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool running() const { return exit_code_ == kRunning; }
  pid_t pid() const { return pid_; }

  // Pumps output until some row shows `utf8`; false after `timeout`.
  bool wait_for_text(std::string_view utf8, milliseconds timeout = kPatience);
  // Pumps output until `condition` holds; false after `timeout`.
  bool wait_until(const std::function<bool()>& condition, milliseconds timeout = kPatience);
  // Reads what the program has written by now, waiting at most `wait`.
  void pump(milliseconds wait = milliseconds{0});
  // After the end: reads until all the program wrote has arrived (through
  // a throttled link that can take long). False after `timeout`.
  bool drain(milliseconds timeout = kPatience);

  // Row `row` as UTF-8 without trailing blanks.
  std::string row_text(int row) const;
  // All rows, one per line, for failure messages.
  std::string screen_text() const;
  Cell cell(int column, int row) const;
  const TerminalModes& modes() const { return modes_; }
  // The pseudo-terminal's line discipline, as the program left it (or set
  // it while running): a terminal given back is line by line, echoes, and
  // turns Ctrl-C into a signal and Ctrl-S into flow control again.
  struct LineModes {
    bool canonical = false;
    bool echo = false;
    bool signals = false;
    bool flow_control = false;
  };
  LineModes line_modes() const;
  // The cursor position (1-based).
  int cursor_column() const;
  int cursor_row() const;

  // Bytes as the terminal sends them for keys (see the key helpers below).
  void send(std::string_view bytes);
  // Changes the window size, as a terminal does on a resize (SIGWINCH).
  void resize(int columns, int rows);
  void kill(int signal_number);
  // Waits for the end, pumping output: the exit code, 128 + the signal
  // that ended it, or -1 when it still runs after `timeout`.
  int wait_exit(milliseconds timeout = kPatience);

  // CPU time the program used so far (user + system, in clock ticks).
  long cpu_ticks() const;

  // Every byte the program wrote so far (with Launch::keep_output).
  const std::string& output() const { return output_; }

  // The program's side of the pseudo-terminal (/dev/pts/N).
  std::string terminal_path() const;

 private:
  static constexpr int kRunning = -1000;
  void reap(bool block);

  pid_t pid_ = -1;
  int master_ = -1;
  int exit_code_ = kRunning;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  TerminalModes modes_;
  bool keep_output_ = false;
  std::string output_;
  bool closed_ = false;  // every process on the program's side closed it
  int throttle_ = 0;
  double budget_ = 0;  // bytes the throttled link may pass now
  std::chrono::steady_clock::time_point budget_time_{};
  size_t allowed_bytes(size_t wanted);
  int rows_ = 25;
  int columns_ = 80;
  friend struct Callbacks;
};

// What a terminal sends for the keys the programs use (xterm, normal
// cursor-key mode).
namespace keys {
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kPageUp = "\x1b[5~";
inline constexpr std::string_view kPageDown = "\x1b[6~";
inline constexpr std::string_view kInsert = "\x1b[2~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kCtrlC = "\x03";
// F1..F10.
std::string function_key(int number);
// Alt+`letter`, sent as ESC and the letter.
std::string alt(char letter);
}  // namespace keys

// What `stty -a` says of the terminal at `path` (empty when it failed).
std::string stty_settings(const std::string& path);
// `stty -a` of a pseudo-terminal just made, of the given size: what a
// program's terminal looked like before the program changed anything.
std::string fresh_stty_settings(int columns = 80, int rows = 25);
// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent);
// True while `pid` names a process that has not ended (a zombie has).
bool process_alive(pid_t pid);

// Where the build put the programs and the test programs.
std::string program_path(const std::string& name);
std::string test_program_path(const std::string& name);

}  // namespace e2e
