// The life of a job on a CUPS queue or IPP printer (lpt1/cups.h
// says what the port promises): created, streamed, kept until the server
// has it whole, sent again whole when it is lost, and kept back while the
// printer is busy with an earlier one.
#include <cups/cups.h>
#include <time.h>

#include <algorithm>
#include <utility>

#include "lpt1/ipp_http.h"
#include "lpt1/cups.h"

namespace platform {

namespace {

// A job's bytes are sent when this many wait, or when the oldest has
// waited kSendInterval: small enough that a fault shows within a row or
// two, large enough that a byte is not a chunk of its own on the wire.
constexpr size_t kSendBytes = 512;
constexpr int64_t kSendIntervalNs = 250'000'000;
// Status answers are reused for this long; the programs' designed status
// waits (a second each) pace the questions anyway.
constexpr int64_t kStatusCacheNs = 500'000'000;
// A job cancelled at the server still takes its document, and a stopped
// server still takes bytes into its socket, so while bytes flow the job's
// state is asked about this often.
constexpr int64_t kJobCheckIntervalNs = 1'000'000'000;
// A busy printer is asked again for the jobs kept for it this often.
constexpr int64_t kBusyRetryNs = 500'000'000;

int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::string program_name() {
#if defined(__GLIBC__)
  return program_invocation_short_name;
#else
  return getprogname();
#endif
}

bool ipp_ok() { return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE; }

ipp_t* new_request(ipp_op_t operation, const std::string& uri) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

bool job_ended(ipp_t* response) {
  ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
  return state && ippGetInteger(state, 0) >= IPP_JSTATE_CANCELED;
}

bool is_queue_path(std::string_view path) {
  return path.rfind("/printers/", 0) == 0 || path.rfind("/classes/", 0) == 0;
}

}  // namespace

CupsQueue::CupsQueue(BiosData* bios, CupsTarget target)
    : bios_(bios), target_(std::move(target)), queue_(target_.queue) {}

// A job given up and still held at the printer would keep it busy.
CupsQueue::~CupsQueue() {
  document_.reset();
  cancel_dropped_job();
}

int CupsQueue::wait_seconds() const {
  return std::max(1, bios_ ? int{bios_->printer_timeout[0]} : 3);
}

std::string CupsQueue::server_name() const {
  if (target_.server.empty()) return std::string(cupsServer()) + " (the local server)";
  if (target_.server[0] == '/') return target_.server;
  bool v6 = target_.server.find(':') != std::string::npos;
  std::string host = v6 ? "[" + target_.server + "]" : target_.server;
  return target_.port ? host + ":" + std::to_string(target_.port) : host;
}

std::string CupsQueue::queue_name() const {
  if (!queue_.empty()) return queue_;
  if (!target_.uri.empty()) return resource();
  return "(the default printer)";
}

std::string CupsQueue::describe() {
  if (!target_.uri.empty())
    return (is_queue_path(resource()) ? "CUPS queue " : "IPP printer ") + target_.uri;
  return "CUPS queue " + queue_name() + " on " + server_name();
}

std::string CupsQueue::printer_uri() const {
  if (!target_.uri.empty()) return target_.uri;
  // The local server takes the queue's own name in any host part.
  return "ipp://localhost/printers/" + queue_;
}

std::string CupsQueue::resource() const {
  if (target_.uri.empty()) return "/printers/" + queue_;
  size_t path = target_.uri.find('/', target_.uri.find("//") + 2);
  return target_.uri.substr(path);
}

// `cups:` alone means the destination a user's `lp` would take (lpoptions,
// LPDEST, PRINTER, the server's default), found once per connection.
bool CupsQueue::resolve_queue(IppConnection& connection) {
  if (!queue_.empty() || !target_.uri.empty()) return true;
  cups_dest_t* dest = cupsGetNamedDest(http_of(connection), nullptr, nullptr);
  if (!dest) {
    last_error_ = "the CUPS server has no default printer (name one: LPT1=cups:QUEUE)";
    return false;
  }
  queue_ = dest->name;
  cupsFreeDests(1, dest);
  return true;
}

bool CupsQueue::ensure_status_connection() {
  if (!status_) status_ = ipp_connect(target_, wait_seconds(), &last_error_);
  return status_ != nullptr;
}

PrinterAttributes CupsQueue::ask() {
  PrinterAttributes printer;
  if (!ensure_status_connection()) {
    printer.error = last_error_;
    return printer;
  }
  if (!resolve_queue(*status_)) {
    printer.reachable = true;
    printer.error = last_error_;
    return printer;
  }
  printer = ask_printer(*status_, printer_uri(), resource());
  if (!printer.reachable) {
    last_error_ = "no answer from " + server_name() + " within " +
                  std::to_string(wait_seconds()) + " s (" + printer.error + ")";
    printer.error = last_error_;
    status_.reset();  // a server restarted needs a new connection
  } else if (!printer.exists) {
    last_error_ = "no queue or printer " + queue_name() + " on " + server_name() + " (" +
                  printer.error + ")";
    printer.error = last_error_;
  }
  return printer;
}

QueueState CupsQueue::query() {
  PrinterAttributes printer = ask();
  QueueState queue;
  queue.reachable = printer.reachable;
  queue.exists = printer.exists;
  queue.printer_state = printer.printer_state;
  queue.accepting = printer.accepting;
  queue.reasons = printer.reasons;
  queue.device_uri = printer.device_uri;
  queue.message = printer.message;
  return queue;
}

// A CUPS queue takes CUPS's own raw type whatever its printer; a printer
// of today says what it takes.
std::string CupsQueue::raw_format() {
  if (!format_.empty()) return format_;
  if (target_.uri.empty() || is_queue_path(resource())) return format_ = std::string(kRawFormat);
  PrinterAttributes printer = ask();
  if (!printer.exists) return {};
  std::optional<std::string> format = choose_raw_format(printer.formats, target_.emulation);
  if (!format) {
    last_error_ = "the printer at " + target_.uri + " takes " + join_words(printer.formats) +
                  ", none of them the printer's own bytes; LPT1=paper:" + target_.uri +
                  " prints the program's pages on it";
    return {};
  }
  return format_ = *format;
}

std::string CupsQueue::refusal() {
  if (target_.uri.empty() || is_queue_path(resource()) || !format_.empty()) return {};
  PrinterAttributes printer = ask();
  if (!printer.exists) return {};
  return raw_format().empty() ? last_error_ : std::string();
}

CupsQueue::Created CupsQueue::create_job(IppConnection& connection) {
  ipp_t* create = new_request(IPP_OP_CREATE_JOB, printer_uri());
  std::string title = title_.empty() ? program_name() : title_;
  ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  for (const auto& [name, value] : job_keywords_)
    ippAddString(create, IPP_TAG_JOB, IPP_TAG_KEYWORD, name.c_str(), nullptr, value.c_str());
  ipp_t* created = cupsDoRequest(http_of(connection), create, resource().c_str());
  ipp_attribute_t* id = ippFindAttribute(created, "job-id", IPP_TAG_INTEGER);
  job_id_ = id ? ippGetInteger(id, 0) : 0;
  ippDelete(created);
  if (cupsLastError() == IPP_STATUS_ERROR_BUSY) return Created::kBusy;
  if (!ipp_ok() || job_id_ == 0) {
    last_error_ = std::string("the job was refused: ") + cupsLastErrorString();
    return Created::kFault;
  }
  ++jobs_;
  return Created::kJob;
}

bool CupsQueue::open_document(const std::string& format) {
  ipp_t* send = new_request(IPP_OP_SEND_DOCUMENT, printer_uri());
  ippAddInteger(send, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
  ippAddString(send, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               format.c_str());
  ippAddBoolean(send, IPP_TAG_OPERATION, "last-document", 1);
  http_status_t sending =
      cupsSendRequest(http_of(*document_), send, resource().c_str(), CUPS_LENGTH_VARIABLE);
  ippDelete(send);
  if (sending == HTTP_STATUS_CONTINUE) return true;
  // The job holds no document and would keep the printer waiting for one.
  drop_job(std::string("the job's document was refused: ") + cupsLastErrorString());
  cancel_dropped_job();
  return false;
}

void CupsQueue::cancel_dropped_job() {
  if (dropped_job_id_ == 0) return;
  const int job = std::exchange(dropped_job_id_, 0);
  std::string error = last_error_;
  if (ensure_status_connection()) {
    ipp_t* cancel = new_request(IPP_OP_CANCEL_JOB, printer_uri());
    ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippDelete(cupsDoRequest(http_of(*status_), cancel, resource().c_str()));
  }
  last_error_ = std::move(error);
}

void CupsQueue::drop_job(std::string why) {
  last_error_ = std::move(why);
  if (job_id_ != 0 && !local_job_) dropped_job_id_ = job_id_;
  job_id_ = 0;
  document_.reset();
  in_job_ = false;
  local_job_ = false;
  buffer_.clear();
  resend_ = !job_.empty();
  status_at_ns_ = -1;  // what the server says now may explain the fault
}

int CupsQueue::start_job() {
  if (raw_format().empty()) return kPrinterWriteFault;
  // Jobs kept for a busy printer go first: this one waits behind them.
  if (!waiting_.empty()) {
    in_job_ = local_job_ = true;
    resend_ = false;
    return kPrinterOk;
  }
  auto connection = ipp_connect(target_, wait_seconds(), &last_error_);
  if (!connection || !resolve_queue(*connection)) return kPrinterWriteFault;
  cancel_dropped_job();
  switch (create_job(*connection)) {
    case Created::kBusy:
      in_job_ = local_job_ = true;
      resend_ = false;  // the kept bytes stay in job_ and go with it
      return kPrinterOk;
    case Created::kFault:
      return kPrinterWriteFault;
    case Created::kJob:
      break;
  }
  document_ = std::move(connection);
  if (!open_document(format_)) return kPrinterWriteFault;
  in_job_ = true;
  last_send_ns_ = monotonic_ns();
  job_checked_ns_ = last_send_ns_;
  if (resend_ && !resend_kept_bytes()) return kPrinterWriteFault;
  resend_ = false;
  return kPrinterOk;
}

// The job lost before goes again whole, ahead of the byte being retried.
bool CupsQueue::resend_kept_bytes() {
  http_t* http = http_of(*document_);
  bool sent = job_.replay([&](std::string_view piece) {
    return cupsWriteRequestData(http, piece.data(), piece.size()) == HTTP_STATUS_CONTINUE;
  });
  if (sent) return true;
  drop_job(std::string("the job was ended at the server: ") + cupsLastErrorString());
  return false;
}

// Hands the waiting bytes to the server. The server says nothing while a
// document comes in unless it has ended the request (the job cancelled,
// the queue gone, the server shutting down), so anything it says now, or a
// closed connection, ends the job.
bool CupsQueue::send_buffer() {
  http_t* http = http_of(*document_);
  last_send_ns_ = monotonic_ns();
  if (!buffer_.empty() &&
      cupsWriteRequestData(http, buffer_.data(), buffer_.size()) != HTTP_STATUS_CONTINUE) {
    drop_job(std::string("the job was ended at the server: ") + cupsLastErrorString());
    return false;
  }
  buffer_.clear();
  if (httpFlushWrite(http) < 0) {
    drop_job("the connection to " + server_name() + " broke");
    return false;
  }
  if (last_send_ns_ - job_checked_ns_ >= kJobCheckIntervalNs) {
    if (int answer = job_answer(); answer != 0) {
      drop_job(answer == 1 ? "the job was cancelled at the server"
                           : "the print server does not answer (" + last_error_ + ")");
      unanswered_ = answer == 2;
      return false;
    }
  }
  // "100 Continue" may come late; it only says go on.
  for (int answers = 0; httpWait(http, 0); ++answers) {
    if (answers == 2 || httpUpdate(http) != HTTP_STATUS_CONTINUE) {
      drop_job("the print server ended the job");
      return false;
    }
  }
  return true;
}

// 0 while the server goes on with the job being sent, 1 when it has
// cancelled or aborted it, 2 when it gives no answer within the time-out.
int CupsQueue::job_answer() {
  job_checked_ns_ = monotonic_ns();
  if (!ensure_status_connection()) return 2;
  ipp_t* request = new_request(IPP_OP_GET_JOB_ATTRIBUTES, printer_uri());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-state");
  ipp_t* response = cupsDoRequest(http_of(*status_), request, resource().c_str());
  if (!response) {
    last_error_ = "no answer within " + std::to_string(wait_seconds()) + " s";
    status_.reset();
    return 2;
  }
  bool ended = job_ended(response);
  ippDelete(response);
  return ended ? 1 : 0;
}

int CupsQueue::take_fault() {
  if (!pending_fault_) return kPrinterOk;
  pending_fault_ = false;
  fault_status_ = true;
  return kPrinterWriteFault;
}

int CupsQueue::write_byte(uint8_t byte) {
  const char c = static_cast<char>(byte);
  int fault = take_fault();
  if (fault == kPrinterOk) {
    flush_waiting(false);
    fault = take_fault();
  }
  if (fault == kPrinterOk && !in_job_) {
    fault = start_job();
    if (fault != kPrinterOk) {
      document_.reset();
      in_job_ = local_job_ = false;
    }
  }
  if (fault != kPrinterOk) {
    // The programs go on with the next byte after the dialog, so a byte
    // that meets a fault goes with the job when it is sent again.
    std::string ignored;
    if (!job_.empty()) job_.append(std::string_view(&c, 1), &ignored);
    fault_status_ = true;
    return fault;
  }
  if (!job_.append(std::string_view(&c, 1), &last_error_)) {
    fault_status_ = true;
    return kPrinterWriteFault;
  }
  if (local_job_) return kPrinterOk;
  buffer_.push_back(c);
  if ((buffer_.size() >= kSendBytes || monotonic_ns() - last_send_ns_ >= kSendIntervalNs) &&
      !send_buffer()) {
    fault_status_ = true;
    return kPrinterWriteFault;
  }
  last_error_.clear();
  return kPrinterOk;
}

// The job is complete: the server now answers for the whole document.
// A refusal here has no write left to report it, so the next byte does.
void CupsQueue::end_job() {
  if (!in_job_) {
    flush_waiting(true);
    return;
  }
  if (local_job_) {
    waiting_.push_back(WaitingJob{std::move(job_), format_});
    job_ = JobBytes();
    in_job_ = local_job_ = false;
    flush_waiting(true);
    return;
  }
  if (!send_buffer()) {
    pending_fault_ = true;
    return;
  }
  ipp_t* response = cupsGetResponse(http_of(*document_), resource().c_str());
  bool cancelled = job_ended(response);
  bool answered = response != nullptr;
  ippDelete(response);
  if (!answered || !ipp_ok() || cancelled) {
    drop_job(cancelled ? "the job was cancelled at the server"
                       : std::string("the job was not completed: ") + cupsLastErrorString());
    unanswered_ = !answered;
    pending_fault_ = true;
    return;
  }
  document_.reset();
  job_.clear();
  job_id_ = 0;
  in_job_ = false;
  status_at_ns_ = -1;
}

// The job goes on (the program has not yet waited for the user), but
// what has been written is handed over and the job's state asked now.
int CupsQueue::settle() {
  if (int fault = take_fault(); fault != kPrinterOk) return fault;
  flush_waiting(true);
  if (int fault = take_fault(); fault != kPrinterOk) return fault;
  if (!in_job_ || local_job_) return kPrinterOk;
  if (!send_buffer()) {
    fault_status_ = true;
    return kPrinterWriteFault;
  }
  if (int answer = job_answer(); answer != 0) {
    drop_job(answer == 1 ? "the job was cancelled at the server"
                         : "the print server does not answer (" + last_error_ + ")");
    unanswered_ = answer == 2;
    fault_status_ = true;
    return kPrinterWriteFault;
  }
  return kPrinterOk;
}

// One whole kept job: 0 sent, 1 the printer is still busy, 2 a fault
// (last_error_ says which; the job stays kept).
int CupsQueue::send_whole(WaitingJob& job) {
  auto connection = ipp_connect(target_, wait_seconds(), &last_error_);
  if (!connection || !resolve_queue(*connection)) return 2;
  cancel_dropped_job();
  switch (create_job(*connection)) {
    case Created::kBusy:
      return 1;
    case Created::kFault:
      return 2;
    case Created::kJob:
      break;
  }
  document_ = std::move(connection);
  if (!open_document(job.format)) return 2;
  http_t* http = http_of(*document_);
  bool sent = job.bytes.replay([&](std::string_view piece) {
    return cupsWriteRequestData(http, piece.data(), piece.size()) == HTTP_STATUS_CONTINUE;
  });
  ipp_t* response = sent ? cupsGetResponse(http, resource().c_str()) : nullptr;
  bool ok = response != nullptr && ipp_ok() && !job_ended(response);
  ippDelete(response);
  document_.reset();
  if (ok) return 0;
  last_error_ = std::string("the job was not completed: ") + cupsLastErrorString();
  dropped_job_id_ = job_id_;
  job_id_ = 0;
  return 2;
}

// Sends the kept jobs, oldest first, while the printer takes them. A busy
// printer is asked again at most every kBusyRetryNs unless `now`.
bool CupsQueue::flush_waiting(bool now) {
  if (waiting_.empty()) return true;
  const int64_t at = monotonic_ns();
  if (!now && at - waiting_tried_ns_ < kBusyRetryNs) return false;
  waiting_tried_ns_ = at;
  while (!waiting_.empty()) {
    switch (send_whole(waiting_.front())) {
      case 1:
        return false;
      case 2:
        pending_fault_ = true;
        return false;
      default:
        waiting_.pop_front();
    }
  }
  return true;
}

int CupsQueue::send_document(JobBytes document, std::string format) {
  waiting_.push_back(WaitingJob{std::move(document), std::move(format)});
  flush_waiting(true);
  return take_fault();
}

bool CupsQueue::wait_for_waiting_jobs(const std::function<void(const std::string&)>& say) {
  bool said = false;
  while (!flush_waiting(true)) {
    if (pending_fault_) return false;
    if (!said)
      say("waiting for " + describe() + " to take " + std::to_string(waiting_.size()) +
          (waiting_.size() == 1 ? " job" : " jobs") + " (it is busy printing)");
    said = true;
    timespec pause{0, kBusyRetryNs};
    nanosleep(&pause, nullptr);
  }
  return true;
}

uint8_t CupsQueue::status() {
  // A server that has just let the time-out pass would only let it pass
  // again before the dialog could show.
  if (fault_status_ && std::exchange(unanswered_, false)) {
    fault_status_ = false;
    return kQueueUnreachable;
  }
  unanswered_ = false;
  flush_waiting(false);
  int64_t now = monotonic_ns();
  if (status_at_ns_ < 0 || now - status_at_ns_ >= kStatusCacheNs) {
    status_byte_ = bios_status_from_queue(query());
    status_at_ns_ = monotonic_ns();
  }
  // The dialog after a fault never shows a ready printer.
  if (std::exchange(fault_status_, false) && (status_byte_ & 0x08) == 0) return kQueueUnreachable;
  return status_byte_;
}

}  // namespace platform
