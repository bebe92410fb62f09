/*
 * Builds the LPT1 port. make_posix_printer parses the value, makes capture and PDF paths absolute,
 * and refuses a PDF that cannot be made. It then hands the target to PosixPrinter, which picks one
 * back-end and forwards each call to it. A value that fails at either step still gives a port, one
 * over InvalidBackend. Each byte a back-end takes raises the port's count, and the first such byte
 * fills a process-wide report that write_sent_line_after_signal prints after a fatal signal.
 */
#include "lpt1/port.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "lpt1/backend.h"
#include "lpt1/cups.h"
#include "lpt1/files.h"
#include "lpt1/paper.h"

namespace platform {

// The tests pin the numbers: ENOSPC gives 159 on a printer class device and 160 elsewhere. ENODEV,
// ENXIO and ENOENT give 162, and any other errno (EIO, EPIPE, ECONNRESET) is the write fault 160.
int printer_result_from_errno(int err, bool printer_class_device) {
  switch (err) {
    case 0:
      return kPrinterOk;
    case ENOSPC:
      return printer_class_device ? kPrinterOutOfPaper : kPrinterWriteFault;
    case ENODEV:
    case ENXIO:
    case ENOENT:
      return kPrinterHardwareFailure;
    default:
      return kPrinterWriteFault;
  }
}

// --- the port -------------------------------------------------------------------

namespace {

// The line written after a fatal signal, kept ready by the port that took
// bytes last (see write_sent_line_after_signal).
struct SentReport {
  // Points at sent_ of the port that took bytes last; nullptr means there is nothing to report.
  // Being atomic, a signal handler loads either nullptr or a whole pointer.
  std::atomic<const std::atomic<int64_t>*> count{nullptr};
  // Holds at most 1024 bytes of the destination with no terminating NUL; size gives the length
  // used.
  char destination[1024] = {};
  size_t size = 0;
};
SentReport g_sent_report;

// A value of LPT1 that could not be understood: never ready, nothing sent.
class InvalidBackend : public PrinterBackendPosix {
 public:
  InvalidBackend(const BackendHost* host, std::string reason)
      : PrinterBackendPosix(host), reason_(std::move(reason)) {
    // Set at construction, so last_error() explains the refusal before any write is tried.
    last_error_ = reason_;
  }
  bool ensure_open() override { return false; }
  int write_byte(uint8_t) override { return kPrinterWriteFault; }
  uint8_t status() override { return kStatusOffline; }
  std::string describe() override { return "nothing (" + reason_ + ")"; }

 private:
  std::string reason_;
};

std::unique_ptr<PrinterBackendPosix> make_backend(const PrinterTarget& target,
                                                  const BackendHost* host) {
  switch (target.backend) {
    case PrinterBackend::kCapture:
      return make_capture_backend(target, host);
    case PrinterBackend::kLinePrinter:
    case PrinterBackend::kDevice:
      return make_device_backend(target, host);
    case PrinterBackend::kSerial:
      return make_serial_backend(target, host);
    case PrinterBackend::kNetwork:
      return make_network_backend(target, host);
    case PrinterBackend::kCups:
      return make_cups_backend(target, host);
    case PrinterBackend::kPdf:
      return make_pdf_backend(target, host);
    case PrinterBackend::kPaper:
      return make_paper_backend(target, host);
    case PrinterBackend::kInvalid:
      break;
  }
  // kInvalid leaves the switch by its break and lands here with a generic reason.
  return std::make_unique<InvalidBackend>(host, "LPT1 could not be understood");
}

}  // namespace

PosixPrinter::PosixPrinter(BiosData* bios, PrinterTarget target, std::string invalid_reason)
    : target_(std::move(target)) {
  host_.bios = bios;
  // A reason overrides the target, and the backend is marked kInvalid so target() shows the
  // refusal too.
  if (!invalid_reason.empty()) {
    target_.backend = PrinterBackend::kInvalid;
    backend_ = std::make_unique<InvalidBackend>(&host_, std::move(invalid_reason));
  } else {
    backend_ = make_backend(target_, &host_);
  }
}

PosixPrinter::~PosixPrinter() {
  const std::atomic<int64_t>* mine = &sent_;
  // Clears the report only while it still points at this port's counter. Destroying an older port
  // leaves a newer port's report in place.
  g_sent_report.count.compare_exchange_strong(mine, nullptr);
}

void PosixPrinter::show_before_waiting(Terminal* terminal) { host_.terminal = terminal; }

void PosixPrinter::open() { backend_->open(); }

int PosixPrinter::write_byte(uint8_t byte) {
  int result = backend_->write_byte(byte);
  if (result != kPrinterOk) return result;
  int64_t sent = sent_.load(std::memory_order_relaxed) + 1;
  sent_.store(sent, std::memory_order_relaxed);
  // The first byte taken makes this port the one reported after a signal.
  if (sent == 1) prepare_signal_report();
  return result;
}

std::string PosixPrinter::destination() { return backend_->destination(); }

// What the line after a signal needs, ready before any signal comes: the
// destination does not change while the count grows.
void PosixPrinter::prepare_signal_report() {
  // The pointer is cleared first and published last. A signal arriving during the copy then finds
  // nullptr, never a half-written destination.
  g_sent_report.count.store(nullptr);
  std::string words = destination();
  size_t size = std::min(words.size(), sizeof g_sent_report.destination);
  std::memcpy(g_sent_report.destination, words.data(), size);
  g_sent_report.size = size;
  g_sent_report.count.store(&sent_);
}

void PosixPrinter::write_sent_line_after_signal() {
  const std::atomic<int64_t>* count = g_sent_report.count.load();
  if (count == nullptr) return;
  int64_t sent = count->load(std::memory_order_relaxed);
  if (sent <= 0) return;
  char line[sizeof g_sent_report.destination + 64];
  size_t size = 0;
  auto append = [&](const char* text, size_t length) {
    // Clips at the buffer's end. The extra 64 bytes hold "LPT1: ", up to 20 digits, " bytes " and
    // the newline.
    length = std::min(length, sizeof line - size);
    std::memcpy(line + size, text, length);
    size += length;
  };
  char digits[24];
  size_t first = sizeof digits;
  // Fills digits from the right. For sent 1234 it stores '4', '3', '2', '1' in turn, leaving first
  // at 20.
  for (uint64_t n = static_cast<uint64_t>(sent); n > 0 || first == sizeof digits; n /= 10)
    digits[--first] = static_cast<char>('0' + n % 10);
  append("LPT1: ", 6);
  append(digits + first, sizeof digits - first);
  append(" bytes ", 7);
  append(g_sent_report.destination, g_sent_report.size);
  append("\n", 1);
  // Handles partial writes and retries after EINTR; any other error or a zero-byte write ends the
  // line silently.
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(2, line + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

uint8_t PosixPrinter::status() { return backend_->status(); }

int PosixPrinter::settle() { return backend_->settle(); }

std::string PosixPrinter::start_refusal() { return backend_->start_refusal(); }

void PosixPrinter::set_raw() { backend_->set_raw(); }

std::string PosixPrinter::describe() { return backend_->describe(); }

void PosixPrinter::end_job() { backend_->end_job(); }

void PosixPrinter::set_job_title(std::string_view title) { backend_->set_job_title(title); }

const std::string& PosixPrinter::last_error() const { return backend_->last_error(); }

std::unique_ptr<PosixPrinter> make_posix_printer(BiosData* bios, const char* lpt1,
                                                 std::string* error, std::string_view emulation) {
  PrinterTarget target;
  std::string why;
  if (!parse_lpt1(lpt1, &target, &why)) {
    if (error) *error = why;
    // The parser's reason goes both to the caller and into the port, whose target is left empty.
    return std::make_unique<PosixPrinter>(bios, PrinterTarget{}, why);
  }
  // A later change of directory must not move the capture file.
  const bool file =
      target.backend == PrinterBackend::kCapture || target.backend == PrinterBackend::kPdf;
  target.emulation = std::string(emulation);
  // For example, "out.pdf" with /home/u as the current directory becomes /home/u/out.pdf. If
  // getcwd fails, the path stays relative.
  if (file && target.path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) target.path = std::string(cwd) + "/" + target.path;
  }
  // A PDF that cannot be made is known at start, as a malformed value is.
  if (target.backend == PrinterBackend::kPdf) {
    const std::string refusal = why_no_pdf_at(target.path);
    if (!refusal.empty()) {
      // The refusal is prefixed with the whole value, e.g. "LPT1=pdf:/d/noext: the name of the PDF
      // must end in .pdf".
      why = "LPT1=" + std::string(lpt1) + ": " + refusal;
      if (error) *error = why;
      return std::make_unique<PosixPrinter>(bios, PrinterTarget{}, why);
    }
  }
  return std::make_unique<PosixPrinter>(bios, std::move(target));
}

}  // namespace platform
