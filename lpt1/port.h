// `LPT1` on a POSIX host: the port the programs print through, which
// hands every call to one back-end chosen by the value of LPT1 (its
// grammar: lpt1/lpt1.h).
//
// A printer that cannot be reached now (switched off, unplugged, no reader
// on the FIFO, connection refused) is not an error: status says not ready,
// writes fail, and every status query and write tries again, so switching
// the printer on is enough. A network printer's connection lives for the
// run: a hang-up is a fault, never mended silently
// (lpt1/network.cpp).
//
// Writes are one write() per byte on a non-blocking descriptor, never
// buffered here; a byte the device does not take within the port-1 time-out
// byte (seconds) is not sent and the write fails with a time-out. Before
// such a wait (and before waiting for a network printer to answer) the
// terminal named by show_before_waiting draws what is pending.
//
// The caller ignores SIGPIPE: a vanished reader is a write fault.
//
// The back-ends, one a file, sit behind the interface of
// lpt1/backend.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "lpt1/lpt1.h"

namespace platform {

// Status bytes in the BIOS layout for back-ends without a status register.
inline constexpr uint8_t kStatusReady = 0x90;    // not busy, selected
inline constexpr uint8_t kStatusBusy = 0x10;     // selected, busy
inline constexpr uint8_t kStatusOffline = 0x08;  // I/O error, busy

// The status of LPGETSTATUS as the BIOS gives it. A parallel port's
// register becomes (s & 0xF8) ^ 0x48 (acknowledge and error are active low
// on the wire). A USB printer answers only paper-empty, select and
// not-error: it is never busy, so not-busy is set and acknowledge is not.
uint8_t bios_status_from_lp(int lp_status, bool usb);

// The DOS device-fault number of a failed write with `err`. ENOSPC is out of
// paper on a printer class device (the lp drivers say so) and a write fault
// (disk full) elsewhere.
int printer_result_from_errno(int err, bool printer_class_device);

// What a back-end (lpt1/backend.h) may use of the port that owns it. The port keeps it
// current (show_before_waiting sets the terminal).
struct BackendHost {
  BiosData* bios = nullptr;
  Terminal* terminal = nullptr;
  // Only looking (LPTSTAT): nothing is changed, created or sent; a serial
  // line's settings are read, never set.
  bool inspect_only = false;

  // How long a byte may wait for the device: the port-1 time-out byte.
  int wait_seconds() const { return bios ? bios->printer_timeout[0] : 20; }
  // Draws what the terminal has pending, before a wait the user may see.
  void show_pending() const {
    if (terminal != nullptr) terminal->flush();
  }
};

class PrinterBackendPosix;  // lpt1/backend.h

// The port: `LPT1` as parsed, sent through the back-end of its kind.
class PosixPrinter : public PrinterPort {
 public:
  PosixPrinter(BiosData* bios, PrinterTarget target, std::string invalid_reason = {});
  ~PosixPrinter() override;
  PosixPrinter(const PosixPrinter&) = delete;
  PosixPrinter& operator=(const PosixPrinter&) = delete;

  void open() override;
  int write_byte(uint8_t byte) override;
  uint8_t status() override;
  void set_raw() override;
  std::string describe() override;
  void show_before_waiting(Terminal* terminal) override;
  void end_job() override;
  void set_job_title(std::string_view title) override;
  int settle() override;
  // Why the printer can never take this program's bytes, asked at start
  // (a printer of today that takes none of the formats they could go
  // as); empty when it can, or cannot be asked now.
  std::string start_refusal();
  int64_t bytes_sent() override { return sent_.load(std::memory_order_relaxed); }
  std::string destination() override;

  // Writes "LPT1: N bytes <destination>" and a line end to standard error
  // for the port that took bytes last, with async-signal-safe calls only:
  // for the end of a program killed by a signal. Nothing when none was sent.
  static void write_sent_line_after_signal();

  const PrinterTarget& target() const { return target_; }
  // From now on the port only looks: status queries give the verdict that
  // printing would meet without changing, creating or sending anything.
  void inspect_only() { host_.inspect_only = true; }
  // Why the printer could not be reached or the last write failed, in
  // words ("No such file or directory", "time-out"); empty after success.
  const std::string& last_error() const;

 private:
  void prepare_signal_report();

  PrinterTarget target_;
  BackendHost host_;
  std::unique_ptr<PrinterBackendPosix> backend_;
  std::atomic<int64_t> sent_{0};
};

// The port for a value of LPT1 (getenv("LPT1"), may be null). Never null: a
// value that cannot be used gives a port that is never ready, whose
// describe() says why; the same words go to `error` when it is given.
// `emulation` names the program's printer for LPT1=pdf: ("gabriele",
// "diconix", "daisy", "deskjet").
std::unique_ptr<PosixPrinter> make_posix_printer(BiosData* bios, const char* lpt1,
                                                 std::string* error = nullptr,
                                                 std::string_view emulation = {});

}  // namespace platform
