#include "platform/posix/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "pc/cp437.h"

extern char** environ;

namespace platform {
namespace {

// The signals a child gets back to their defaults: ours are ignored or
// caught (SIGPIPE is ignored process-wide, which a child would inherit).
constexpr int kChildDefaultSignals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGWINCH};

struct SpawnAttributes {
  posix_spawnattr_t attributes{};
  SpawnAttributes() {
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : kChildDefaultSignals) sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// Like system(): while the child runs, the keyboard's interrupt and quit
// signals are the child's business, not a reason for us to end.
struct IgnoreInterrupts {
  struct sigaction previous_interrupt {};
  struct sigaction previous_quit {};
  IgnoreInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &previous_interrupt);
    sigaction(SIGQUIT, &ignore, &previous_quit);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &previous_interrupt, nullptr);
    sigaction(SIGQUIT, &previous_quit, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;
};

// The signals that end the program while a child holds the terminal: the
// child's group is hung up first, then the program ends of the signal.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// How long a hung-up child gets to end before it is killed.
constexpr int64_t kHangUpGrace_ns = 2'000'000'000;

int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The controlling terminal when this process is its foreground group, so
// it can hand the terminal to a child as a shell does; -1 otherwise (no
// terminal, or started in the background), and the child then shares our
// group as system() would have it.
int foreground_terminal() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (tcgetpgrp(fd) != getpgrp()) {
    close(fd);
    return -1;
  }
  return fd;
}

// Blocks a set of signals for the life of the object and gives the
// previous mask back.
struct BlockedSignals {
  sigset_t previous{};
  explicit BlockedSignals(const sigset_t& set) { sigprocmask(SIG_BLOCK, &set, &previous); }
  ~BlockedSignals() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
};

// Takes the terminal back for our group with SIGTTOU blocked: we are in the
// background while the child holds it, and the kernel would stop us.
void take_terminal(int tty, pid_t group, const termios* settings) {
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  BlockedSignals blocked(ttou);
  tcsetpgrp(tty, group);
  if (settings != nullptr) tcsetattr(tty, TCSADRAIN, settings);
}

// Waits for `child` while the signals of `waited` (blocked) arrive; true
// when the child ended, false when `deadline_ns` passed (never for -1).
// An ending signal is stored in `*ending` and ends the wait.
bool wait_for_child(pid_t child, const sigset_t& waited, int64_t deadline_ns, int* ending) {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (done == child && !WIFSTOPPED(status)) return true;
    if (done < 0 && errno != EINTR) return true;  // not ours any more
    if (done == child) kill(-child, SIGCONT);  // a stopped child would hold us forever
    siginfo_t info{};
    int got = 0;
    if (deadline_ns < 0) {
      got = sigwaitinfo(&waited, &info);
    } else {
      int64_t left = deadline_ns - monotonic_ns();
      if (left <= 0) return false;
      timespec wait{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
      got = sigtimedwait(&waited, &info, &wait);
    }
    if (got > 0 && got != SIGCHLD && *ending == 0) {
      *ending = got;
      return false;
    }
  }
}

// Hangs up the child's group, as the terminal would on a hang-up, and
// gives it a moment; one that ignores the hang-up is killed, so no child
// stays behind on the terminal.
void hang_up_child(pid_t child, const sigset_t& waited) {
  kill(-child, SIGHUP);
  kill(-child, SIGCONT);
  int ignored = -1;  // further signals change nothing now
  if (wait_for_child(child, waited, monotonic_ns() + kHangUpGrace_ns, &ignored)) return;
  kill(-child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

int dos_error_of_spawn(int error) { return error == ENOMEM || error == EAGAIN ? 8 : 2; }

std::vector<std::string> PosixProcess::environment() {
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    result.emplace_back(*entry);
  return result;
}

ChildResult PosixProcess::run_child(const std::string& program,
                                    const std::vector<std::string>& environment) {
  int tty = foreground_terminal();
  ChildResult result = tty >= 0 ? run_in_foreground(program, environment, tty)
                                : run_in_our_group(program, environment);
  if (tty >= 0) close(tty);
  return result;
}

namespace {

int spawn(pid_t* child, const std::string& program, const std::vector<std::string>& environment,
          const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attributes) {
  std::vector<std::string> arguments{program};
  std::vector<std::string> variables = environment;
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(variables);
  bool search = program.find('/') == std::string::npos;
  return search ? posix_spawnp(child, program.c_str(), actions, attributes, argv.data(), envp.data())
                : posix_spawn(child, program.c_str(), actions, attributes, argv.data(), envp.data());
}

}  // namespace

ChildResult PosixProcess::run_in_our_group(const std::string& program,
                                           const std::vector<std::string>& environment) {
  SpawnAttributes spawn_attributes;
  IgnoreInterrupts ignore;
  pid_t child = 0;
  int error = spawn(&child, program, environment, nullptr, &spawn_attributes.attributes);
  if (error != 0) return ChildResult{false, dos_error_of_spawn(error)};
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return ChildResult{true, 0};
}

// As a shell runs a job: the child gets a process group of its own and the
// terminal with it (both done in the child before it runs, so its first
// read finds the terminal its own), Ctrl-C and Ctrl-\ reach only the child,
// and the terminal comes back to us, settings included, when it ends. An
// ending signal meanwhile hangs the child up before we end of it.
ChildResult PosixProcess::run_in_foreground(const std::string& program,
                                            const std::vector<std::string>& environment,
                                            int tty) {
  termios saved{};
  bool have_settings = tcgetattr(tty, &saved) == 0;
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGCHLD);
  for (int signal_number : kEndingSignals) sigaddset(&waited, signal_number);
  BlockedSignals blocked(waited);

  SpawnAttributes spawn_attributes;
  posix_spawnattr_setpgroup(&spawn_attributes.attributes, 0);
  short flags = 0;
  posix_spawnattr_getflags(&spawn_attributes.attributes, &flags);
  posix_spawnattr_setflags(&spawn_attributes.attributes,
                           static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addtcsetpgrp_np(&actions, tty);
  pid_t child = 0;
  int error = spawn(&child, program, environment, &actions, &spawn_attributes.attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    take_terminal(tty, getpgrp(), nullptr);
    return ChildResult{false, dos_error_of_spawn(error)};
  }
  // Both sides set the group, as shells do, whichever runs first.
  setpgid(child, child);
  take_terminal(tty, child, nullptr);

  int ending = 0;
  if (!wait_for_child(child, waited, -1, &ending)) hang_up_child(child, waited);
  take_terminal(tty, getpgrp(), have_settings ? &saved : nullptr);
  if (ending != 0) end_of_signal(ending);
  return ChildResult{true, 0};
}

// The program ends of `signal_number` as it would have without a child:
// the terminal is given back by the hook, then the signal's default action.
void PosixProcess::end_of_signal(int signal_number) {
  if (before_exit_) before_exit_();
  signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

void PosixProcess::write_stdout(std::string_view cp437) {
  std::string text = pc::utf8_from_cp437(cp437);
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(1, data, left);
    if (n < 0 && errno == EINTR) continue;
    // Help redirected to a full disk or a closed pipe must not end as if
    // it had been written.
    if (n <= 0) halt(kPrinterWriteFault);
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void PosixProcess::halt(int code) {
  if (before_exit_) before_exit_();
  std::exit(code);  // flushes and closes the standard streams
}

}  // namespace platform
