/*
 * Turns what a CUPS server says about a queue into the BIOS status byte, and puts a CupsQueue
 * behind the printer port as a back-end whose bytes go out in jobs. After each queue call that can
 * fail, the back-end copies the queue's last error into last_error_. The most recently made
 * back-end is kept in g_active, so an exit handler can end its job and wait for jobs kept for a
 * busy printer. The report functions ask the queue once for its attributes and turn them into
 * lines, ending with the format raw bytes would go as.
 */
#include "lpt1/cups.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <utility>

#include "lpt1/backend.h"

namespace platform {
namespace {

// The severity suffix of a state reason does not change what it means
// for the programs: "media-empty-warning" is still out of paper.
std::string_view reason_keyword(std::string_view reason) {
  // A reason that is only the suffix, such as "-error", is kept whole, because the reason must be
  // longer than the suffix. For example, "media-empty-warning" loses its 8-character suffix and
  // becomes "media-empty".
  for (std::string_view suffix : {"-report", "-warning", "-error"}) {
    if (reason.size() > suffix.size() && reason.substr(reason.size() - suffix.size()) == suffix)
      return reason.substr(0, reason.size() - suffix.size());
  }
  return reason;
}

// True when any reason, once its severity suffix is dropped, equals any of the keywords. An empty
// reason list gives false.
bool has_reason(const QueueState& queue, std::initializer_list<std::string_view> keywords) {
  for (const std::string& reason : queue.reasons)
    for (std::string_view keyword : keywords)
      if (reason_keyword(reason) == keyword) return true;
  return false;
}

}  // namespace

// The checks run in order of precedence. An unreachable or missing queue wins over everything
// else, and out of paper wins over not ready. So a queue in state 5 (what state_words calls
// stopped) that is also out of media reports out of paper.
uint8_t bios_status_from_queue(const QueueState& queue) {
  if (!queue.reachable || !queue.exists) return kQueueUnreachable;
  if (has_reason(queue, {"media-empty", "media-needed"})) return kQueueOutOfPaper;
  if (queue.printer_state == 5 || !queue.accepting ||
      has_reason(queue, {"offline", "paused", "connecting-to-device", "shutdown"}))
    return kQueueNotReady;
  return kQueueReady;
}

// --- the printer port's back-end -------------------------------------------

namespace {

class CupsBackend;
// Each new back-end replaces this pointer. A destroyed back-end clears it only while it is still
// the active one, so a stale pointer is never finished at exit.
CupsBackend* g_active = nullptr;
void wait_at_exit();

class CupsBackend : public PrinterBackendPosix {
 public:
  CupsBackend(const CupsTarget& target, const BackendHost* host)
      : PrinterBackendPosix(host), queue_(host->bios, target) {
    g_active = this;
    // The exit handler is registered once per process, however many back-ends are made.
    static bool registered = false;
    if (!registered) std::atexit(wait_at_exit);
    registered = true;
  }
  // Destruction runs the same job ending and waiting as the exit handler. Clearing g_active
  // afterwards keeps the handler from finishing this object a second time.
  ~CupsBackend() override {
    finish();
    if (g_active == this) g_active = nullptr;
  }

  // A queue is reached when a job starts; a job refused then is the
  // write fault.
  bool ensure_open() override { return true; }
  int write_byte(uint8_t byte) override { return noted(queue_.write_byte(byte)); }
  uint8_t status() override {
    uint8_t status = queue_.status();
    last_error_ = queue_.last_error();
    return status;
  }
  std::string describe() override { return queue_.describe(); }
  int settle() override { return noted(queue_.settle()); }
  // Ending a job talks to the server: the question the user is about to
  // answer is drawn first.
  void end_job() override {
    if (queue_.in_job()) host().show_pending();
    queue_.end_job();
    last_error_ = queue_.last_error();
  }
  void set_job_title(std::string_view title) override { queue_.set_job_title(title); }
  std::string start_refusal() override { return queue_.refusal(); }

  // The program ends: its last job ends, and jobs kept for a busy printer
  // are sent before it goes.
  void finish() {
    // With inspect_only set, no job is ended and no waiting is done, neither at destruction nor at
    // exit.
    if (host().inspect_only) return;
    queue_.end_job();
    auto say = [](const std::string& words) { std::fprintf(stderr, "LPT1: %s\n", words.c_str()); };
    // When the wait fails, the number of jobs left and the queue's last error go to standard
    // error.
    if (!queue_.wait_for_waiting_jobs(say))
      say(std::to_string(queue_.jobs_waiting()) + " job(s) not printed: " + queue_.last_error());
  }

 private:
  // Every write and settle passes through here, so last_error() always reflects the queue's answer
  // to the latest call.
  int noted(int result) {
    last_error_ = queue_.last_error();
    return result;
  }

  CupsQueue queue_;
};

void wait_at_exit() {
  if (g_active != nullptr) g_active->finish();
}

std::string state_words(const QueueState& queue) {
  if (!queue.reachable) return "the server does not answer";
  if (!queue.exists) return "no such queue";
  const char* state = queue.printer_state == 5   ? "stopped"
                      : queue.printer_state == 4 ? "printing"
                                                 : "idle";
  return std::string(state) + (queue.accepting ? ", accepting jobs" : ", not accepting jobs") +
         (queue.message.empty() ? "" : " (" + queue.message + ")");
}

}  // namespace

std::unique_ptr<PrinterBackendPosix> make_cups_backend(const PrinterTarget& target,
                                                       const BackendHost* host) {
  CupsTarget cups;
  std::string ignored;  // parse_lpt1 has refused what cannot be used
  // A parse failure leaves cups as filled so far; the error text is dropped.
  parse_cups_target(target.path, std::getenv("CUPS_SERVER"), &cups, &ignored);
  cups.emulation = target.emulation;
  return std::make_unique<CupsBackend>(cups, host);
}

std::vector<std::string> printer_report(CupsQueue& queue, const PrinterAttributes& printer) {
  QueueState state;
  state.reachable = printer.reachable;
  state.exists = printer.exists;
  state.printer_state = printer.printer_state;
  state.accepting = printer.accepting;
  state.message = printer.message;
  std::vector<std::string> lines{"Server: " + queue.server_name(), "Queue: " + queue.queue_name()};
  if (!printer.make_and_model.empty()) lines.push_back("Printer: " + printer.make_and_model);
  if (!printer.device_uri.empty()) lines.push_back("Device: " + printer.device_uri);
  lines.push_back("State: " + state_words(state));
  // For a missing queue, the report stops at the state line.
  if (!printer.exists) return lines;
  lines.push_back("Reasons: " + (printer.reasons.empty() ? "none" : join_words(printer.reasons)));
  if (!printer.formats.empty()) lines.push_back("Formats: " + join_words(printer.formats));
  return lines;
}

// Which of the formats raw bytes go as, for the programs (LPTSTAT serves
// them all, and only TUNEDJ's PCL has a type of its own).
std::string raw_format_words(const CupsTarget& target, const PrinterAttributes& printer) {
  // A target with no URI, or one naming a queue, always uses kRawFormat. Only a direct printer URI
  // is checked against the printer's formats: first for a raw format chosen with "", then for one
  // chosen with "deskjet".
  const bool queue_path = target.uri.empty() || !target.queue.empty();
  if (queue_path) return "Raw bytes go as: " + std::string(kRawFormat) + " (a CUPS queue)";
  if (std::optional<std::string> raw = choose_raw_format(printer.formats, ""))
    return "Raw bytes go as: " + *raw;
  if (std::optional<std::string> pcl = choose_raw_format(printer.formats, "deskjet"))
    return "Raw bytes go as: " + *pcl + " (TUNEDJ only; the other programs need LPT1=paper:" +
           target.uri + ")";
  return "Raw bytes: refused, the printer takes none of them (LPT1=paper:" + target.uri +
         " prints the programs' pages on it)";
}

std::vector<std::string> cups_queue_report(std::string_view lpt1, BiosData* bios) {
  CupsTarget target;
  std::string error;
  // A target that cannot be parsed gives one line, the parse error, and no server is asked.
  if (!parse_cups_target(lpt1, std::getenv("CUPS_SERVER"), &target, &error)) return {error};
  CupsQueue queue(bios, target);
  PrinterAttributes printer = queue.ask();
  std::vector<std::string> lines = printer_report(queue, printer);
  if (printer.exists) lines.push_back(raw_format_words(target, printer));
  return lines;
}

}  // namespace platform
