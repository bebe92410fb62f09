// The back-ends behind PosixPrinter, one per kind of `LPT1` (internal to
// the printer port; programs use lpt1/port.h).
//
// A back-end is one class in a file of its own (printer_<kind>_posix.cpp)
// with a make_<kind>_backend function; make_backend in lpt1/port.cpp
// picks one from the parsed target. Most back-ends write through one
// descriptor and derive from FdBackend, which holds the shared write loop
// (one write() per byte, a bounded wait when the device is behind); a
// back-end without a descriptor (a virtual printer, a spooler) derives from
// PrinterBackendPosix directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "lpt1/port.h"

namespace platform {

class PrinterBackendPosix {
 public:
  explicit PrinterBackendPosix(const BackendHost* host) : host_(host) {}
  virtual ~PrinterBackendPosix() = default;
  PrinterBackendPosix(const PrinterBackendPosix&) = delete;
  PrinterBackendPosix& operator=(const PrinterBackendPosix&) = delete;

  // The program starts: opens the printer now, or leaves it to the first
  // status query or write (a back-end whose open is slow or leaves a trace).
  virtual void open() { ensure_open(); }
  // Makes the printer reachable if it is not yet. False when it cannot be
  // reached now; last_error() says why and open_result() is the write
  // result such a printer gives.
  virtual bool ensure_open() = 0;
  // Sends one byte: 0 or a PrinterResult fault.
  virtual int write_byte(uint8_t byte) = 0;
  // The BIOS status byte, without a wait of its own.
  virtual uint8_t status() = 0;
  // Raw output on a terminal line; nothing to do elsewhere.
  virtual void set_raw() {}
  // Where the bytes go, in words ("capture file /home/u/LPT1.PRN").
  virtual std::string describe() = 0;
  // Where the bytes went, in words that follow their count ("sent to
  // network printer host:9100").
  virtual std::string destination() { return "sent to " + describe(); }
  // The program stops sending for now (it ends a file or waits for the
  // user): a back-end that spools ends its job, one that cannot know
  // whether its bytes arrived looks once more. 0 or a PrinterResult fault.
  virtual int settle() { return kPrinterOk; }
  // The program waits for the user: a back-end that spools ends its job
  // (a fault it meets is reported by the next write); others do nothing.
  virtual void end_job() {}
  // The name of its jobs, for a back-end that spools.
  virtual void set_job_title(std::string_view title) { (void)title; }

  // Why this printer can never take the program's bytes, found at start
  // (a printer that answers and takes no format they could go as); empty
  // when it can, or cannot be asked now.
  virtual std::string start_refusal() { return {}; }

  // The write result of a printer that could not be reached.
  virtual int open_result() const { return kPrinterWriteFault; }
  const std::string& last_error() const { return last_error_; }

 protected:
  const BackendHost& host() const { return *host_; }
  std::string last_error_;

 private:
  const BackendHost* host_;
};

// A back-end written through one non-blocking descriptor.
class FdBackend : public PrinterBackendPosix {
 public:
  using PrinterBackendPosix::PrinterBackendPosix;
  ~FdBackend() override { close_fd(); }

  bool ensure_open() override;
  // One write() per byte; when the device is behind, polls for at most the
  // time-out and then fails with "time-out", keeping the descriptor (the
  // printer may catch up before the user answers). Any other failure closes
  // the descriptor, so the next write opens it again.
  int write_byte(uint8_t byte) override;
  // Not ready when it cannot be opened, busy while it takes no byte.
  uint8_t status() override;
  // Raw output when the descriptor is a terminal line, now and after every
  // later open.
  void set_raw() override;
  int open_result() const override { return printer_result_from_errno(open_errno_, false); }

 protected:
  // Opens the descriptor (non-blocking) or gives -1 with errno set (and
  // last_error_ set when there are better words than errno's).
  virtual int open_fd() = 0;
  // Runs after every successful open.
  virtual void after_open() {}
  // A write found the device behind, before the wait for room.
  virtual void on_would_block() {}
  // A write failed for good: runs before the descriptor is closed, while
  // what the connection knows can still be read.
  virtual void on_fault(int err) { (void)err; }
  // A failed write's errno in words for last_error().
  virtual std::string error_words(int err) const;
  // The DOS fault number of a failed write.
  virtual int result_of(int err) { return printer_result_from_errno(err, false); }
  // Status once the descriptor is open; the generic one polls for room.
  virtual uint8_t open_status();

  int fd() const { return fd_; }
  void close_fd();
  int fail(int err);

 private:
  int fd_ = -1;
  int open_errno_ = 0;
  bool raw_ = false;
};

// --- shared pieces ---------------------------------------------------------------

int64_t monotonic_ms();
bool set_nonblocking(int fd);
// Terminal lines (lpt1/serial.cpp): raw output, and whether the
// modem lines say the printer is off.
void apply_raw(int fd);
bool serial_lines_say_off(int fd);

// --- the back-ends -----------------------------------------------------------------

std::unique_ptr<PrinterBackendPosix> make_capture_backend(const PrinterTarget& target,
                                                          const BackendHost* host);
std::unique_ptr<PrinterBackendPosix> make_device_backend(const PrinterTarget& target,
                                                         const BackendHost* host);
std::unique_ptr<PrinterBackendPosix> make_serial_backend(const PrinterTarget& target,
                                                         const BackendHost* host);
std::unique_ptr<PrinterBackendPosix> make_network_backend(const PrinterTarget& target,
                                                          const BackendHost* host);
// cups:, ipp:// and ipps:// (lpt1/cups.cpp, the only user of libcups).
std::unique_ptr<PrinterBackendPosix> make_cups_backend(const PrinterTarget& target,
                                                       const BackendHost* host);
std::unique_ptr<PrinterBackendPosix> make_pdf_backend(const PrinterTarget& target,
                                                      const BackendHost* host);
// paper:DEST (lpt1/paper.cpp).
std::unique_ptr<PrinterBackendPosix> make_paper_backend(const PrinterTarget& target,
                                                        const BackendHost* host);

}  // namespace platform
