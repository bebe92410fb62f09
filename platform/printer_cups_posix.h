// `LPT1` as a CUPS queue, through libcups:
//
//   cups:QUEUE                        a queue of the local server, or of the
//                                     one CUPS_SERVER names
//   cups:                             the default destination
//   ipp://HOST[:PORT]/printers/QUEUE  a queue of another server (ipps://:
//                                     encrypted)
//
// The bytes go out as raw jobs (application/vnd.cups-raw): the printer
// receives them unchanged. A spooler prints a job only when it is complete,
// so a job lasts from the first byte after a wait for the user to the next
// such wait (`end_job`), and a tuner's command is a job of its own.
//
// Writes stream the job's bytes to the server, flushed every few hundred
// bytes and every quarter second, so a refused or cancelled job or a server
// gone is reported as a write fault at the byte whose flush fails, at most
// one flush late. A job that the server refuses when it is ended is
// reported at the next byte. After a fault the job is over; the next byte
// starts a new one.
//
// Status comes from the queue's state and state reasons, asked on a
// connection of its own (never the one carrying a document), at most every
// half second. This is the only file that knows libcups.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

struct CupsTarget {
  // Where the server is: a host, "host:port", "[v6]:port" or a socket path.
  // Empty: libcups's own choice (client.conf, else the local server).
  std::string server;
  int port = 0;  // 0: the server's default port
  bool encrypted = false;
  // The queue's name; empty for the default destination (cups: alone).
  std::string queue;
  // The queue's URI as given (ipp:// and ipps://); empty for cups:.
  std::string uri;
};

// True when `value` names a CUPS queue (cups:, ipp://, ipps://; the scheme
// in any case).
bool is_cups_value(std::string_view value);

// Understands a cups:, ipp:// or ipps:// value of LPT1; `cups_server` is
// the value of CUPS_SERVER (may be null). False with a message in `error`
// when the value cannot be used.
bool parse_cups_target(std::string_view value, const char* cups_server, CupsTarget* target,
                       std::string* error);

// What the server says about a queue.
struct QueueState {
  bool reachable = false;            // the server answered
  bool exists = false;               // and knows the queue
  int printer_state = 3;             // 3 idle, 4 processing, 5 stopped
  bool accepting = true;             // printer-is-accepting-jobs
  std::vector<std::string> reasons;  // printer-state-reasons
  std::string device_uri;            // empty when the server does not show it
  std::string message;               // printer-state-message
};

// Status bytes of a queue in the BIOS layout.
inline constexpr uint8_t kQueueReady = 0x90;  // not busy, selected
inline constexpr uint8_t kQueueNotReady =
    0x08;  // not selected: the error line of an offline printer
inline constexpr uint8_t kQueueOutOfPaper = 0x28;   // out of paper, error
inline constexpr uint8_t kQueueUnreachable = 0x09;  // I/O error, time-out

// The BIOS byte for a queue: unreachable or unknown queue: I/O error;
// media-empty or media-needed: out of paper; stopped, not accepting jobs,
// offline-report, paused, connecting-to-device or shutdown: not ready;
// otherwise ready. Reasons count whatever their severity suffix
// (-report, -warning, -error).
uint8_t bios_status_from_queue(const QueueState& queue);

class CupsPrinter : public PrinterPort {
 public:
  CupsPrinter(BiosData* bios, CupsTarget target);
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  void open() override {}
  int write_byte(uint8_t byte) override;
  uint8_t status() override;
  void set_raw() override {}
  std::string describe() override;
  void end_job() override;
  void set_job_title(std::string_view title) override { title_ = title; }

  // The server in words: the socket, "host:port" or "the local server".
  std::string server_name() const;
  // The queue as the server knows it now (asked anew, never cached).
  QueueState query();
  // Why the last job or query failed, in words; empty after success.
  const std::string& last_error() const { return last_error_; }
  // Jobs created so far (for the record of where the bytes went).
  int64_t jobs() const { return jobs_; }

  struct Connection;  // a libcups connection, defined beside libcups

 private:
  int start_job();
  bool send_buffer();
  bool job_still_wanted();
  void drop_job(std::string why);
  bool resolve_queue(Connection& connection);
  std::string printer_uri() const;
  std::string resource() const;
  int wait_seconds() const;

  BiosData* bios_ = nullptr;
  CupsTarget target_;
  std::string queue_;  // target_.queue or the default destination found
  std::string title_;
  std::unique_ptr<Connection> document_;
  std::unique_ptr<Connection> status_;
  bool in_job_ = false;
  int job_id_ = 0;
  bool pending_fault_ = false;
  std::string buffer_;
  int64_t last_send_ns_ = 0;
  int64_t job_checked_ns_ = 0;
  int64_t status_at_ns_ = -1;
  uint8_t status_byte_ = kQueueUnreachable;
  int64_t jobs_ = 0;
  std::string last_error_;
};

}  // namespace platform
