/*
 * Turns an LPT1 value into a PrinterTarget and drives it as a PosixPrinter: a capture file or
 * FIFO, a line printer under /dev, a serial device with optional MODE-style settings, any other
 * character device, or a raw TCP connection. The port opens lazily, on the first status query or
 * byte, and after each open after_open sorts the device into printer class, USB and tty and
 * applies the line settings. Bytes go out one write per byte on a non-blocking descriptor, waiting
 * with poll only when the device pushes back, bounded by the BIOS printer time-out. Failures
 * record words in last_error_, map errno to a printer result and close the descriptor, so the next
 * call opens afresh.
 */
#include "platform/printer_posix.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <linux/lp.h>
#endif

namespace platform {
namespace {

// True for an empty prefix; a text shorter than the prefix compares only itself and so fails.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Empty text does not count as digits, so an empty port or baud field is refused by its caller.
bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Small decimal numbers only; the callers check the range.
int to_int(std::string_view digits) {
  int value = 0;
  // Clamps at 1,000,000 so a long digit string cannot overflow: "99999999" gives 1000000, which
  // every caller's range check refuses.
  for (char c : digits) value = std::min(value * 10 + (c - '0'), 1'000'000);
  return value;
}

// "/dev/lp0", "/dev/usb/lp12"
bool is_line_printer_path(std::string_view path) {
  // The rest after the prefix must be non-empty digits: "/dev/lp0" and "/dev/usb/lp12" match,
  // "/dev/lp" and "/dev/lpx" do not.
  for (std::string_view prefix : {"/dev/lp", "/dev/usb/lp"})
    if (starts_with(path, prefix) && all_digits(path.substr(prefix.size()))) return true;
  return false;
}

bool is_serial_path(std::string_view path) {
  // The length test leaves out "/dev/tty" itself, exactly eight characters; "/dev/ttyS0" passes.
  return (starts_with(path, "/dev/tty") && path.size() > 8) || starts_with(path, "/dev/serial/") ||
         starts_with(path, "/dev/cu.");
}

// A MODE part looks like "4800,e,7,2": it starts with a digit and holds no
// '-' or '/', so names such as /dev/serial/by-path/pci-0000:00:14.0-usb-0:2
// are not cut.
bool looks_like_mode(std::string_view tail) {
  // The first character must be a digit and the rest digits, ASCII letters, commas or dots, so
  // "9600,n,8,1" passes.
  if (tail.empty() || tail[0] < '0' || tail[0] > '9') return false;
  return std::all_of(tail.begin(), tail.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ',' ||
           c == '.';
  });
}

bool parse_network(std::string_view rest, PrinterTarget* target, std::string* error) {
  std::string_view host = rest;
  std::string_view port = "9100";
  // Bracketed form: "[::1]:9100" gives host "::1" and port "9100"; "[::1]" alone keeps 9100;
  // anything but ':' after ']' is refused.
  if (starts_with(rest, "[")) {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      *error = "LPT1=tcp:" + std::string(rest) + ": missing ']' after the IPv6 address";
      return false;
    }
    host = rest.substr(1, close - 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') {
        *error = "LPT1=tcp:" + std::string(rest) + ": expected ':PORT' after ']'";
        return false;
      }
      port = after.substr(1);
    }
  } else if (size_t colon = rest.find(':'); colon != std::string_view::npos &&
                                            rest.find(':', colon + 1) == std::string_view::npos) {
    // Only a single colon splits host from port: "printer:515" gives port 515, while an
    // unbracketed IPv6 address such as "fe80::1" has two colons and stays whole as the host, with
    // port 9100.
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) {
    *error = "LPT1=tcp:" + std::string(rest) + ": no host name (use tcp:HOST:PORT)";
    return false;
  }
  // The five-digit limit comes before to_int; "0" and "65536" fail the range, "abc" fails the
  // digit test.
  if (!all_digits(port) || port.size() > 5 || to_int(port) < 1 || to_int(port) > 65535) {
    *error = "LPT1=tcp:" + std::string(rest) + ": the port must be a number from 1 to 65535";
    return false;
  }
  // The target is filled only on success, so a refused value leaves it as parse_lpt1 reset it.
  target->backend = PrinterBackend::kNetwork;
  target->host = std::string(host);
  target->port = std::string(port);
  return true;
}

bool parse_device(std::string_view value, PrinterTarget* target, std::string* error) {
  std::string_view path = value;
  // The last colon decides: "/dev/ttyUSB0:9600,e,7,1" splits into the path "/dev/ttyUSB0" and the
  // mode "9600,e,7,1".
  size_t colon = value.rfind(':');
  if (colon != std::string_view::npos && looks_like_mode(value.substr(colon + 1))) {
    path = value.substr(0, colon);
    target->serial_text = std::string(value.substr(colon + 1));
    std::string why;
    if (!parse_serial_mode(target->serial_text, &target->serial, &why)) {
      *error = "LPT1=" + std::string(value) + ": " + why;
      return false;
    }
    // A mode makes the port serial whatever the path, even a /dev/lp path.
    target->backend = PrinterBackend::kSerial;
  } else if (is_line_printer_path(path)) {
    target->backend = PrinterBackend::kLinePrinter;
  } else if (is_serial_path(path)) {
    target->backend = PrinterBackend::kSerial;
  } else {
    // Anything else under /dev is treated as a plain character device.
    target->backend = PrinterBackend::kDevice;
  }
  target->path = std::string(path);
  return true;
}

// The rate of a MODE command, also in MODE's two-digit short forms.
bool parse_baud(std::string_view field, int* baud, std::string* error) {
  // kShort holds MODE's two-digit forms; "96" becomes 9600 and "19" becomes 19200.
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
  // Only a field of exactly two digits is looked up, so "110" stays 110 while "11" becomes 110; a
  // two-digit value not in the table, such as "50", stays 50 and is refused below.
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
  std::string_view fields[5];
  size_t count = 0;
  // Splits on commas into at most four fields; the count is checked before each store, so a fifth
  // field is refused before it is kept.
  for (size_t start = 0;; ++count) {
    size_t comma = mode.find(',', start);
    if (count == 4) {
      *error = "too many fields in \"" + std::string(mode) + "\" (BAUD,PARITY,DATA,STOP)";
      return false;
    }
    // With no comma left, substr with npos takes the rest of the text; fields never reached stay
    // empty and mean "keep the line's setting".
    fields[count] = mode.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Works on a copy and writes *settings only at the end, so a refused mode leaves the caller's
  // settings untouched.
  SerialSettings parsed;
  // An empty baud field fails here: the rate is the one field that must be given.
  if (!parse_baud(fields[0], &parsed.baud, error)) return false;
  if (!fields[1].empty()) {
    // OR with 0x20 lower-cases an ASCII letter, so "E" and "e" both give 'e'; a field longer than
    // one character becomes '?' and is refused.
    char p = fields[1].size() == 1 ? static_cast<char>(fields[1][0] | 0x20) : '?';
    if (p != 'n' && p != 'e' && p != 'o') {
      *error = "parity \"" + std::string(fields[1]) + "\" is not n, e or o";
      return false;
    }
    parsed.parity = p;
  }
  if (!fields[2].empty()) {
    // Non-digits become 0, which the range test refuses along with "4" or "9".
    parsed.data_bits = all_digits(fields[2]) ? to_int(fields[2]) : 0;
    if (parsed.data_bits < 5 || parsed.data_bits > 8) {
      *error = "data bits \"" + std::string(fields[2]) + "\" is not 5, 6, 7 or 8";
      return false;
    }
  }
  if (!fields[3].empty()) {
    // Only the exact texts "1" and "2" are taken; "01" is refused.
    parsed.stop_bits = fields[3] == "1" ? 1 : fields[3] == "2" ? 2 : 0;
    if (parsed.stop_bits == 0) {
      *error = "stop bits \"" + std::string(fields[3]) + "\" is not 1 or 2";
      return false;
    }
  }
  *settings = parsed;
  return true;
}

bool parse_lpt1(const char* value, PrinterTarget* target, std::string* error) {
  *target = PrinterTarget{};
  std::string_view text = value ? value : "";
  // Null or empty LPT1 prints to LPT1.PRN in the current directory, with the backend a default
  // PrinterTarget has.
  if (text.empty()) {
    target->path = "LPT1.PRN";
    return true;
  }
  // The prefixes are case-sensitive: "TCP:host" is taken as a file name.
  if (starts_with(text, "tcp:")) return parse_network(text.substr(4), target, error);
  if (starts_with(text, "/dev/")) return parse_device(text, target, error);
  // Any other value is a file path kept as given; make_posix_printer later makes a relative
  // capture path absolute.
  target->path = std::string(text);
  return true;
}

uint8_t bios_status_from_lp(int lp_status, bool usb) {
  // Two layouts: for USB, bits 3 to 5 are kept, bit 3 flipped and bit 7 set; otherwise bits 3 to 7
  // are kept with bits 3 and 6 flipped, and bits 0 to 2 are dropped in both. Example with 0x90:
  // non-USB gives (0x90 & 0xF8) ^ 0x48 = 0xD8; USB gives ((0x90 & 0x38) ^ 0x08) | 0x80 = 0x98.
  if (usb) return static_cast<uint8_t>(((lp_status & 0x38) ^ 0x08) | 0x80);
  return static_cast<uint8_t>((lp_status & 0xF8) ^ 0x48);
}

// ENOSPC counts as out of paper only on a printer-class device; on a file (a full disk) it is a
// write fault. ENODEV, ENXIO and ENOENT mean the device is not there and become hardware failures.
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

int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Monotonic, so a change of the wall clock cannot stretch or cut a write time-out; 3 s and
  // 250,000,000 ns give 3250 ms.
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

void sleep_ms(int ms) {
  // tv_nsec must stay below one second, so ms must be under 1000; the only caller passes at most
  // 10. A signal may end the pause early, which only shortens one wait step.
  timespec pause{0, static_cast<long>(ms) * 1'000'000L};
  nanosleep(&pause, nullptr);
}

bool set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  // Keeps the other status flags; false when either fcntl call fails.
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

speed_t speed_of(int baud) {
  switch (baud) {
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    // parse_baud admits 115200 as the one listed rate not named above, so the default serves it.
    default:
      return B115200;
  }
}

// Applies the fields that were given; the others keep the line's setting.
bool apply_serial(int fd, const SerialSettings& s) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  // A zero baud keeps the line's rate; likewise a parity other than n, e or o, zero data bits and
  // stop bits other than 1 or 2 leave those settings as they are.
  if (s.baud) {
    cfsetospeed(&tio, speed_of(s.baud));
    cfsetispeed(&tio, speed_of(s.baud));
  }
  if (s.parity == 'n') tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
  if (s.parity == 'e') tio.c_cflag = (tio.c_cflag | PARENB) & ~static_cast<tcflag_t>(PARODD);
  if (s.parity == 'o') tio.c_cflag |= PARENB | PARODD;
  if (s.data_bits) {
    // parse_serial_mode admits only 5 to 8, so data_bits - 5 indexes 0 to 3; 7 bits select CS7.
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag = (tio.c_cflag & ~static_cast<tcflag_t>(CSIZE)) |
                  kSizes[static_cast<size_t>(s.data_bits - 5)];
  }
  if (s.stop_bits == 1) tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
  if (s.stop_bits == 2) tio.c_cflag |= CSTOPB;
  // TCSANOW makes the change at once, even with output still queued.
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Raw output: the system adds nothing (no CR before LF, no tab expansion).
void apply_raw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return;
  // Only OPOST is cleared; other settings stay, and a failing tcsetattr is ignored.
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

PosixPrinter::PosixPrinter(BiosData* bios, PrinterTarget target, std::string invalid_reason)
    : bios_(bios), target_(std::move(target)), invalid_reason_(std::move(invalid_reason)) {
  // A non-empty reason makes the port invalid whatever the target held, so every open fails with
  // that reason.
  if (!invalid_reason_.empty()) target_.backend = PrinterBackend::kInvalid;
}

PosixPrinter::~PosixPrinter() { close_fd(); }

// Resets fd_ to -1, so a second call does nothing.
void PosixPrinter::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The first BIOS printer time-out entry in seconds, 20 without BIOS data. Zero makes write_byte
// time out at its first wait, while a connect still waits at least one second.
int PosixPrinter::wait_seconds() const { return bios_ ? bios_->printer_timeout[0] : 20; }

// Only tries; a failure shows at the next status query or byte, which try again.
void PosixPrinter::open() { ensure_open(); }

bool PosixPrinter::ensure_open() {
  // An open descriptor is reused as it is; status and write_byte are what notice a dead one.
  if (fd_ >= 0) return true;
  if (target_.backend == PrinterBackend::kInvalid) {
    open_errno_ = EINVAL;
    last_error_ = invalid_reason_;
    return false;
  }
  // On failure open_path and open_network have already set open_errno_ and last_error_.
  fd_ = target_.backend == PrinterBackend::kNetwork ? open_network() : open_path();
  if (fd_ < 0) return false;
  open_errno_ = 0;
  last_error_.clear();
  // Runs on every fresh open, so device kind and line settings are set again after each reopen or
  // reconnect.
  after_open();
  return true;
}

int PosixPrinter::open_path() {
  // O_NONBLOCK keeps a busy device from blocking write, which waits with poll instead; O_APPEND
  // makes a capture file grow across runs rather than start over.
  int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_APPEND;
  // A device that is missing stays missing: nothing is ever created in /dev.
  if (!starts_with(target_.path, "/dev/")) flags |= O_CREAT;
  int fd = ::open(target_.path.c_str(), flags, 0666);
  if (fd < 0) {
    open_errno_ = errno;
    last_error_ = std::strerror(open_errno_);
  }
  return fd;
}

int PosixPrinter::open_network() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(target_.host.c_str(), target_.port.c_str(), &hints, &found); rc != 0) {
    open_errno_ = EHOSTUNREACH;
    last_error_ = gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  // When no address connects, the error kept is the last one tried; ECONNREFUSED remains only if
  // socket() failed for every address.
  open_errno_ = ECONNREFUSED;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A non-blocking connect lets poll bound the wait by the printer time-out.
    set_nonblocking(fd);
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      // The screen is brought up to date before the connect may wait for seconds.
      if (terminal_ != nullptr) terminal_->flush();
      pollfd p{fd, POLLOUT, 0};
      int error = ETIMEDOUT;
      socklen_t size = sizeof error;
      // A poll time-out leaves error at ETIMEDOUT; on readiness SO_ERROR gives the connect's own
      // result, 0 on success. The wait is at least one second even with a zero time-out.
      if (poll(&p, 1, std::max(1, wait_seconds()) * 1000) == 1)
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      rc = error == 0 ? 0 : -1;
      errno = error;
    }
    if (rc != 0) {
      // Keeps this address's failure and goes on to the next address.
      open_errno_ = errno;
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    last_error_ = std::strerror(open_errno_);
    return -1;
  }
  // Each byte leaves when it is written, so pacing reaches the printer.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void PosixPrinter::after_open() {
  struct stat st {};
  // Both flags are cleared first, so they describe only the file of the current open.
  usb_ = false;
  printer_class_ = false;
  if (fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode)) {
    // Major 6 is the parallel lp driver, 180 the USB printer class.
    printer_class_ = major(st.st_rdev) == 6 || major(st.st_rdev) == 180 ||
                     target_.backend == PrinterBackend::kLinePrinter;
    usb_ = major(st.st_rdev) == 180 || starts_with(target_.path, "/dev/usb/");
  }
  if (isatty(fd_)) {
    // A failed line setting is recorded, yet the port stays open and takes bytes.
    if (target_.backend == PrinterBackend::kSerial && !apply_serial(fd_, target_.serial))
      last_error_ = std::string("cannot set the serial line: ") + std::strerror(errno);
    // set_raw may come before the first open, so raw mode is applied again on each open.
    if (raw_) apply_raw(fd_);
  }
}

void PosixPrinter::set_raw() {
  // Remembered for later opens; applied now only when a tty is already open.
  raw_ = true;
  if (fd_ >= 0 && isatty(fd_)) apply_raw(fd_);
}

bool PosixPrinter::network_peer_gone() {
  // Whatever a print server sends back is read and dropped, so its
  // messages can never fill the socket; end of stream means it hung up.
  char drop[256];
  // At most 64 reads of 256 bytes, 16 KiB, per call; if data still remains the peer counts as
  // alive and the rest waits for the next call.
  for (int rounds = 0; rounds < 64; ++rounds) {
    ssize_t n = recv(fd_, drop, sizeof drop, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    // End of stream (n == 0) or any other error means the connection is over.
    return true;
  }
  return false;
}

bool PosixPrinter::lp_status(uint8_t* bios_status) {
#if defined(__linux__)
  int value = 0;
  // Where the ioctl fails, or off Linux, status falls back to the modem lines and poll.
  if (ioctl(fd_, LPGETSTATUS, &value) == 0) {
    *bios_status = bios_status_from_lp(value, usb_);
    return true;
  }
#else
  (void)bios_status;
#endif
  return false;
}

bool PosixPrinter::serial_lines_say_off() {
  // CLOCAL is the line's own "ignore the modem lines" (3-wire cables);
  // without it, a printer that raises neither DSR nor CTS is off.
  termios tio{};
  int lines = 0;
  // When the settings cannot be read, the line is not called off.
  if (tcgetattr(fd_, &tio) != 0 || (tio.c_cflag & CLOCAL)) return false;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) return false;
  // Off only when DSR and CTS are both low; either one raised counts as on.
  return (lines & (TIOCM_DSR | TIOCM_CTS)) == 0;
}

uint8_t PosixPrinter::status() {
  // A hung-up network peer is closed first, so ensure_open below reconnects and the status is that
  // of a fresh connection.
  if (fd_ >= 0 && target_.backend == PrinterBackend::kNetwork && network_peer_gone()) close_fd();
  if (!ensure_open()) return kStatusOffline;
  uint8_t from_device = 0;
  // The device's own status is returned as it is, without the poll test.
  if (!isatty(fd_) && lp_status(&from_device)) return from_device;
  if (isatty(fd_) && serial_lines_say_off()) return kStatusOffline;
  pollfd p{fd_, POLLOUT, 0};
  // A failing poll counts as ready; the next write then meets the real state.
  if (poll(&p, 1, 0) < 0) return kStatusReady;
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
    // The reader went away: look again, as a fresh open would.
    close_fd();
    // For a FIFO whose reader left, a fresh write-only non-blocking open fails with ENXIO until a
    // reader returns, so the port reads offline.
    return ensure_open() ? kStatusReady : kStatusOffline;
  }
  // Open but not writable within a zero wait means the device is behind: busy rather than offline.
  return (p.revents & POLLOUT) ? kStatusReady : kStatusBusy;
}

int PosixPrinter::fail(int err, const char* what) {
  // `what` replaces the errno words; the result uses printer_class_ from the last open.
  last_error_ = what ? what : std::strerror(err);
  int result = printer_result_from_errno(err, printer_class_);
  close_fd();
  return result;
}

int PosixPrinter::write_byte(uint8_t byte) {
  // As in status: a hung-up print server is closed so this byte reconnects instead of failing on
  // the dead socket.
  if (fd_ >= 0 && target_.backend == PrinterBackend::kNetwork && network_peer_gone()) close_fd();
  // The device is gone (ENOENT, ENXIO, ENODEV) or cannot be reached (a
  // refused connection, no permission): the same numbers as a failed write.
  if (!ensure_open()) return printer_result_from_errno(open_errno_, false);
  // The clock is read only when the device makes us wait, so the common
  // case costs one system call per byte.
  int64_t deadline_ms = -1;
  bool said_writable = false;
  for (;;) {
    ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) {
      last_error_.clear();
      return kPrinterOk;
    }
    // An interrupted write is tried again at once.
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as EIO; any error but EAGAIN closes the port through fail.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
      return fail(n == 0 ? EIO : errno, nullptr);
    if (deadline_ms < 0) {
      // The device is behind: the user sees the screen as it is while
      // waiting, not as it was before the last row.
      if (terminal_ != nullptr) terminal_->flush();
      // With a 20 s time-out, the first EAGAIN sets the deadline 20,000 ms ahead; later rounds
      // only use what remains of it.
      deadline_ms = monotonic_ms() + int64_t{wait_seconds()} * 1000;
    }
    int64_t left_ms = deadline_ms - monotonic_ms();
    if (left_ms <= 0) {
      // The byte was not taken; keep the descriptor, the printer may
      // catch up before the user answers the fault dialog.
      last_error_ = "time-out";
      return kPrinterWriteFault;
    }
    // Drivers without poll support (the parallel lp driver) always answer
    // "writable"; pause then instead of spinning.
    if (said_writable) sleep_ms(static_cast<int>(std::min<int64_t>(left_ms, 10)));
    pollfd p{fd_, POLLOUT, 0};
    // Waits at most the time left; whatever poll reports, the loop tries the write again.
    int ready = poll(&p, 1, static_cast<int>(left_ms));
    said_writable = ready == 1 && (p.revents & POLLOUT);
  }
}

std::string PosixPrinter::describe() {
  const std::string& path = target_.path;
  switch (target_.backend) {
    case PrinterBackend::kCapture: {
      struct stat st {};
      // Looked up on each call, so a FIFO created after parsing is described as one.
      bool fifo = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
      return (fifo ? "capture FIFO " : "capture file ") + path;
    }
    case PrinterBackend::kLinePrinter:
      return "parallel/USB printer " + path;
    case PrinterBackend::kSerial:
      return "serial printer " + path +
             (target_.serial_text.empty() ? "" : " " + target_.serial_text);
    case PrinterBackend::kNetwork:
      return "network printer " + target_.host + ":" + target_.port;
    case PrinterBackend::kDevice:
      return "character device " + path;
    case PrinterBackend::kInvalid:
      break;
  }
  // kInvalid ends here and gives the reason the port cannot be used.
  return "nothing (" + invalid_reason_ + ")";
}

std::unique_ptr<PosixPrinter> make_posix_printer(BiosData* bios, const char* lpt1,
                                                 std::string* error) {
  PrinterTarget target;
  std::string why;
  if (!parse_lpt1(lpt1, &target, &why)) {
    if (error) *error = why;
    // A value that cannot be parsed still yields a port, one that reports the reason on every use;
    // *error gets it too when asked for.
    return std::make_unique<PosixPrinter>(bios, PrinterTarget{}, why);
  }
  // A later change of directory must not move the capture file.
  if (target.backend == PrinterBackend::kCapture && target.path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) target.path = std::string(cwd) + "/" + target.path;
  }
  return std::make_unique<PosixPrinter>(bios, std::move(target));
}

}  // namespace platform
