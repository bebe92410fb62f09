// The process services of a POSIX host: the environment, a child command
// processor, standard output and the end of the program.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

// The DOS error of a program that could not be started, from the error
// number posix_spawn gave: 8 (out of memory) when memory or processes ran
// out, 2 (file not found) for everything else.
int dos_error_of_spawn(int error);

class PosixProcess : public Process {
 public:
  std::vector<std::string> environment() override;
  // Starts `program` (searched in PATH when it names no directory) with
  // argv = {program} and exactly `environment`, and waits for it. While it
  // runs, Ctrl-C and Ctrl-\ on the terminal go to the child only; the child
  // starts with default signal handling. When we are the terminal's
  // foreground group, the child runs in a group of its own as the
  // foreground group, and the terminal (group and settings) comes back
  // when it ends. SIGTERM, SIGHUP, SIGINT or SIGQUIT meanwhile hang the
  // child's group up (killed after a short grace), take the terminal back
  // as it was before the child, run the exit hook and end the program of
  // that signal.
  ChildResult run_child(const std::string& program,
                        const std::vector<std::string>& environment) override;
  // Writes all of `cp437` as UTF-8 to descriptor 1. A reader that went
  // away ends the writing quietly.
  void write_stdout(std::string_view cp437) override;
  // Runs the hook set by the host (which gives the terminal back), flushes
  // the standard streams and exits with `code`.
  [[noreturn]] void halt(int code) override;

  void set_before_exit(std::function<void()> hook) { before_exit_ = std::move(hook); }

 private:
  ChildResult run_in_our_group(const std::string& program,
                               const std::vector<std::string>& environment);
  ChildResult run_in_foreground(const std::string& program,
                                const std::vector<std::string>& environment, int tty);
  [[noreturn]] void end_of_signal(int signal_number);

  std::function<void()> before_exit_;
};

}  // namespace platform
