#include "platform/printer_cups_posix.h"

#include <cups/cups.h>
#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <utility>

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
// A job cancelled at the server still takes its document to the end, so
// while bytes flow its state is asked about this often.
constexpr int64_t kJobCheckIntervalNs = 1'000'000'000;

constexpr const char* kRawFormat = "application/vnd.cups-raw";

int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "host", "host:port", "[v6]", "[v6]:port"; false when malformed.
bool split_host_port(std::string_view text, std::string* host, int* port) {
  std::string_view rest;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    *host = std::string(text.substr(1, close - 1));
    rest = text.substr(close + 1);
  } else {
    size_t colon = text.find(':');
    *host = std::string(text.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon);
  }
  if (host->empty()) return false;
  if (rest.empty()) return true;
  if (rest[0] != ':' || !all_digits(rest.substr(1)) || rest.size() > 6) return false;
  *port = std::stoi(std::string(rest.substr(1)));
  return *port >= 1 && *port <= 65535;
}

// CUPS_SERVER: a socket path, or a host with an optional port; libcups
// also allows a "/version=..." suffix after a host, which is dropped.
void parse_cups_server(const char* value, CupsTarget* target) {
  std::string_view text = value ? value : "";
  if (text.empty()) return;
  if (text[0] == '/') {
    target->server = std::string(text);
    return;
  }
  text = text.substr(0, text.find('/'));
  std::string host;
  int port = 0;
  if (split_host_port(text, &host, &port)) {
    target->server = host;
    target->port = port;
  }
}

// A queue name as CUPS allows it: printable, no blank, '/', '#' or '\\'.
bool valid_queue_name(std::string_view name) {
  return !name.empty() && name.size() <= 127 && std::all_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && c != '/' && c != '#' && c != '\\' && c != '?';
  });
}

bool parse_ipp_uri(std::string_view value, CupsTarget* target, std::string* error) {
  std::string scheme = lower(value.substr(0, value.find(':')));
  target->encrypted = scheme == "ipps";
  std::string_view rest = value.substr(scheme.size() + 3);
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
  target->port = 631;
  if (!split_host_port(authority, &target->server, &target->port)) {
    *error =
        "LPT1=" + std::string(value) + ": expected " + scheme + "://HOST[:PORT]/printers/QUEUE";
    return false;
  }
  for (std::string_view prefix : {"/printers/", "/classes/"}) {
    if (path.substr(0, prefix.size()) == prefix && valid_queue_name(path.substr(prefix.size()))) {
      target->queue = std::string(path.substr(prefix.size()));
      target->uri = std::string(value);
      return true;
    }
  }
  *error = "LPT1=" + std::string(value) + ": expected " + scheme + "://HOST[:PORT]/printers/QUEUE";
  return false;
}

// The severity suffix of a state reason does not change what it means
// for the programs: "media-empty-warning" is still out of paper.
std::string_view reason_keyword(std::string_view reason) {
  for (std::string_view suffix : {"-report", "-warning", "-error"}) {
    if (reason.size() > suffix.size() && reason.substr(reason.size() - suffix.size()) == suffix)
      return reason.substr(0, reason.size() - suffix.size());
  }
  return reason;
}

bool has_reason(const QueueState& queue, std::initializer_list<std::string_view> keywords) {
  for (const std::string& reason : queue.reasons)
    for (std::string_view keyword : keywords)
      if (reason_keyword(reason) == keyword) return true;
  return false;
}

std::string attribute_text(ipp_t* response, const char* name) {
  ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO);
  const char* text = attr ? ippGetString(attr, 0, nullptr) : nullptr;
  return text ? text : "";
}

std::string program_name() {
#if defined(__GLIBC__)
  return program_invocation_short_name;
#else
  return getprogname();
#endif
}

bool ipp_ok() { return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE; }

}  // namespace

struct CupsPrinter::Connection {
  http_t* http = nullptr;
  ~Connection() {
    if (http) httpClose(http);
  }
};

bool is_cups_value(std::string_view value) {
  std::string head = lower(value.substr(0, 8));
  return head.rfind("cups:", 0) == 0 || head.rfind("ipp://", 0) == 0 ||
         head.rfind("ipps://", 0) == 0;
}

bool parse_cups_target(std::string_view value, const char* cups_server, CupsTarget* target,
                       std::string* error) {
  *target = CupsTarget{};
  if (lower(value.substr(0, 5)) != "cups:") return parse_ipp_uri(value, target, error);
  std::string_view queue = value.substr(5);
  if (!queue.empty() && !valid_queue_name(queue)) {
    *error = "LPT1=" + std::string(value) + ": \"" + std::string(queue) +
             "\" is not a CUPS queue name (use cups:QUEUE, or cups: for the default printer)";
    return false;
  }
  target->queue = std::string(queue);
  parse_cups_server(cups_server, target);
  return true;
}

uint8_t bios_status_from_queue(const QueueState& queue) {
  if (!queue.reachable || !queue.exists) return kQueueUnreachable;
  if (has_reason(queue, {"media-empty", "media-needed"})) return kQueueOutOfPaper;
  if (queue.printer_state == 5 || !queue.accepting ||
      has_reason(queue, {"offline", "paused", "connecting-to-device", "shutdown"}))
    return kQueueNotReady;
  return kQueueReady;
}

CupsPrinter::CupsPrinter(BiosData* bios, CupsTarget target)
    : bios_(bios), target_(std::move(target)), queue_(target_.queue) {}

CupsPrinter::~CupsPrinter() = default;

int CupsPrinter::wait_seconds() const {
  return std::max(1, bios_ ? int{bios_->printer_timeout[0]} : 3);
}

std::string CupsPrinter::server_name() const {
  if (target_.server.empty()) return std::string(cupsServer()) + " (the local server)";
  if (target_.server[0] == '/') return target_.server;
  bool v6 = target_.server.find(':') != std::string::npos;
  std::string host = v6 ? "[" + target_.server + "]" : target_.server;
  return target_.port ? host + ":" + std::to_string(target_.port) : host;
}

std::string CupsPrinter::describe() {
  if (!target_.uri.empty()) return "CUPS queue " + target_.uri;
  std::string queue = queue_.empty() ? "(the default printer)" : queue_;
  return "CUPS queue " + queue + " on " + server_name();
}

std::string CupsPrinter::printer_uri() const {
  if (!target_.uri.empty()) return target_.uri;
  // The local server takes the queue's own name in any host part.
  return "ipp://localhost/printers/" + queue_;
}

std::string CupsPrinter::resource() const {
  if (target_.uri.empty()) return "/printers/" + queue_;
  size_t path = target_.uri.find('/', target_.uri.find("//") + 2);
  return target_.uri.substr(path);
}

namespace {

http_t* connect_to(const CupsTarget& target, int wait_s, std::string* error) {
  std::string host = target.server.empty() ? cupsServer() : target.server;
  int port = target.port ? target.port : ippPort();
  http_encryption_t encryption =
      target.encrypted ? HTTP_ENCRYPTION_ALWAYS
                       : (target.server.empty() ? cupsEncryption() : HTTP_ENCRYPTION_IF_REQUESTED);
  http_t* http =
      httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, encryption, 1, wait_s * 1000, nullptr);
  if (!http) {
    *error = "cannot reach the CUPS server " + host + ": " + cupsLastErrorString();
    return nullptr;
  }
  httpSetTimeout(http, wait_s, nullptr, nullptr);
  return http;
}

ipp_t* new_request(ipp_op_t operation, const std::string& uri) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

}  // namespace

// `cups:` alone means the destination a user's `lp` would take (lpoptions,
// LPDEST, PRINTER, the server's default), found once per connection.
bool CupsPrinter::resolve_queue(Connection& connection) {
  if (!target_.queue.empty() || !target_.uri.empty()) return true;
  cups_dest_t* dest = cupsGetNamedDest(connection.http, nullptr, nullptr);
  if (!dest) {
    last_error_ = "the CUPS server has no default printer (name one: LPT1=cups:QUEUE)";
    return false;
  }
  queue_ = dest->name;
  cupsFreeDests(1, dest);
  return true;
}

void CupsPrinter::drop_job(std::string why) {
  last_error_ = std::move(why);
  document_.reset();
  in_job_ = false;
  buffer_.clear();
  status_at_ns_ = -1;  // what the server says now may explain the fault
}

int CupsPrinter::start_job() {
  auto connection = std::make_unique<Connection>();
  connection->http = connect_to(target_, wait_seconds(), &last_error_);
  if (!connection->http || !resolve_queue(*connection)) return kPrinterWriteFault;

  ipp_t* create = new_request(IPP_OP_CREATE_JOB, printer_uri());
  std::string title = title_.empty() ? program_name() : title_;
  ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  ipp_t* created = cupsDoRequest(connection->http, create, resource().c_str());
  ipp_attribute_t* id = ippFindAttribute(created, "job-id", IPP_TAG_INTEGER);
  job_id_ = id ? ippGetInteger(id, 0) : 0;
  ippDelete(created);
  if (!ipp_ok() || job_id_ == 0) {
    last_error_ = std::string("the job was refused: ") + cupsLastErrorString();
    return kPrinterWriteFault;
  }

  ipp_t* send = new_request(IPP_OP_SEND_DOCUMENT, printer_uri());
  ippAddInteger(send, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
  ippAddString(send, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, kRawFormat);
  ippAddBoolean(send, IPP_TAG_OPERATION, "last-document", 1);
  http_status_t sending =
      cupsSendRequest(connection->http, send, resource().c_str(), CUPS_LENGTH_VARIABLE);
  ippDelete(send);
  if (sending != HTTP_STATUS_CONTINUE) {
    last_error_ = std::string("the job's document was refused: ") + cupsLastErrorString();
    return kPrinterWriteFault;
  }
  document_ = std::move(connection);
  in_job_ = true;
  ++jobs_;
  last_send_ns_ = monotonic_ns();
  job_checked_ns_ = last_send_ns_;
  return kPrinterOk;
}

// Hands the waiting bytes to the server. The server says nothing while a
// document comes in unless it has ended the request (the job cancelled,
// the queue gone, the server shutting down), so anything it says now, or a
// closed connection, ends the job.
bool CupsPrinter::send_buffer() {
  http_t* http = document_->http;
  last_send_ns_ = monotonic_ns();
  if (!buffer_.empty() &&
      cupsWriteRequestData(http, buffer_.data(), buffer_.size()) != HTTP_STATUS_CONTINUE) {
    drop_job(std::string("the job was ended at the server: ") + cupsLastErrorString());
    return false;
  }
  buffer_.clear();
  if (httpFlushWrite(http) < 0) {
    drop_job("the connection to the CUPS server broke");
    return false;
  }
  if (last_send_ns_ - job_checked_ns_ >= kJobCheckIntervalNs && !job_still_wanted()) {
    drop_job("the job was cancelled at the server");
    return false;
  }
  // "100 Continue" may come late; it only says go on.
  for (int answers = 0; httpWait(http, 0); ++answers) {
    if (answers == 2 || httpUpdate(http) != HTTP_STATUS_CONTINUE) {
      drop_job("the CUPS server ended the job");
      return false;
    }
  }
  return true;
}

static bool job_ended(ipp_t* response) {
  ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
  return state && ippGetInteger(state, 0) >= IPP_JSTATE_CANCELED;
}

// False when the server has cancelled or aborted the job being sent; a
// question that gets no answer leaves that to the document connection.
bool CupsPrinter::job_still_wanted() {
  job_checked_ns_ = monotonic_ns();
  if (!status_) status_ = std::make_unique<Connection>();
  std::string ignored;
  if (!status_->http) status_->http = connect_to(target_, wait_seconds(), &ignored);
  if (!status_->http) return true;
  ipp_t* request = new_request(IPP_OP_GET_JOB_ATTRIBUTES, printer_uri());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-state");
  ipp_t* response = cupsDoRequest(status_->http, request, resource().c_str());
  if (!response) status_.reset();
  bool ended = job_ended(response);
  ippDelete(response);
  return !ended;
}

int CupsPrinter::write_byte(uint8_t byte) {
  if (pending_fault_) {
    pending_fault_ = false;
    return kPrinterWriteFault;
  }
  if (!in_job_) {
    if (int result = start_job(); result != kPrinterOk) {
      document_.reset();
      return result;
    }
  }
  buffer_.push_back(static_cast<char>(byte));
  if (buffer_.size() >= kSendBytes || monotonic_ns() - last_send_ns_ >= kSendIntervalNs) {
    if (!send_buffer()) return kPrinterWriteFault;
  }
  last_error_.clear();
  return kPrinterOk;
}

// The job is complete: the server now answers for the whole document.
// A refusal here has no write left to report it, so the next byte does.
void CupsPrinter::end_job() {
  if (!in_job_) return;
  if (!send_buffer()) {
    pending_fault_ = true;
    return;
  }
  ipp_t* response = cupsGetResponse(document_->http, resource().c_str());
  bool cancelled = job_ended(response);
  ippDelete(response);
  if (!ipp_ok() || cancelled) {
    drop_job(std::string("the job was not completed: ") + cupsLastErrorString());
    pending_fault_ = true;
    return;
  }
  in_job_ = false;
  status_at_ns_ = -1;
}

QueueState CupsPrinter::query() {
  QueueState queue;
  if (!status_) status_ = std::make_unique<Connection>();
  if (!status_->http) status_->http = connect_to(target_, wait_seconds(), &last_error_);
  if (!status_->http) return queue;
  if (queue_.empty() && !resolve_queue(*status_)) {
    queue.reachable = true;
    return queue;
  }
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-is-accepting-jobs", "device-uri",
                                        "printer-state-message"};
  ipp_t* request = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, printer_uri());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  ipp_t* response = cupsDoRequest(status_->http, request, resource().c_str());
  queue.reachable = response != nullptr;
  if (!response) {
    last_error_ = std::string("the CUPS server says: ") + cupsLastErrorString();
    status_.reset();  // a server restarted needs a new connection
    return queue;
  }
  queue.exists = ipp_ok();
  if (!queue.exists) last_error_ = "no queue " + queue_ + " on " + server_name();
  if (ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
    queue.printer_state = ippGetInteger(state, 0);
  if (ipp_attribute_t* accepting =
          ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    queue.accepting = ippGetBoolean(accepting, 0) != 0;
  if (ipp_attribute_t* reasons = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_ZERO))
    for (int i = 0; i < ippGetCount(reasons); ++i) {
      const char* reason = ippGetString(reasons, i, nullptr);
      if (reason && std::string_view(reason) != "none") queue.reasons.emplace_back(reason);
    }
  queue.device_uri = attribute_text(response, "device-uri");
  queue.message = attribute_text(response, "printer-state-message");
  ippDelete(response);
  return queue;
}

uint8_t CupsPrinter::status() {
  int64_t now = monotonic_ns();
  if (status_at_ns_ >= 0 && now - status_at_ns_ < kStatusCacheNs) return status_byte_;
  status_byte_ = bios_status_from_queue(query());
  status_at_ns_ = monotonic_ns();
  return status_byte_;
}

}  // namespace platform
