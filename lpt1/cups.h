// `LPT1` as a CUPS queue or a printer of today, through libcups:
//
//   cups:QUEUE                        a queue of the local server, or of the
//                                     one CUPS_SERVER names
//   cups:                             the default destination
//   ipp://HOST[:PORT]/PATH            a queue of another server
//                                     (/printers/QUEUE) or a printer's own
//                                     resource (/ipp/print); ipps://:
//                                     encrypted, the certificate trusted on
//                                     first use
//
// The bytes go out as raw jobs: application/vnd.cups-raw where the printer
// lists it, else the printer language's own type where listed (PCL for the
// DeskJet); never application/octet-stream, which makes a printer guess. A
// spooler prints a job only when it is complete, so a job lasts from the
// first byte after a wait for the user to the next such wait (`end_job`),
// and a tuner's command is a job of its own.
//
// Writes stream the job's bytes to the server, handed over every few
// hundred bytes and at a byte that comes a quarter second or more after the
// last hand-over. Every byte of the job is also kept (lpt1/job_bytes.h)
// until the server has the whole job: a job that is refused, cancelled,
// aborted or lost with its server is a write fault, and the next byte
// (after the fault dialog's Enter) sends the whole job again as a new job,
// after cancelling the old one where the server still knows it, so each
// byte prints once. The byte that met the fault is kept with the job: the
// programs go on with the next byte after the dialog. A job
// cancelled at the server, which still takes its document, is noticed by
// asking about it at most every second while bytes flow, at the end of a
// file (`settle`) and when the job ends; a server that does not answer
// within the port's time-out (stopped, hung) is a fault too.
//
// A printer that answers server-error-busy (still printing an earlier job)
// is not at fault: the job is kept here and sent when the printer takes
// it, checked at every call, while the program goes on; the end of the
// program waits for such jobs, saying so on standard error.
//
// Status comes from the printer's state and state reasons, asked on a
// connection of its own (never the one carrying a document), at most every
// half second. The status read right after a write fault shows the fault
// (I/O error, not selected) unless the printer names a worse one.
// Only this file, lpt1/cups_job.cpp, lpt1/ipp_printer.cpp and
// lpt1/paper.cpp know libcups.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lpt1/ipp_printer.h"
#include "lpt1/lpt1.h"
#include "lpt1/job_bytes.h"
#include "platform/platform.h"

namespace platform {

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

// What LPTSTAT shows of the queue of `lpt1` (a cups:, ipp:// or ipps://
// value): the server, the queue, its device URI when the server shows it,
// its state and state reasons, one "Name: value" line each.
std::vector<std::string> cups_queue_report(std::string_view lpt1, BiosData* bios);

// The BIOS byte for a queue: unreachable or unknown queue: I/O error;
// media-empty or media-needed: out of paper; stopped, not accepting jobs,
// offline-report, paused, connecting-to-device or shutdown: not ready;
// otherwise ready. Reasons count whatever their severity suffix
// (-report, -warning, -error).
uint8_t bios_status_from_queue(const QueueState& queue);

// One queue or printer as the printer port's back-end uses it
// (lpt1/port.h makes it the port of a cups:, ipp:// or ipps:// LPT1;
// the paper: back-end sends its documents through it; tests use it
// directly).
class CupsQueue {
 public:
  CupsQueue(BiosData* bios, CupsTarget target);
  ~CupsQueue();
  CupsQueue(const CupsQueue&) = delete;
  CupsQueue& operator=(const CupsQueue&) = delete;

  // 0 or kPrinterWriteFault, as a printer port's write.
  int write_byte(uint8_t byte);
  // The BIOS byte of the queue, asked at most every half second.
  uint8_t status();
  std::string describe();
  // Ends the job; a refusal now is reported by the next write.
  void end_job();
  // The program stops sending for now without waiting for the user (a
  // file has ended): hands over what is written and asks about the job,
  // which goes on. 0, or the fault of a job refused, cancelled or lost
  // (also one lost at its last end), reported here only.
  int settle();
  void set_job_title(std::string_view title) { title_ = title; }
  // Keyword attributes every later job asks for ("media", "sides", ...).
  void set_job_keywords(std::vector<std::pair<std::string, std::string>> keywords) {
    job_keywords_ = std::move(keywords);
  }
  // True between a job's first byte and its end.
  bool in_job() const { return in_job_; }

  // A whole document as one job (the paper: back-end's sheets). Waits
  // for a busy printer as raw jobs do. 0, or the write fault of a job
  // refused or lost; the document is then kept and goes again, whole, at
  // the next call of send_document or write_byte (the retry).
  int send_document(JobBytes document, std::string format);
  // A fault met since the last write (a job lost at its end, a waiting job
  // refused), reported once; 0 when none.
  int take_fault();

  // Jobs kept here for a busy printer.
  size_t jobs_waiting() const { return waiting_.size(); }
  // Sends the jobs kept for a busy printer as it takes them, waiting for
  // as long as it answers; `say` is told once when there is a wait. True
  // when none is left.
  bool wait_for_waiting_jobs(const std::function<void(const std::string&)>& say);

  // The raw format the printer takes (asked once); empty with
  // last_error() saying why when it takes none or cannot be asked.
  std::string raw_format();
  // Why this printer can never take the program's bytes (it answers, and
  // lists no format they could go as); empty otherwise, also when it does
  // not answer now.
  std::string refusal();

  // The server in words: the socket, "host:port" or "the local server".
  std::string server_name() const;
  // The queue's name; the default destination once it has been found; a
  // printer's own resource path.
  std::string queue_name() const;
  // The queue as the server knows it now (asked anew, never cached).
  QueueState query();
  // Everything the printer says about itself now.
  PrinterAttributes ask();
  // Why the last job or query failed, in words; empty after success.
  const std::string& last_error() const { return last_error_; }
  // Jobs created so far (for the record of where the bytes went).
  int64_t jobs() const { return jobs_; }

 private:
  struct WaitingJob {
    JobBytes bytes;
    std::string format;
  };
  enum class Created { kJob, kBusy, kFault };

  Created create_job(IppConnection& connection);
  int start_job();
  bool open_document(const std::string& format);
  bool resend_kept_bytes();
  bool send_buffer();
  int job_answer();
  void drop_job(std::string why);
  void cancel_dropped_job();
  bool flush_waiting(bool now);
  int send_whole(WaitingJob& job);
  bool ensure_status_connection();
  bool resolve_queue(IppConnection& connection);
  std::string printer_uri() const;
  std::string resource() const;
  int wait_seconds() const;

  BiosData* bios_ = nullptr;
  CupsTarget target_;
  std::string queue_;  // target_.queue or the default destination found
  std::string title_;
  std::vector<std::pair<std::string, std::string>> job_keywords_;
  std::string format_;  // the raw format, once known
  std::unique_ptr<IppConnection> document_;
  std::unique_ptr<IppConnection> status_;
  bool in_job_ = false;
  bool local_job_ = false;  // kept here: the printer was busy
  int job_id_ = 0;
  int dropped_job_id_ = 0;  // a job given up, cancelled before the resend
  bool resend_ = false;     // job_ goes again, whole, as a new job
  bool pending_fault_ = false;
  bool fault_status_ = false;  // the next status read shows the fault
  bool unanswered_ = false;    // that fault: the server let the time-out pass
  JobBytes job_;               // every byte of the job taken so far
  std::string buffer_;         // the end of job_ not yet handed over
  std::deque<WaitingJob> waiting_;
  int64_t last_send_ns_ = 0;
  int64_t job_checked_ns_ = 0;
  int64_t waiting_tried_ns_ = 0;
  int64_t status_at_ns_ = -1;
  uint8_t status_byte_ = kQueueUnreachable;
  int64_t jobs_ = 0;
  std::string last_error_;
};

// The lines LPTSTAT shows of a printer as `queue` asked it: server, queue,
// make and model, device, state, reasons and the formats it takes.
std::vector<std::string> printer_report(CupsQueue& queue, const PrinterAttributes& printer);

}  // namespace platform
