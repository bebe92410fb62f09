// Serial printers: a tty, its line set from the MODE-style part of `LPT1`
// (fields left out keep the line's setting); ready unless the modem lines
// say the printer is off.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lpt1/backend.h"

namespace platform {
namespace {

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
    default:
      return B115200;
  }
}

// Applies the fields that were given; the others keep the line's setting.
bool apply_serial(int fd, const SerialSettings& s) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  if (s.baud) {
    cfsetospeed(&tio, speed_of(s.baud));
    cfsetispeed(&tio, speed_of(s.baud));
  }
  if (s.parity == 'n') tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
  if (s.parity == 'e') tio.c_cflag = (tio.c_cflag | PARENB) & ~static_cast<tcflag_t>(PARODD);
  if (s.parity == 'o') tio.c_cflag |= PARENB | PARODD;
  if (s.data_bits) {
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag = (tio.c_cflag & ~static_cast<tcflag_t>(CSIZE)) |
                  kSizes[static_cast<size_t>(s.data_bits - 5)];
  }
  if (s.stop_bits == 1) tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
  if (s.stop_bits == 2) tio.c_cflag |= CSTOPB;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

class SerialBackend : public FdBackend {
 public:
  SerialBackend(const PrinterTarget& target, const BackendHost* host)
      : FdBackend(host), path_(target.path), settings_(target.serial), text_(target.serial_text) {}

  std::string describe() override {
    return "serial printer " + path_ + (text_.empty() ? "" : " " + text_);
  }

 protected:
  int open_fd() override {
    return ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_APPEND);
  }

  void after_open() override {
    if (host().inspect_only) return;
    if (isatty(fd()) && !apply_serial(fd(), settings_))
      last_error_ = std::string("cannot set the serial line: ") + std::strerror(errno);
  }

  uint8_t open_status() override {
    if (isatty(fd()) && serial_lines_say_off(fd())) return kStatusOffline;
    return FdBackend::open_status();
  }

 private:
  std::string path_;
  SerialSettings settings_;
  std::string text_;
};

}  // namespace

// Raw output: the system adds nothing (no CR before LF, no tab expansion).
void apply_raw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return;
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(fd, TCSANOW, &tio);
}

bool serial_lines_say_off(int fd) {
  // CLOCAL is the line's own "ignore the modem lines" (3-wire cables);
  // without it, a printer that raises neither DSR nor CTS is off.
  termios tio{};
  int lines = 0;
  if (tcgetattr(fd, &tio) != 0 || (tio.c_cflag & CLOCAL)) return false;
  if (ioctl(fd, TIOCMGET, &lines) != 0) return false;
  return (lines & (TIOCM_DSR | TIOCM_CTS)) == 0;
}

std::unique_ptr<PrinterBackendPosix> make_serial_backend(const PrinterTarget& target,
                                                         const BackendHost* host) {
  return std::make_unique<SerialBackend>(target, host);
}

}  // namespace platform
