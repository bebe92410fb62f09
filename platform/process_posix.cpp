#include "platform/process_posix.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"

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
  std::vector<std::string> arguments{program};
  std::vector<std::string> variables = environment;
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(variables);
  SpawnAttributes spawn;
  IgnoreInterrupts ignore;
  pid_t child = 0;
  bool search = program.find('/') == std::string::npos;
  int error = search ? posix_spawnp(&child, program.c_str(), nullptr, &spawn.attributes,
                                    argv.data(), envp.data())
                     : posix_spawn(&child, program.c_str(), nullptr, &spawn.attributes, argv.data(),
                                   envp.data());
  if (error != 0) return ChildResult{false, dos_error_of_spawn(error)};
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return ChildResult{true, 0};
}

void PosixProcess::write_stdout(std::string_view cp437) {
  std::string text = utf8_from_cp437(cp437);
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
