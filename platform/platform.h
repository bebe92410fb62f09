// The seam between the programs and everything the PC and DOS gave them.
//
// Every service is one small abstract interface with a POSIX implementation
// (files named *_posix.*) and an in-memory fake for tests (platform/fake/fake_platform.h).
// A program receives all of them bundled in one `Platform` value; the logic
// never reaches the host any other way.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace platform {

// --- terminal -------------------------------------------------------------

// Presents the 80x25 cell grid and reads the keyboard as DOS key codes.
class Terminal {
 public:
  virtual ~Terminal() = default;

  // The grid the terminal shows. The console owns it and calls `changed`
  // after every modification; the terminal draws it when it sees fit (at
  // most every ~16 ms during bulk output) and always before it blocks.
  virtual void attach(const ScreenState* screen) = 0;
  virtual void changed() = 0;
  // Draws the grid now if anything changed since the last draw.
  virtual void flush() = 0;

  // One key code: an extended key is 0 here and its scan code on the next
  // call. Blocks (without using CPU) until a key is there.
  virtual uint8_t read_key() = 0;
  // True while a key, or the second half of an extended key, waits.
  // Consumes nothing and never blocks.
  virtual bool key_waiting() = 0;
  // Blocks until `key_waiting` would answer true. A wait without CPU, for
  // the designed "poll until a key is available" loops.
  virtual void wait_for_key() = 0;
  // Discards typed-ahead keys, including a pending second half.
  virtual void flush_keyboard() = 0;

  virtual void bell() = 0;
  // BIOS video mode: 3 colour text, 7 monochrome.
  virtual int video_mode() = 0;

  // Hands the real terminal back for a child program (normal screen,
  // cooked mode) and takes it again afterwards, redrawing the grid.
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

// --- printer ----------------------------------------------------------------

// DOS device-fault numbers, the results of a printer write.
enum PrinterResult : int {
  kPrinterOk = 0,
  kPrinterOutOfPaper = 159,
  kPrinterWriteFault = 160,
  kPrinterHardwareFailure = 162,
};

// What the DOS device `LPT1` and the BIOS printer service give.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Opens `LPT1` for writing. A device missing now is not an error: the
  // port keeps trying to open it on every status query and write.
  virtual void open() = 0;
  // Sends one byte, waiting at most the port-1 time-out byte in seconds.
  // Returns 0 or a `PrinterResult` fault; a failed byte is never resent.
  virtual int write_byte(uint8_t byte) = 0;
  // The BIOS status byte of port 0 (bit 7 not busy, 6 acknowledge, 5 out of
  // paper, 4 selected, 3 I/O error, 0 time-out). No wait of its own.
  virtual uint8_t status() = 0;
  // Raw mode of the text senders: no character processing by the system.
  virtual void set_raw() = 0;
  // Where `LPT1` goes, in words for a user ("capture file LPT1.PRN").
  virtual std::string describe() = 0;
  // Bytes taken so far, and where they went in words that follow the count
  // ("appended to /home/u/LPT1.PRN (capture file)"), for the line a program
  // prints at its end.
  virtual int64_t bytes_sent() { return 0; }
  virtual std::string destination() { return "sent to " + describe(); }
  // The program stops sending for now (a file has ended): 0 when nothing
  // says the bytes went astray, or the fault the last bytes met (a network
  // printer that hung up after taking them). A fault reported here is not
  // reported again: the next write starts afresh, as a retry does.
  virtual int settle() { return kPrinterOk; }
  // The terminal whose pending output is drawn when a write has to wait
  // for the device, so the screen shows what led up to the wait (the
  // echo of the row being printed). Null: none. The console sets it.
  virtual void show_before_waiting(Terminal* terminal) { (void)terminal; }
  // The program waits for the user (a question, a dialog, the end of the
  // run) or has sent one whole command: the bytes since the last such point
  // form one job. A spooler prints a job only once it has ended; a device
  // has nothing to do. The next byte starts a new job.
  virtual void end_job() {}
  // The name of the jobs from now on ("SENDINK sample.txt").
  virtual void set_job_title(std::string_view title) { (void)title; }
};

// --- bios -------------------------------------------------------------------

// The BIOS data area as far as the programs use it: the printer time-out
// bytes of ports 1 to 4 (0040:0078..007B).
struct BiosData {
  std::array<uint8_t, 4> printer_timeout{20, 20, 20, 20};
};

// --- clock ------------------------------------------------------------------

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

struct Date {
  int year = 1980;
  int month = 1;
  int day = 1;
  int weekday = 0;  // 0 Sunday .. 6 Saturday, as DOS gives it
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay time_of_day() = 0;
  virtual Date date() = 0;
  // Monotonic time in nanoseconds, for waits and pacing.
  virtual int64_t now_ns() = 0;
  // Sleeps until `deadline_ns` of `now_ns` (returns at once when past).
  // Pacing against absolute deadlines keeps long runs from drifting.
  virtual void sleep_until_ns(int64_t deadline_ns) = 0;
};

// --- process ----------------------------------------------------------------

struct ChildResult {
  bool ran = false;   // the command processor was started and ended
  int dos_error = 0;  // when not: 2 not found, 8 out of memory
};

class Process {
 public:
  virtual ~Process() = default;
  // The program's environment as "NAME=value" strings, in order.
  virtual std::vector<std::string> environment() = 0;
  // Runs `program` with an empty command line and exactly `environment`,
  // and waits for it. The caller has suspended the terminal.
  virtual ChildResult run_child(const std::string& program,
                                const std::vector<std::string>& environment) = 0;
  // The standard output stream, for help and usage texts. `cp437` is
  // converted to the host's UTF-8. A checked write: when the text cannot
  // be written whole (a full disk, a closed pipe) the program ends with the
  // device-fault number 160.
  virtual void write_stdout(std::string_view cp437) = 0;
  // Ends the program with `code`, giving the terminal back as found.
  [[noreturn]] virtual void halt(int code) = 0;
};

// --- dos files ----------------------------------------------------------------
class DosFiles;  // the DOS drive view, dos_files.h

// Everything a program may use of its host.
struct Platform {
  Terminal* terminal = nullptr;
  PrinterPort* printer = nullptr;
  BiosData* bios = nullptr;
  Clock* clock = nullptr;
  DosFiles* files = nullptr;
  Process* process = nullptr;
};

}  // namespace platform
