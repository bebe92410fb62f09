/*
 * Turns an LPT1 value into a PrinterTarget and builds a PosixPrinter that forwards each call to
 * the backend the target selects. `parse_lpt1` tries, in turn: empty, CUPS values, paper values,
 * `tcp:`, `pdf:`, device paths under /dev with an optional MODE part, and otherwise keeps the
 * value as the path. The printer counts the bytes each backend accepts; at its first byte it fills
 * a global record so a signal handler can write the byte count and destination without allocating.
 */
#include "platform/posix/printer/port.h"

#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/posix/printer/backend.h"
#include "platform/posix/printer/cups.h"
#include "platform/posix/printer/files.h"
#include "platform/posix/printer/paper.h"

namespace platform {
namespace {

// substr clamps its count, so a text shorter than `prefix` compares unequal instead of throwing.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool all_digits(std::string_view text) {
  // The empty check matters: all_of is true on an empty range, and "/dev/lp" or a bare "tcp:host:"
  // must not count as numbered.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Small decimal numbers only; the callers check the range.
int to_int(std::string_view digits) {
  int value = 0;
  // Each step is capped at 1,000,000, so the value never exceeds 10,000,009 and cannot overflow
  // int; "99999999" yields 1000000, which every caller's range rejects.
  for (char c : digits) value = std::min(value * 10 + (c - '0'), 1'000'000);
  return value;
}

// "/dev/lp0", "/dev/usb/lp12"
bool is_line_printer_path(std::string_view path) {
  for (std::string_view prefix : {"/dev/lp", "/dev/usb/lp"})
    if (starts_with(path, prefix) && all_digits(path.substr(prefix.size()))) return true;
  return false;
}

bool is_serial_path(std::string_view path) {
  // The length test keeps bare "/dev/tty" out; "/dev/ttyS0" and "/dev/ttyUSB0" qualify.
  return (starts_with(path, "/dev/tty") && path.size() > 8) || starts_with(path, "/dev/serial/") ||
         starts_with(path, "/dev/cu.");
}

// A MODE part looks like "4800,e,7,2": it starts with a digit and holds no
// '-' or '/', so names such as /dev/serial/by-path/pci-0000:00:14.0-usb-0:2
// are not cut.
bool looks_like_mode(std::string_view tail) {
  if (tail.empty() || tail[0] < '0' || tail[0] > '9') return false;
  return std::all_of(tail.begin(), tail.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ',' ||
           c == '.';
  });
}

bool is_ipv6(std::string_view text) {
  // A zone ("fe80::1%eth0") is the system's business; the address is checked.
  std::string address(text.substr(0, text.find('%')));
  in6_addr parsed{};
  return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// Letters, digits, '-', '.' and '_': a host name or an IPv4 address.
bool is_host_name(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

bool network_error(std::string_view value, const std::string& why, std::string* error) {
  *error = "LPT1=" + std::string(value) + ": " + why;
  // Always false, so each caller can `return network_error(...)` in one step.
  return false;
}

// "HOST[:PORT]" or "[V6ADDR][:PORT]" after the scheme; `value` is the whole
// value, for the messages.
bool parse_network(std::string_view value, std::string_view rest, PrinterTarget* target,
                   std::string* error) {
  std::string_view host = rest;
  // Port 9100 is used when the value names none.
  std::string_view port = "9100";
  bool bracketed = starts_with(rest, "[");
  if (bracketed) {
    size_t close = rest.find(']');
    if (close == std::string_view::npos)
      return network_error(value, "missing ']' after the IPv6 address", error);
    // "[::1]:631" gives host "::1"; anything after ']' other than ":PORT" is refused.
    host = rest.substr(1, close - 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return network_error(value, "expected ':PORT' after ']'", error);
      port = after.substr(1);
    }
  } else if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
    if (rest.find(':', colon + 1) != std::string_view::npos) {
      // More than one colon: an IPv6 address, which needs brackets to be
      // told from the port.
      std::string example = "tcp:[ADDRESS]:PORT";
      // "tcp:fe80::1:631" splits at the last colon into "fe80::1" and "631", both valid, so the
      // message suggests "tcp:[fe80::1]:631".
      size_t last = rest.rfind(':');
      if (is_ipv6(rest.substr(0, last)) && all_digits(rest.substr(last + 1)))
        example =
            "tcp:[" + std::string(rest.substr(0, last)) + "]:" + std::string(rest.substr(last + 1));
      else if (is_ipv6(rest))
        example = "tcp:[" + std::string(rest) + "]:9100";
      return network_error(value, "an IPv6 address goes in brackets, e.g. " + example, error);
    }
    host = rest.substr(0, colon);
    // "printer.local:515" gives host "printer.local", port "515"; "printer:" leaves an empty port,
    // refused below.
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return network_error(value, "no host name (use tcp:HOST:PORT)", error);
  if (bracketed && !is_ipv6(host))
    return network_error(value, "\"" + std::string(host) + "\" is not an IPv6 address", error);
  if (!bracketed && !is_host_name(host))
    return network_error(value, "\"" + std::string(host) + "\" is not a host name", error);
  // The length test bounds the digits; "00080" passes as 80, "065535" fails on length.
  if (!all_digits(port) || port.size() > 5 || to_int(port) < 1 || to_int(port) > 65535)
    return network_error(value, "the port must be a number from 1 to 65535", error);
  target->backend = PrinterBackend::kNetwork;
  target->host = std::string(host);
  target->port = std::string(port);
  return true;
}

// The scheme of a value ("tcp:", "TCP:"), matched without regard to case.
bool has_scheme(std::string_view text, std::string_view scheme) {
  if (text.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if ((text[i] | 0x20) != scheme[i]) return false;
  return true;
}

// The slash keeps names such as "/devices" from counting as under /dev.
bool under_dev(std::string_view real) { return real == "/dev" || starts_with(real, "/dev/"); }

// A device path (its real location under /dev) with an optional MODE part.
bool parse_device(std::string_view path, std::string_view mode, PrinterTarget* target,
                  std::string* error) {
  std::string real = real_location(std::string(path));
  // A MODE part makes the target serial whatever the path looks like; its text is kept for
  // messages and description.
  if (!mode.empty()) {
    target->serial_text = std::string(mode);
    std::string why;
    if (!parse_serial_mode(target->serial_text, &target->serial, &why)) {
      *error = "LPT1=" + std::string(path) + ":" + std::string(mode) + ": " + why;
      return false;
    }
    target->backend = PrinterBackend::kSerial;
  } else if (is_line_printer_path(path) || is_line_printer_path(real)) {
    target->backend = PrinterBackend::kLinePrinter;
  } else if (is_serial_path(path) || is_serial_path(real)) {
    target->backend = PrinterBackend::kSerial;
  } else {
    target->backend = PrinterBackend::kDevice;
  }
  // Spelt otherwise (//dev/lp0, a link into /dev): opened by its real name.
  target->path = starts_with(path, "/dev/") ? std::string(path) : real;
  return true;
}

// Lexically: "//a/./b/../c" is "/a/c". `path` is absolute.
std::string lexically_normal(std::string_view path) {
  std::vector<std::string_view> parts;
  // The bound includes `path.size()` so the last component is taken; a trailing '/' yields an
  // empty part, skipped.
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (part == "..") {
      // ".." at the root is dropped, so "/../a" is "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string normal;
  for (std::string_view part : parts) normal.append("/").append(part);
  return normal.empty() ? "/" : normal;
}

std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  // When getcwd fails the path comes back unchanged, still relative.
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// The rate of a MODE command, also in MODE's two-digit short forms.
bool parse_baud(std::string_view field, int* baud, std::string* error) {
  static constexpr struct {
    int short_form, baud;
  } kShort[] = {{11, 110},  {15, 150},  {30, 300},  {60, 600},  {12, 1200},
                {24, 2400}, {48, 4800}, {96, 9600}, {19, 19200}};
  static constexpr int kRates[] = {110,  150,  300,   600,   1200,  2400,
                                   4800, 9600, 19200, 38400, 57600, 115200};
  if (!all_digits(field)) {
    *error = "the baud rate \"" + std::string(field) + "\" is not a number";
    return false;
  }
  int rate = to_int(field);
  for (auto s : kShort)
    if (field.size() == 2 && rate == s.short_form) rate = s.baud;
  if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates)) {
    *error = "baud rate " + std::string(field) + " is not supported (110 to 115200)";
    return false;
  }
  *baud = rate;
  return true;
}

}  // namespace

// Splits the MODE text at commas into at most four fields (baud, parity, data bits, stop bits).
// Baud is required; an empty later field keeps the SerialSettings default. `settings` is written
// only when every field is valid.
bool parse_serial_mode(std::string_view mode, SerialSettings* settings, std::string* error) {
  std::string_view fields[5];
  size_t count = 0;
  for (size_t start = 0;; ++count) {
    size_t comma = mode.find(',', start);
    // "4800,e,7,2" fills fields 0 to 3 and stops at its last field; "1,2,3,4,5" reaches a fifth
    // field and is refused.
    if (count == 4) {
      *error = "too many fields in \"" + std::string(mode) + "\" (BAUD,PARITY,DATA,STOP)";
      return false;
    }
    // With no comma left, npos takes the rest of the text.
    fields[count] = mode.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  SerialSettings parsed;
  if (!parse_baud(fields[0], &parsed.baud, error)) return false;
  if (!fields[1].empty()) {
    // Only one letter counts; "even" becomes '?' and is refused.
    char p = fields[1].size() == 1 ? static_cast<char>(fields[1][0] | 0x20) : '?';
    if (p != 'n' && p != 'e' && p != 'o') {
      *error = "parity \"" + std::string(fields[1]) + "\" is not n, e or o";
      return false;
    }
    parsed.parity = p;
  }
  if (!fields[2].empty()) {
    // Non-digits become 0, which the range check refuses.
    parsed.data_bits = all_digits(fields[2]) ? to_int(fields[2]) : 0;
    if (parsed.data_bits < 5 || parsed.data_bits > 8) {
      *error = "data bits \"" + std::string(fields[2]) + "\" is not 5, 6, 7 or 8";
      return false;
    }
  }
  if (!fields[3].empty()) {
    parsed.stop_bits = fields[3] == "1" ? 1 : fields[3] == "2" ? 2 : 0;
    if (parsed.stop_bits == 0) {
      *error = "stop bits \"" + std::string(fields[3]) + "\" is not 1 or 2";
      return false;
    }
  }
  *settings = parsed;
  return true;
}

// Resolves `path` to where it really leads, even when its final target does not exist: realpath
// when everything exists, else the folder's real path plus the last component, following that
// component when it is a link. At most 40 links are followed before the lexical form is returned.
std::string real_location(const std::string& path) {
  std::string current = absolute_path(path);
  for (int links = 0; links < 40; ++links) {
    char real[PATH_MAX];
    if (realpath(current.c_str(), real) != nullptr) return real;
    // Missing, or a link to something missing: the folder's real name and
    // the last component, followed when it is a link.
    size_t slash = current.rfind('/');
    std::string folder = slash == 0 ? "/" : current.substr(0, slash);
    std::string name = current.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || realpath(folder.c_str(), real) == nullptr)
      return lexically_normal(current);
    std::string in_folder = std::string(real) + (std::string_view(real) == "/" ? "" : "/") + name;
    char target[PATH_MAX];
    ssize_t size = readlink(in_folder.c_str(), target, sizeof target - 1);
    // Not a link (or unreadable): the missing name joined to the folder's real location.
    if (size < 0) return in_folder;
    std::string link(target, static_cast<size_t>(size));
    // A relative link target is taken from the folder that holds the link.
    current = link[0] == '/' ? link : std::string(real) + "/" + link;
  }
  return lexically_normal(current);
}

bool is_under_dev(const std::string& path) { return under_dev(real_location(path)); }

bool parse_lpt1(const char* value, PrinterTarget* target, std::string* error) {
  *target = PrinterTarget{};
  std::string_view text = value ? value : "";
  if (text.empty()) {
    // No value or an empty one: a relative file name, made absolute by `make_posix_printer`.
    target->path = "LPT1.PRN";
    return true;
  }
  if (is_cups_value(text)) {
    CupsTarget cups;
    target->backend = PrinterBackend::kCups;
    target->path = std::string(text);
    // The path is kept even when parsing fails; the CUPS parse result decides.
    return parse_cups_target(text, nullptr, &cups, error);
  }
  if (is_paper_value(text)) {
    target->backend = PrinterBackend::kPaper;
    target->path = std::string(text);
    return check_paper_value(text, error);
  }
  if (has_scheme(text, "tcp:")) return parse_network(text, text.substr(4), target, error);
  if (has_scheme(text, "pdf:")) {
    if (text.size() == 4) {
      *error = "LPT1=pdf: needs the name of the PDF to write (pdf:PATH)";
      return false;
    }
    const std::string_view path = text.substr(4);
    // The last four characters are compared without regard to case, so "pdf:out.PDF" is accepted
    // and "pdf:out" is not.
    const std::string_view ending = path.substr(path.size() < 4 ? 0 : path.size() - 4);
    if (ending.size() < 4 || !has_scheme(ending, ".pdf")) {
      *error = "LPT1=" + std::string(text) + ": the name of the PDF must end in .pdf";
      return false;
    }
    target->backend = PrinterBackend::kPdf;
    target->path = std::string(path);
    return true;
  }
  // "Under /dev" is where the path really leads, whatever its spelling.
  size_t colon = text.rfind(':');
  if (colon != std::string_view::npos && looks_like_mode(text.substr(colon + 1)) &&
      (starts_with(text, "/dev/") || is_under_dev(std::string(text.substr(0, colon)))))
    return parse_device(text.substr(0, colon), text.substr(colon + 1), target, error);
  if (starts_with(text, "/dev/") || is_under_dev(std::string(text)))
    return parse_device(text, {}, target, error);
  // Anything else stays a host path with the target's default backend.
  target->path = std::string(text);
  return true;
}

// ENOSPC means out of paper only on a printer-class device; a missing device is a hardware
// failure; any other error is a write fault.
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
  // Null while no report is ready; a handler reads it to find whose counter to print.
  std::atomic<const std::atomic<int64_t>*> count{nullptr};
  // A fixed buffer, so the handler reads the destination without allocating.
  char destination[1024] = {};
  size_t size = 0;
};
// One record for the whole process: the port whose first byte came last owns it.
SentReport g_sent_report;

// A value of LPT1 that could not be understood: never ready, nothing sent.
class InvalidBackend : public PrinterBackendPosix {
 public:
  InvalidBackend(const BackendHost* host, std::string reason)
      : PrinterBackendPosix(host), reason_(std::move(reason)) {
    // Stored as the last error so callers report why nothing prints.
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
  // `kInvalid`, and any value the switch does not return for, ends here.
  return std::make_unique<InvalidBackend>(host, "LPT1 could not be understood");
}

}  // namespace

PosixPrinter::PosixPrinter(BiosData* bios, PrinterTarget target, std::string invalid_reason)
    : target_(std::move(target)) {
  host_.bios = bios;
  // A reason given overrides the target, as `make_posix_printer` does for values it refused.
  if (!invalid_reason.empty()) {
    target_.backend = PrinterBackend::kInvalid;
    backend_ = std::make_unique<InvalidBackend>(&host_, std::move(invalid_reason));
  } else {
    backend_ = make_backend(target_, &host_);
  }
}

PosixPrinter::~PosixPrinter() {
  const std::atomic<int64_t>* mine = &sent_;
  // Clears the record only when it still points at this port's counter, leaving another port's
  // report in place.
  g_sent_report.count.compare_exchange_strong(mine, nullptr);
}

void PosixPrinter::show_before_waiting(Terminal* terminal) { host_.terminal = terminal; }

void PosixPrinter::open() { backend_->open(); }

int PosixPrinter::write_byte(uint8_t byte) {
  int result = backend_->write_byte(byte);
  // Only bytes the backend accepted are counted.
  if (result != kPrinterOk) return result;
  int64_t sent = sent_.load(std::memory_order_relaxed) + 1;
  sent_.store(sent, std::memory_order_relaxed);
  // The first counted byte publishes the report; later bytes only raise the count.
  if (sent == 1) prepare_signal_report();
  return result;
}

std::string PosixPrinter::destination() { return backend_->destination(); }

// What the line after a signal needs, ready before any signal comes: the
// destination does not change while the count grows.
void PosixPrinter::prepare_signal_report() {
  // Cleared before copying, so a signal during the copy finds no report rather than a half-written
  // destination; the pointer is set again only after the size is in place.
  g_sent_report.count.store(nullptr);
  std::string words = destination();
  // Destinations over 1024 bytes are cut.
  size_t size = std::min(words.size(), sizeof g_sent_report.destination);
  std::memcpy(g_sent_report.destination, words.data(), size);
  g_sent_report.size = size;
  g_sent_report.count.store(&sent_);
}

void PosixPrinter::write_sent_line_after_signal() {
  // Runs inside a signal handler: only atomics, memcpy, a local buffer and write are used.
  const std::atomic<int64_t>* count = g_sent_report.count.load();
  if (count == nullptr) return;
  int64_t sent = count->load(std::memory_order_relaxed);
  if (sent <= 0) return;
  char line[sizeof g_sent_report.destination + 64];
  size_t size = 0;
  auto append = [&](const char* text, size_t length) {
    // `line` holds the whole destination plus 64 bytes for the fixed words and up to 20 digits;
    // anything beyond is cut.
    length = std::min(length, sizeof line - size);
    std::memcpy(line + size, text, length);
    size += length;
  };
  char digits[24];
  size_t first = sizeof digits;
  // Digits fill from the end: 1234 puts '4' at the last slot and ends with `first` at the '1'; the
  // `first` test writes at least one digit.
  for (uint64_t n = static_cast<uint64_t>(sent); n > 0 || first == sizeof digits; n /= 10)
    digits[--first] = static_cast<char>('0' + n % 10);
  append("LPT1: ", 6);
  append(digits + first, sizeof digits - first);
  append(" bytes ", 7);
  append(g_sent_report.destination, g_sent_report.size);
  append("\n", 1);
  // Retries after EINTR, gives up on any other error or a zero-byte write.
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
  // A refused value still yields a printer, one that is never ready, plus the reason in `error`.
  if (!parse_lpt1(lpt1, &target, &why)) {
    if (error) *error = why;
    return std::make_unique<PosixPrinter>(bios, PrinterTarget{}, why);
  }
  // A later change of directory must not move the capture file.
  const bool file =
      target.backend == PrinterBackend::kCapture || target.backend == PrinterBackend::kPdf;
  target.emulation = std::string(emulation);
  // Capture and PDF paths are made absolute now, against the current directory.
  if (file && target.path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) target.path = std::string(cwd) + "/" + target.path;
  }
  // A PDF that cannot be made is known at start, as a malformed value is.
  if (target.backend == PrinterBackend::kPdf) {
    // An empty refusal means the PDF can be made at that path.
    const std::string refusal = why_no_pdf_at(target.path);
    if (!refusal.empty()) {
      why = "LPT1=" + std::string(lpt1) + ": " + refusal;
      if (error) *error = why;
      return std::make_unique<PosixPrinter>(bios, PrinterTarget{}, why);
    }
  }
  return std::make_unique<PosixPrinter>(bios, std::move(target));
}

}  // namespace platform
