/*
 * Connects to a CUPS server or IPP printer through libcups with a bounded wait. For encrypted
 * targets it checks the printer's certificate against the one kept from its first use. ask_printer
 * then sends Get-Printer-Attributes over that connection and copies the answer into a
 * PrinterAttributes. The choice functions pick the raw or sheet format, the raster resolution and
 * the paper from those fields without any I/O. The IppConnection owns the libcups connection and
 * closes it when destroyed.
 */
#include "lpt1/ipp_printer.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lpt1/ipp_http.h"
#include "lpt1/cups.h"

namespace platform {

// Closes the libcups connection, if any, before freeing its holder.
IppConnection::~IppConnection() {
  if (http) {
    if (http->http) httpClose(http->http);
    delete http;
  }
}

namespace {

// libcups waits on its own for as long as a callback says so; none at all
// would wait for ever on a server that is stopped.
int give_up(http_t*, void*) { return 0; }

// "::1" with port 631 gives "[::1]:631", and "localhost" gives "localhost:631"; a socket path or
// an empty host is returned unchanged.
std::string host_and_port(const std::string& host, int port) {
  if (host.empty() || host[0] == '/') return host;
  bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// libcups keeps only its own summary of a failed connect ("Host is down"
// for a closed port); one plain attempt finds the system's reason.
std::string connect_reason(const std::string& host, int port, int wait_s) {
  int fd = -1;
  int err = 0;
  if (!host.empty() && host[0] == '/') {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, host.c_str(), sizeof address.sun_path - 1);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket that cannot even be made leaves err at 0, so libcups' own message is used.
    err = fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0
                                                                                            : errno;
  } else {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    // A name that cannot be resolved is reported in getaddrinfo's own words.
    if (int gai = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); gai != 0)
      return gai_strerror(gai);
    for (addrinfo* a = found; a; a = a->ai_next) {
      // Each address is tried nonblocking, so that poll can bound the wait by wait_s.
      fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) continue;
      err = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
      if (err == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // A poll that times out (0) or fails counts as ETIMEDOUT; otherwise SO_ERROR gives the
        // connect's outcome.
        if (poll(&p, 1, wait_s * 1000) <= 0) {
          err = ETIMEDOUT;
        } else {
          socklen_t size = sizeof err;
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size);
        }
      }
      // The first address that connects stops the loop, and its socket is closed below.
      if (err == 0) break;
      ::close(fd);
      fd = -1;
    }
    freeaddrinfo(found);
  }
  if (fd >= 0) ::close(fd);
  // err 0 means this attempt got through, so libcups' reason is the only one left.
  return err ? std::strerror(err) : cupsLastErrorString();
}

// Where the printers' certificates seen so far are kept: the user's own
// libcups folder, never the machine's /etc/cups (even for root).
std::string credentials_folder() {
  // Without HOME (or with it empty), the folder is /tmp/.cups/ssl. Both mkdir results are ignored,
  // since an existing folder is fine.
  const char* home = std::getenv("HOME");
  std::string folder = std::string(home && *home ? home : "/tmp") + "/.cups";
  mkdir(folder.c_str(), 0700);
  folder += "/ssl";
  mkdir(folder.c_str(), 0700);
  return folder;
}

// Compares only the first credential of each array, byte for byte; an empty array never matches.
bool same_credentials(cups_array_t* a, cups_array_t* b) {
  auto* x = static_cast<http_credential_t*>(cupsArrayFirst(a));
  auto* y = static_cast<http_credential_t*>(cupsArrayFirst(b));
  return x && y && x->datalen == y->datalen && std::memcmp(x->data, y->data, x->datalen) == 0;
}

// Trust on first use, as CUPS clients do: the first certificate a printer
// shows is kept, and a later one must be the same.
bool trusted(http_t* http, const std::string& host, std::string* error) {
  // A first sighting saves the certificate. A failure to save it leaves text in `error` but still
  // returns true. The expiry is checked only once the shown certificate matches the kept one.
  cups_array_t* shown = nullptr;
  if (httpCopyCredentials(http, &shown) != 0 || !shown) {
    *error = "the printer at " + host + " showed no certificate";
    return false;
  }
  const std::string folder = credentials_folder();
  cups_array_t* kept = nullptr;
  bool ok = true;
  if (httpLoadCredentials(folder.c_str(), &kept, host.c_str()) != 0 || !kept) {
    if (httpSaveCredentials(folder.c_str(), shown, host.c_str()) != 0)
      *error = "cannot keep the certificate of " + host + " in " + folder;
  } else if (!same_credentials(shown, kept)) {
    *error = "the certificate of " + host + " is not the one it showed before (kept in " + folder +
             "); not printing there";
    ok = false;
  } else if (httpCredentialsGetExpiration(shown) < time(nullptr)) {
    *error = "the certificate of " + host + " has expired";
    ok = false;
  }
  httpFreeCredentials(kept);
  httpFreeCredentials(shown);
  return ok;
}

// Matches the attribute of any value tag; a missing attribute gives an empty list, and values
// without a string are skipped.
std::vector<std::string> strings_of(ipp_t* response, const char* name) {
  std::vector<std::string> out;
  ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO);
  for (int i = 0; attr && i < ippGetCount(attr); ++i)
    if (const char* text = ippGetString(attr, i, nullptr)) out.emplace_back(text);
  return out;
}

// The first value, or empty when there is none.
std::string string_of(ipp_t* response, const char* name) {
  std::vector<std::string> all = strings_of(response, name);
  return all.empty() ? std::string() : all[0];
}

// Whole strings are compared regardless of case; checking the length first keeps a prefix from
// matching.
bool listed(const std::vector<std::string>& formats, std::string_view format) {
  return std::any_of(formats.begin(), formats.end(), [&](const std::string& f) {
    return f.size() == format.size() && strncasecmp(f.data(), format.data(), f.size()) == 0;
  });
}

}  // namespace

// An empty server or a port of 0 falls back to libcups' defaults. A plain target with no URI
// (cups:) uses the user's CUPS encryption setting, and other plain targets encrypt only when
// asked.
std::unique_ptr<IppConnection> ipp_connect(const CupsTarget& target, int wait_s,
                                           std::string* error) {
  std::string host = target.server.empty() ? cupsServer() : target.server;
  int port = target.port ? target.port : ippPort();
  // cups: follows the user's CUPS settings (CUPS_ENCRYPTION, client.conf).
  http_encryption_t encryption =
      target.encrypted ? HTTP_ENCRYPTION_ALWAYS
                       : (target.uri.empty() ? cupsEncryption() : HTTP_ENCRYPTION_IF_REQUESTED);
  // Blocking connect with a limit of wait_s × 1000 ms.
  http_t* http =
      httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, encryption, 1, wait_s * 1000, nullptr);
  const std::string where = host_and_port(host, port);
  if (!http) {
    *error = "cannot reach " + where + ": " + connect_reason(host, port, wait_s);
    return nullptr;
  }
  // The certificate is checked before anything is sent.
  if (target.encrypted && !trusted(http, host, error)) {
    httpClose(http);
    return nullptr;
  }
  // give_up returns 0, so libcups stops after wait_s seconds without progress instead of waiting
  // again.
  httpSetTimeout(http, wait_s, give_up, nullptr);
  auto connection = std::make_unique<IppConnection>();
  // From here the connection owns the http_t, and its destructor closes it.
  connection->http = new IppConnection::Http{http};
  return connection;
}

PrinterAttributes ask_printer(IppConnection& connection, const std::string& uri,
                              const std::string& resource) {
  // Only these attributes are asked for; fields of PrinterAttributes outside the list keep their
  // defaults.
  static const char* const kWanted[] = {
      "printer-state",         "printer-state-reasons",    "printer-is-accepting-jobs",
      "device-uri",            "printer-state-message",    "printer-make-and-model",
      "document-format-supported", "media-supported",      "media-default",
      "pwg-raster-document-resolution-supported", "print-scaling-supported", "sides-supported"};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  // cupsDoRequest frees the request, so it is not deleted here.
  ipp_t* response = cupsDoRequest(http_of(connection), request, resource.c_str());
  PrinterAttributes printer;
  // A null response means no answer at all; exists stays false.
  printer.reachable = response != nullptr;
  if (!response) {
    printer.error = std::string("no answer: ") + cupsLastErrorString();
    return printer;
  }
  // Statuses up to successful-ok-events-complete are the successful ones. An error such as
  // not-found still lets the attributes below be read.
  printer.exists = cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
  if (!printer.exists) printer.error = cupsLastErrorString();
  // Without the attribute, the defaults (state 3, accepting) stay.
  if (ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
    printer.printer_state = ippGetInteger(state, 0);
  if (ipp_attribute_t* accepting =
          ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    printer.accepting = ippGetBoolean(accepting, 0) != 0;
  // Dropping "none" makes an empty list mean no reasons.
  for (std::string& reason : strings_of(response, "printer-state-reasons"))
    if (reason != "none") printer.reasons.push_back(std::move(reason));
  printer.device_uri = string_of(response, "device-uri");
  printer.message = string_of(response, "printer-state-message");
  printer.make_and_model = string_of(response, "printer-make-and-model");
  printer.formats = strings_of(response, "document-format-supported");
  printer.media = strings_of(response, "media-supported");
  printer.media_default = string_of(response, "media-default");
  printer.scaling = strings_of(response, "print-scaling-supported");
  printer.sides = strings_of(response, "sides-supported");
  if (ipp_attribute_t* dpi = ippFindAttribute(
          response, "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION))
    for (int i = 0; i < ippGetCount(dpi); ++i) {
      int y = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      int x = ippGetResolution(dpi, i, &y, &units);
      // Dots per cm become dpi, rounded: 118 gives (29972 + 50) / 100 = 300.
      printer.raster_resolutions.push_back(units == IPP_RES_PER_CM ? (x * 254 + 50) / 100 : x);
    }
  // Every value has been copied into strings, so the response can go.
  ippDelete(response);
  return printer;
}

std::string_view language_format(std::string_view emulation) {
  // Only "deskjet" has a language type; any other emulation gives empty.
  return emulation == "deskjet" ? "application/vnd.hp-PCL" : "";
}

std::optional<std::string> choose_raw_format(const std::vector<std::string>& formats,
                                             std::string_view emulation) {
  // Vnd.cups-raw is tried first, then the emulation's own type; octet-stream is never considered.
  if (listed(formats, kRawFormat)) return std::string(kRawFormat);
  std::string_view own = language_format(emulation);
  if (!own.empty() && listed(formats, own)) return std::string(own);
  return std::nullopt;
}

std::optional<std::string> choose_sheet_format(const std::vector<std::string>& formats) {
  if (listed(formats, kPdfFormat)) return std::string(kPdfFormat);
  if (listed(formats, kPwgRasterFormat)) return std::string(kPwgRasterFormat);
  return std::nullopt;
}

int choose_raster_dpi(const std::vector<int>& resolutions) {
  // The first entry is the starting guess, and later entries replace it only when nearer to 300,
  // or equally near and larger.
  int best = resolutions.empty() ? 300 : resolutions[0];
  for (int dpi : resolutions)
    if (std::abs(dpi - 300) < std::abs(best - 300) ||
        (std::abs(dpi - 300) == std::abs(best - 300) && dpi > best))
      best = dpi;
  return best;
}

bool pwg_media_size(std::string_view name, double* width_pt, double* height_pt) {
  // The size is the last part: "210x297mm", "8.5x11in".
  size_t underscore = name.rfind('_');
  // With no underscore the whole name is the size part.
  std::string size(name.substr(underscore == std::string_view::npos ? 0 : underscore + 1));
  double per_unit = 0;
  // A millimetre is 72 / 25.4 points and an inch 72; any other unit leaves per_unit at 0 and
  // fails.
  if (size.size() > 2 && size.substr(size.size() - 2) == "mm") per_unit = 72.0 / 25.4;
  if (size.size() > 2 && size.substr(size.size() - 2) == "in") per_unit = 72.0;
  size_t x = size.find('x');
  if (per_unit == 0 || x == std::string::npos) return false;
  char* end = nullptr;
  double w = std::strtod(size.c_str(), &end);
  // The width must end exactly at the `x`, and the height exactly at the unit.
  if (end != size.c_str() + x) return false;
  double h = std::strtod(size.c_str() + x + 1, &end);
  // Zero or negative sizes fail: "0x5mm" is refused.
  if (end != size.c_str() + size.size() - 2 || w <= 0 || h <= 0) return false;
  *width_pt = w * per_unit;
  *height_pt = h * per_unit;
  return true;
}

MediaChoice choose_media(std::string_view system_name, const std::vector<std::string>& supported,
                         std::string_view media_default) {
  // Comparing three bytes includes the terminator, so only "a4", in any case, matches exactly;
  // every other name gives letter.
  const bool a4 = strncasecmp(std::string(system_name).c_str(), "a4", 3) == 0;
  MediaChoice choice;
  choice.name = a4 ? "iso_a4_210x297mm" : "na_letter_8.5x11in";
  // A printer that lists neither keeps the system paper, is_system_paper staying true.
  if (supported.empty() && media_default.empty()) {
    pwg_media_size(choice.name, &choice.width_pt, &choice.height_pt);
    return choice;
  }
  // An unlisted system paper gives way to media_default, which may be empty.
  if (!listed(supported, choice.name)) {
    choice.name = std::string(media_default);
    choice.is_system_paper = false;
  }
  // A name without a size, empty included, keeps the name but takes letter's 612 × 792 points.
  if (!pwg_media_size(choice.name, &choice.width_pt, &choice.height_pt)) {
    choice.width_pt = 612;
    choice.height_pt = 792;
  }
  return choice;
}

std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  // {"a", "b"} gives "a, b"; an empty list gives an empty string.
  for (const std::string& word : words) out += (out.empty() ? "" : ", ") + word;
  return out;
}

}  // namespace platform
