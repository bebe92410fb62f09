// Everything a program's main needs of a POSIX host in one place: the
// terminal, clock, process services and BIOS data, bundled as a Platform.
//
//   platform::PosixHost host;
//   platform::Platform p = host.platform();
//   p.printer = ...;  p.files = ...;  // the printer port and the drive view
//
// Constructing it ignores SIGPIPE for the whole process (a reader that went
// away is a write fault, never a dead program). The terminal is taken when
// the program first draws or reads a key, or by `start`; help written to
// standard output before that needs no terminal at all. `halt` gives the
// terminal back before the program ends. Every sleep of the clock first
// draws what the terminal has pending, and sends it while it sleeps as far
// as the terminal takes it; a slow terminal never lengthens a pause.
#pragma once

#include "platform/posix/process/clock.h"
#include "platform/platform.h"
#include "platform/posix/process/process.h"
#include "platform/posix/terminal/terminal.h"

namespace platform {

class PosixHost {
 public:
  PosixHost();
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  // Takes the terminal now; false when there is none (see PosixTerminal).
  bool start() { return terminal_.start(); }

  // When the program ends through halt, `printer`'s job ends (a spooler
  // prints only whole jobs) before the terminal is given back; after it,
  // one line on standard error says how many bytes `printer` took and where
  // they went, when it took any. A fatal signal writes the same line through
  // `after_signal` (async-signal-safe) when it is given.
  void report_printer_at_exit(PrinterPort* printer, void (*after_signal)() = nullptr);

  // The services with `printer` and `files` left null for main to fill.
  Platform platform();

  PosixTerminal& terminal() { return terminal_; }
  PosixClock& clock() { return clock_; }
  PosixProcess& process() { return process_; }
  BiosData& bios() { return bios_; }

 private:
  PosixTerminal terminal_;
  PosixClock clock_;
  PosixProcess process_;
  BiosData bios_;
  void report_printer();

  PrinterPort* printer_ = nullptr;
};

}  // namespace platform
