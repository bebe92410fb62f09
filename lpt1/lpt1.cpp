/*
 * Turns the LPT1 value into a PrinterTarget and validates CUPS, IPP and paper: destinations.
 * parse_lpt1 tries the forms in a fixed order: empty, then cups:/ipp:/ipps:, paper:, tcp: and
 * pdf:. After those come a device path with a MODE suffix, a plain device path, and anything else
 * as a capture file. Device detection goes through real_location, which resolves links and dot
 * parts itself, even when the last part is missing. A path that leads under /dev therefore counts
 * as a device whatever its spelling. Each failure fills `error` with a message that begins with
 * "LPT1=" and the value.
 */
#include "lpt1/lpt1.h"

#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Small decimal numbers only; the callers check the range.
int to_int(std::string_view digits) {
  int value = 0;
  // Clamping at 1,000,000 keeps long digit strings from overflowing int: "99999999999999" becomes
  // 1000000, which each caller's range check rejects.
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
  // The length test needs at least one character after "/dev/tty", so /dev/tty itself is not taken
  // for a serial line.
  return (starts_with(path, "/dev/tty") && path.size() > 8) || starts_with(path, "/dev/serial/") ||
         starts_with(path, "/dev/cu.");
}

// A MODE part looks like "4800,e,7,2": it starts with a digit and holds no
// '-' or '/', so names such as /dev/serial/by-path/pci-0000:00:14.0-usb-0:2
// are not cut.
bool looks_like_mode(std::string_view tail) {
  // For a name such as /dev/serial/by-path/...:1.0-port0, the tail after the last ':' is
  // "1.0-port0", and its '-' rejects it.
  if (tail.empty() || tail[0] < '0' || tail[0] > '9') return false;
  return std::all_of(tail.begin(), tail.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ',' ||
           c == '.';
  });
}

bool is_ipv6(std::string_view text) {
  // A zone ("fe80::1%eth0") is the system's business; the address is checked.
  std::string address(text.substr(0, text.find('%')));
  // inet_pton needs a NUL-terminated string, hence the std::string copy above.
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
  return false;
}

// "HOST[:PORT]" or "[V6ADDR][:PORT]" after the scheme; `value` is the whole
// value, for the messages.
bool parse_network(std::string_view value, std::string_view rest, PrinterTarget* target,
                   std::string* error) {
  std::string_view host = rest;
  // 9100 is the port used when none is written, as in "tcp:printer".
  std::string_view port = "9100";
  bool bracketed = starts_with(rest, "[");
  if (bracketed) {
    // Bracketed form: the host is what lies between '[' and ']', and anything after ']' must be
    // ':PORT', so "[::1]x" fails.
    size_t close = rest.find(']');
    if (close == std::string_view::npos)
      return network_error(value, "missing ']' after the IPv6 address", error);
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
      // "::1:9203" splits at its last colon into "::1" and "9203", giving the hint tcp:[::1]:9203.
      // "fe80:" is no address, but "fe80::1" as a whole is, giving tcp:[fe80::1]:9100. "a:b:c" is
      // neither and keeps the generic hint.
      size_t last = rest.rfind(':');
      if (is_ipv6(rest.substr(0, last)) && all_digits(rest.substr(last + 1)))
        example =
            "tcp:[" + std::string(rest.substr(0, last)) + "]:" + std::string(rest.substr(last + 1));
      else if (is_ipv6(rest))
        example = "tcp:[" + std::string(rest) + "]:9100";
      return network_error(value, "an IPv6 address goes in brackets, e.g. " + example, error);
    }
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return network_error(value, "no host name (use tcp:HOST:PORT)", error);
  // A bracketed host is checked as IPv6 (zone allowed), an unbracketed one only for its
  // characters, so "host/queue" and "print server" fail.
  if (bracketed && !is_ipv6(host))
    return network_error(value, "\"" + std::string(host) + "\" is not an IPv6 address", error);
  if (!bracketed && !is_host_name(host))
    return network_error(value, "\"" + std::string(host) + "\" is not a host name", error);
  // all_digits comes first so to_int only ever sees digits; an empty port, as in "host:", fails
  // it.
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
  // The scheme argument must be lower case. '| 0x20' folds ASCII capitals, and ':' and '.' already
  // have that bit set, so "TCP:" and ".PDF" match.
  for (size_t i = 0; i < scheme.size(); ++i)
    if ((text[i] | 0x20) != scheme[i]) return false;
  return true;
}

bool under_dev(std::string_view real) { return real == "/dev" || starts_with(real, "/dev/"); }

// A device path (its real location under /dev) with an optional MODE part.
bool parse_device(std::string_view path, std::string_view mode, PrinterTarget* target,
                  std::string* error) {
  // The real location is used both to classify and as the path to open when the value is not
  // spelled under /dev/. A link such as /tmp/printer pointing at /dev/lp0 thus becomes a line
  // printer opened as /dev/lp0.
  std::string real = real_location(std::string(path));
  // A MODE part makes the target serial whatever the device, and its parse error quotes the path
  // and mode as written.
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
  // start runs to one past the end so a final part after the last slash is read. A ".." at the
  // root is dropped, so "/../a" is "/a".
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string normal;
  for (std::string_view part : parts) normal.append("/").append(part);
  // No parts left, as for "/" or "/a/..", gives the root.
  return normal.empty() ? "/" : normal;
}

std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  // If the current directory cannot be read, the relative path is returned unchanged.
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
  // Short forms apply only to two-character fields: "48" becomes 4800 and "19" becomes 19200,
  // while "110" stays 110. The list check then rejects rates such as 4801 or 12345.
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

bool parse_serial_mode(std::string_view mode, SerialSettings* settings, std::string* error) {
  // Splits on commas into at most four fields; a missing or empty field stays empty and leaves
  // that setting at 0.
  std::string_view fields[5];
  size_t count = 0;
  for (size_t start = 0;; ++count) {
    size_t comma = mode.find(',', start);
    // Checked before the store, at the start of the fifth field, so "4800,e,7,2,p" is refused.
    if (count == 4) {
      *error = "too many fields in \"" + std::string(mode) + "\" (BAUD,PARITY,DATA,STOP)";
      return false;
    }
    // A length of npos takes the rest of the string.
    fields[count] = mode.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  SerialSettings parsed;
  // An empty first field, as in "" or ",e,7,2", fails the digit check, so a rate is always
  // required.
  if (!parse_baud(fields[0], &parsed.baud, error)) return false;
  if (!fields[1].empty()) {
    // Parity must be one character, folded to lower case: "N" is 'n', while "ev" becomes '?' and
    // fails.
    char p = fields[1].size() == 1 ? static_cast<char>(fields[1][0] | 0x20) : '?';
    if (p != 'n' && p != 'e' && p != 'o') {
      *error = "parity \"" + std::string(fields[1]) + "\" is not n, e or o";
      return false;
    }
    parsed.parity = p;
  }
  if (!fields[2].empty()) {
    parsed.data_bits = all_digits(fields[2]) ? to_int(fields[2]) : 0;
    if (parsed.data_bits < 5 || parsed.data_bits > 8) {
      *error = "data bits \"" + std::string(fields[2]) + "\" is not 5, 6, 7 or 8";
      return false;
    }
  }
  if (!fields[3].empty()) {
    // Only "1" and "2" are accepted; "1.5" and "3" map to 0 and fail.
    parsed.stop_bits = fields[3] == "1" ? 1 : fields[3] == "2" ? 2 : 0;
    if (parsed.stop_bits == 0) {
      *error = "stop bits \"" + std::string(fields[3]) + "\" is not 1 or 2";
      return false;
    }
  }
  *settings = parsed;
  return true;
}

std::string real_location(const std::string& path) {
  // Each round tries realpath on the whole path, and when that fails the last component is
  // examined by hand. The 40 rounds bound a loop of links.
  std::string current = absolute_path(path);
  for (int links = 0; links < 40; ++links) {
    char real[PATH_MAX];
    if (realpath(current.c_str(), real) != nullptr) return real;
    // Missing, or a link to something missing: the folder's real name and
    // the last component, followed when it is a link.
    size_t slash = current.rfind('/');
    std::string folder = slash == 0 ? "/" : current.substr(0, slash);
    std::string name = current.substr(slash + 1);
    // When the folder itself cannot be resolved, or the name is empty or a dot part, only lexical
    // normalising is left.
    if (name.empty() || name == "." || name == ".." || realpath(folder.c_str(), real) == nullptr)
      return lexically_normal(current);
    std::string in_folder = std::string(real) + (std::string_view(real) == "/" ? "" : "/") + name;
    char target[PATH_MAX];
    // readlink adds no NUL and is given one byte less than the buffer. A failure means the name is
    // not a link, so the missing name is returned inside its folder's real location.
    ssize_t size = readlink(in_folder.c_str(), target, sizeof target - 1);
    if (size < 0) return in_folder;
    std::string link(target, static_cast<size_t>(size));
    // A relative link target is joined to the folder's real path and the loop resolves again; for
    // example, a dangling /dev/mylp -> lp9 becomes /dev/lp9.
    current = link[0] == '/' ? link : std::string(real) + "/" + link;
  }
  return lexically_normal(current);
}

bool is_under_dev(const std::string& path) { return under_dev(real_location(path)); }

bool parse_lpt1(const char* value, PrinterTarget* target, std::string* error) {
  *target = PrinterTarget{};
  std::string_view text = value ? value : "";
  if (text.empty()) {
    target->path = "LPT1.PRN";
    return true;
  }
  if (is_cups_value(text)) {
    CupsTarget cups;
    target->backend = PrinterBackend::kCups;
    target->path = std::string(text);
    // The CupsTarget is parsed only to validate the value, which itself is kept in path;
    // CUPS_SERVER is not consulted here.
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
    // The last four characters are compared with ".pdf" without regard to case. "pdf:pdf" has only
    // three and fails, while "pdf:A.PDF" passes.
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
  // Anything else is a capture file, kept as written, relative paths included.
  target->path = std::string(text);
  return true;
}

// --- CUPS queues and IPP printers ------------------------------------------------

namespace {


std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "host", "host:port", "[v6]", "[v6]:port"; false when malformed.
bool split_host_port(std::string_view text, std::string* host, int* port) {
  // On success *host is set, but *port only when a port is written, so the caller's default
  // survives a bare "host".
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
  // rest holds ':' plus the digits, so a size over 6 means more than five digits; that bound keeps
  // stoi within int range.
  if (rest[0] != ':' || !all_digits(rest.substr(1)) || rest.size() > 6) return false;
  *port = std::stoi(std::string(rest.substr(1)));
  return *port >= 1 && *port <= 65535;
}

// CUPS_SERVER: a socket path, or a host with an optional port; libcups
// also allows a "/version=..." suffix after a host, which is dropped.
void parse_cups_server(const char* value, CupsTarget* target) {
  std::string_view text = value ? value : "";
  if (text.empty()) return;
  // A value starting with '/' is a socket path and is kept whole.
  if (text[0] == '/') {
    target->server = std::string(text);
    return;
  }
  // Cutting at the first '/' drops a "/version=..." suffix: "print.lan/version=1.1" gives host
  // print.lan.
  text = text.substr(0, text.find('/'));
  std::string host;
  int port = 0;
  // A malformed value is ignored, leaving the server empty and the port 0.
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
  // 631 is set before the split so an authority without a port keeps it.
  target->port = 631;
  const bool printable = std::all_of(path.begin(), path.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && c != '#';
  });
  if (!split_host_port(authority, &target->server, &target->port) || path.size() < 2 ||
      !printable) {
    *error = "LPT1=" + std::string(value) + ": expected " + scheme +
             "://HOST[:PORT]/PATH (a printer's /ipp/print, a CUPS queue's /printers/QUEUE)";
    return false;
  }
  target->uri = std::string(value);
  for (std::string_view prefix : {"/printers/", "/classes/"}) {
    if (path.substr(0, prefix.size()) != prefix) continue;
    if (!valid_queue_name(path.substr(prefix.size()))) {
      *error = "LPT1=" + std::string(value) + ": expected " + scheme +
               "://HOST[:PORT]" + std::string(prefix) + "QUEUE";
      return false;
    }
    target->queue = std::string(path.substr(prefix.size()));
  }
  return true;
}

}  // namespace

bool is_cups_value(std::string_view value) {
  std::string head = lower(value.substr(0, 8));
  return head.rfind("cups:", 0) == 0 || head.rfind("ipp://", 0) == 0 ||
         head.rfind("ipps://", 0) == 0;
}

bool parse_cups_target(std::string_view value, const char* cups_server, CupsTarget* target,
                       std::string* error) {
  *target = CupsTarget{};
  // Anything not starting with cups: is taken as an IPP URI.
  if (lower(value.substr(0, 5)) != "cups:") return parse_ipp_uri(value, target, error);
  std::string_view queue = value.substr(5);
  // An empty queue is allowed and means the default destination.
  if (!queue.empty() && !valid_queue_name(queue)) {
    *error = "LPT1=" + std::string(value) + ": \"" + std::string(queue) +
             "\" is not a CUPS queue name (use cups:QUEUE, or cups: for the default printer)";
    return false;
  }
  target->queue = std::string(queue);
  parse_cups_server(cups_server, target);
  return true;
}

// --- paper: ------------------------------------------------------------------------

namespace {

// Assumes is_paper_value held; the six characters of "paper:" are skipped.
std::string_view paper_destination(std::string_view value) { return value.substr(6); }

}  // namespace

bool is_paper_value(std::string_view value) {
  return value.size() >= 6 && strncasecmp(value.data(), "paper:", 6) == 0;
}

bool check_paper_value(std::string_view value, std::string* error) {
  std::string_view destination = paper_destination(value);
  if (!is_cups_value(destination)) {
    *error = "LPT1=" + std::string(value) +
             ": expected paper:DEST, DEST one of cups:QUEUE, cups:, ipp://HOST[:PORT]/PATH, "
             "ipps://HOST[:PORT]/PATH";
    return false;
  }
  CupsTarget target;
  std::string why;
  if (parse_cups_target(destination, nullptr, &target, &why)) return true;
  // The destination's message, naming the whole value as it was written.
  *error = "LPT1=" + std::string(value.substr(0, 6)) + why.substr(why.find('=') + 1);
  return false;
}

}  // namespace platform
