/*
 * Builds the host services a program's main runs on. The constructor ignores SIGPIPE, hooks the
 * process exit to end the printer's job, restore the terminal and then report the printer, and
 * hooks every clock sleep to send pending screen output until its deadline. `platform` bundles the
 * parts, leaving printer and files null.
 */
#include "platform/posix/host.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace platform {

PosixHost::PosixHost() {
  signal(SIGPIPE, SIG_IGN);
  // The order matters: the job ends while the terminal is still taken, and the report follows the
  // restore so it lands on a normal screen.
  process_.set_before_exit([this] {
    if (printer_) printer_->end_job();
    terminal_.restore();
    report_printer();
  });
  // A pause sends the screen while the terminal takes it, never longer.
  clock_.set_before_sleep([this](int64_t deadline_ns) { terminal_.send_until(deadline_ns); });
}

void PosixHost::report_printer_at_exit(PrinterPort* printer, void (*after_signal)()) {
  printer_ = printer;
  PosixTerminal::set_after_signal(after_signal);
}

void PosixHost::report_printer() {
  if (printer_ == nullptr || printer_->bytes_sent() <= 0) return;
  std::string line = "LPT1: " + std::to_string(printer_->bytes_sent()) + " bytes " +
                     printer_->destination() + "\n";
  // Flushing first keeps buffered standard output ahead of this line written straight to fd 2.
  std::fflush(stdout);
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(2, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

Platform PosixHost::platform() {
  return Platform{&terminal_, nullptr, &bios_, &clock_, nullptr, &process_};
}

}  // namespace platform
