/*
 * Runs a program under test on a pseudo-terminal and feeds all it writes into a libvterm screen,
 * so tests read rows, cells, cursor and modes as a terminal would show them. The constructor
 * builds the emulator first and then starts the program with forkpty. pump is the only reader of
 * the program's output, metered by allowed_bytes when throttled, and wait_until, wait_exit and
 * drain all loop over pump with short polls. reap stores the exit code once, which turns running()
 * false. Callbacks pass the emulator's mode changes and answers back into the PtyProgram, while
 * the free functions read /proc and stty for process and line state.
 */
#include "tests/e2e/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pc/cp437.h"

extern char** environ;

namespace e2e {

using Clock = std::chrono::steady_clock;

// Static functions libvterm calls with the PtyProgram as user data; as a friend they reach modes_
// and master_ directly.
struct Callbacks {
  static PtyProgram& self(void* user) { return *static_cast<PtyProgram*>(user); }

  // Every property returns 1, listed or not; only the four listed cases change modes_.
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    TerminalModes& modes = self(user).modes_;
    switch (prop) {
      case VTERM_PROP_ALTSCREEN:
        modes.alternate_screen = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORVISIBLE:
        modes.cursor_visible = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        modes.cursor_shape = value->number;
        break;
      case VTERM_PROP_CURSORBLINK:
        modes.cursor_blink = value->boolean != 0;
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++self(user).modes_.bells;
    return 1;
  }
  // The emulator's answers to queries go back to the program.
  static void output(const char* bytes, size_t size, void* user) {
    // Bytes written to the master arrive as the program's input. The loop retries EINTR and
    // partial writes, and gives up silently on any other error or a zero-byte write; send() uses
    // the same path.
    int master = self(user).master_;
    while (size > 0) {
      ssize_t n = ::write(master, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes += n;
      size -= static_cast<size_t>(n);
    }
  }
};

namespace {

// Only settermprop and bell are set; the other slots stay null.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, Callbacks::settermprop, Callbacks::bell, nullptr, nullptr, nullptr,
};

// The environment of the program: a known terminal and locale, the
// test's paper size, and what the sanitizers of the test build need.
std::vector<std::string> program_environment(const std::vector<std::string>& extra) {
  // The base environment is built fresh rather than inherited: only the six named variables are
  // copied from the test's own.
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  for (const char* name :
       {"PATH", "HOME", "PAPERSIZE", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  // An extra entry replaces any base entry of the same name, e.g. "TERM=dumb" erases
  // TERM=xterm-256color and is appended; an entry without '=' uses the whole string as its name.
  for (const std::string& entry : extra) {
    std::string name = entry.substr(0, entry.find('='));
    std::erase_if(env, [&](const std::string& e) { return e.substr(0, e.find('=')) == name; });
    env.push_back(entry);
  }
  return env;
}

// The pointers stay valid only while `strings` lives unchanged; the trailing null ends the list,
// as execve needs.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Returns -1 for the default colour, the palette index for an indexed colour, and -2 for anything
// else (direct RGB).
int colour_index(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

}  // namespace

PtyProgram::PtyProgram(const std::string& path, const Launch& launch)
    : keep_output_(launch.keep_output),
      throttle_(launch.throttle_bytes_per_second),
      budget_time_(Clock::now()),
      rows_(launch.rows),
      columns_(launch.columns) {
  // The emulator exists before the fork, so the program's first bytes already have a screen to
  // land on; enabling the alternate screen lets its switch reach settermprop.
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, Callbacks::output, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is built before the fork.
  std::vector<std::string> arguments{path};
  // argv[0] is the full path, followed by the launch's arguments.
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<std::string> env = program_environment(launch.environment);
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(env);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // The child gets the slave side, sized to rows_ x columns_, as its controlling terminal; the
  // parent keeps the master in master_.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    // 126 when chdir fails and 127 when execve fails; wait_exit reports both like any other exit
    // code.
    if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // -2 makes running() false, so every wait returns at once.
  if (pid_ < 0) exit_code_ = -2;
}

PtyProgram::~PtyProgram() {
  // The blocking reap collects the killed child so no zombie remains.
  if (running() && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vterm_);
}

// The throttled link's budget refills with time, holding at most a 50th
// of a second's worth, so an idle moment never lets a burst through.
size_t PtyProgram::allowed_bytes(size_t wanted) {
  // Example at 960 bytes/s: the cap is max(16, 19.2) = 19.2 bytes, and 10 ms idle adds 9.6 bytes.
  // At 300 bytes/s the 16-byte floor applies.
  if (throttle_ <= 0) return wanted;
  Clock::time_point now = Clock::now();
  double seconds = std::chrono::duration<double>(now - budget_time_).count();
  budget_time_ = now;
  double cap = std::max(16.0, throttle_ / 50.0);
  budget_ = std::min(cap, budget_ + seconds * throttle_);
  // The budget is truncated, so 0.9 bytes allows 0; pump subtracts at most the truncated amount,
  // so the budget stays at or above 0.
  return std::min(wanted, static_cast<size_t>(budget_));
}

void PtyProgram::pump(milliseconds wait) {
  if (master_ < 0) return;
  Clock::time_point deadline = Clock::now() + wait;
  char buffer[4096];
  for (;;) {
    size_t room = allowed_bytes(sizeof buffer);
    if (room == 0) {
      // Throttled: wait for the next byte's worth of time.
      if (Clock::now() >= deadline) return;
      // Sleeps one byte's time, at least 200 us: at 960 bytes/s that is 1041 us.
      usleep(static_cast<useconds_t>(std::max(200, 1'000'000 / throttle_)));
      continue;
    }
    // The time left before the deadline, clamped at 0 so poll only checks and never blocks past
    // it.
    int timeout_ms = static_cast<int>(std::max<int64_t>(
        0, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count()));
    pollfd fd{master_, POLLIN, 0};
    int ready = poll(&fd, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fd.revents & (POLLIN | POLLHUP)) == 0) return;
    ssize_t n = ::read(master_, buffer, room);
    if (n <= 0) {
      // EOF or EIO marks the program's side as closed for drain; any other read error returns
      // without setting closed_.
      closed_ = n == 0 || errno == EIO;  // EIO: the program's side is closed
      return;
    }
    if (throttle_ > 0) budget_ -= static_cast<double>(n);
    vterm_input_write(vterm_, buffer, static_cast<size_t>(n));
    if (keep_output_) output_.append(buffer, static_cast<size_t>(n));
    // After the first read the deadline becomes now, so later polls use a 0 timeout: the loop
    // keeps reading while data is ready, then returns.
    deadline = std::min(deadline, Clock::now());  // take the rest of what is there, then return
  }
}

// Each round checks after a pump with no wait. Once reap has seen the end, one last pump collects
// the final output before the last check.
bool PtyProgram::wait_until(const std::function<bool()>& condition, milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    pump();
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    if (!running()) {
      reap(false);
      pump();
      return condition();
    }
    pump(milliseconds{20});
    reap(false);
  }
}

bool PtyProgram::wait_for_text(std::string_view utf8, milliseconds timeout) {
  return wait_until(
      [&] {
        // Matches within a single row only; text wrapped across two rows is not found.
        for (int row = 1; row <= rows_; ++row)
          if (row_text(row).find(utf8) != std::string::npos) return true;
        return false;
      },
      timeout);
}

// Converts to libvterm's 0-based position; outside the screen the default blank Cell is returned.
// Only the first code point is kept, and an empty cell reads as a space.
Cell PtyProgram::cell(int column, int row) const {
  VTermScreenCell raw{};
  VTermPos pos{row - 1, column - 1};
  Cell cell;
  if (!vterm_screen_get_cell(screen_, pos, &raw)) return cell;
  cell.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  cell.foreground = colour_index(raw.fg, true);
  cell.background = colour_index(raw.bg, false);
  cell.blink = raw.attrs.blink != 0;
  cell.bold = raw.attrs.bold != 0;
  return cell;
}

// Trailing spaces are trimmed, so an empty row gives "".
std::string PtyProgram::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column)
    pc::append_utf8(text, cell(column, row).glyph);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PtyProgram::screen_text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) text += row_text(row) + "\n";
  return text;
}

PtyProgram::LineModes PtyProgram::line_modes() const {
  // A pseudo-terminal's master reads the modes of its slave side.
  termios modes{};
  LineModes line;
  // When tcgetattr fails every flag stays false, so a test expecting a restored terminal fails.
  if (tcgetattr(master_, &modes) != 0) return line;
  line.canonical = (modes.c_lflag & ICANON) != 0;
  line.echo = (modes.c_lflag & ECHO) != 0;
  line.signals = (modes.c_lflag & ISIG) != 0;
  line.flow_control = (modes.c_iflag & IXON) != 0;
  return line;
}

int PtyProgram::cursor_column() const {
  VTermPos pos{};
  // Read from the emulator's state layer and turned 1-based.
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

int PtyProgram::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

void PtyProgram::send(std::string_view bytes) {
  Callbacks::output(bytes.data(), bytes.size(), this);
}

// rows_ and columns_ change too, so row_text and wait_for_text scan the new size.
void PtyProgram::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

void PtyProgram::kill(int signal_number) {
  if (running()) ::kill(pid_, signal_number);
}

// Example: a program ended by SIGKILL (9) gives 137. After the first success running() is false,
// so later calls return at once.
void PtyProgram::reap(bool block) {
  if (!running() || pid_ <= 0) return;
  int status = 0;
  pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
  // With WNOHANG, 0 means still running; an error also leaves exit_code_ unchanged.
  if (done != pid_) return;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool PtyProgram::drain(milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  while (!closed_ && Clock::now() < deadline) pump(milliseconds{20});
  return closed_;
}

int PtyProgram::wait_exit(milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  while (running() && Clock::now() < deadline) {
    pump(milliseconds{20});
    reap(false);
  }
  // Output written just before the exit can still be in the terminal after reap has seen the end.
  pump(milliseconds{50});  // what it wrote last
  return running() ? -1 : exit_code_;
}

long PtyProgram::cpu_ticks() const {
  // The command name may hold spaces or ')', so the text after the last ')' is parsed; skipping ")
  // " makes the first token field 3.
  std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Fields after the command name, which ends at the last ')': state is
  // field 3, utime 14, stime 15.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int index = 3; index <= 15 && rest >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) stime = std::stol(field);
  }
  return utime + stime;
}

std::string PtyProgram::terminal_path() const {
  // ptsname gives the slave's name; empty without a master or when it fails.
  const char* name = master_ >= 0 ? ptsname(master_) : nullptr;
  return name != nullptr ? name : "";
}

std::string stty_settings(const std::string& path) {
  // The path is single-quoted for the shell, and stty's errors are dropped.
  std::string command = "stty -a -F '" + path + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[512];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // A nonzero stty exit gives an empty string, as does an empty output.
  return pclose(pipe) == 0 ? text : std::string();
}

std::string fresh_stty_settings(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  // Both sides stay open while stty runs, so the terminal exists with its initial settings.
  std::string text = stty_settings(ptsname(master));
  close(slave);
  close(master);
  return text;
}

namespace {

// Fields of /proc/PID/stat after the command name: state, then ppid.
bool process_state(pid_t pid, char* state, pid_t* parent) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t end = stat.rfind(')');
  // No ')' means the file was missing or unreadable.
  if (end == std::string::npos) return false;
  std::istringstream rest(stat.substr(end + 2));
  long ppid = 0;
  if (!(rest >> *state >> ppid)) return false;
  *parent = static_cast<pid_t>(ppid);
  return true;
}

}  // namespace

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  // Only names made entirely of digits are processes; a process gone before it is read fails
  // process_state and is skipped.
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    char state = 0;
    pid_t ppid = 0;
    if (process_state(static_cast<pid_t>(pid), &state, &ppid) && ppid == parent)
      children.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

bool process_alive(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  // A zombie ('Z') or dead ('X') state counts as ended, as does a missing /proc entry.
  return process_state(pid, &state, &parent) && state != 'Z' && state != 'X';
}

namespace keys {

std::string function_key(int number) {
  static const char* const kKeys[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~",
                                      "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
  // Numbers outside 1..10 give an empty string.
  return number >= 1 && number <= 10 ? kKeys[number - 1] : "";
}

std::string alt(char letter) { return std::string("\x1b") + letter; }

}  // namespace keys

std::string program_path(const std::string& name) {
  // PLATEN_BIN_DIR must be defined when this file is compiled; the name is joined with a '/'.
  return std::string(PLATEN_BIN_DIR) + "/" + name;
}

std::string test_program_path(const std::string& name) {
  return std::string(PLATEN_TEST_BIN_DIR) + "/" + name;
}

}  // namespace e2e
