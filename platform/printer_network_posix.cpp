// Network printers: a raw TCP connection (port 9100 by default) that lives
// for the run.
//
// A printer that closes or resets the connection is a write fault at the
// next byte, learnt from the result of that byte's write(): one system call
// per character, no look at the socket before each byte. The fault is
// reported, never mended silently: the write after it (the user's retry)
// connects again and goes on with its byte. A close that arrives after the
// last byte of a file is found where the program stops sending (settle)
// and at status queries, so bytes that went nowhere are never reported as
// printed. Whatever the print server sends back is read and dropped at
// those points and when a write has to wait, never per byte.
//
// Keep-alive probes and TCP_USER_TIMEOUT make a printer that vanished
// (cable pulled, switched off) a fault within seconds instead of a
// connection that takes bytes forever.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/printer_backend_posix.h"

namespace platform {
namespace {

// Seconds of silence before the first keep-alive probe, between probes, and
// probes left unanswered before the connection counts as dead.
constexpr int kKeepIdleSeconds = 5;
constexpr int kKeepIntervalSeconds = 2;
constexpr int kKeepProbes = 3;
// Sent bytes left unacknowledged this long end the connection; never less
// than this, so a slow network is no fault.
constexpr int kMinUserTimeoutSeconds = 10;

constexpr const char* kPeerClosed = "the printer closed the connection";

void set_option(int fd, int level, int name, int value) {
  setsockopt(fd, level, name, &value, sizeof value);
}

class NetworkBackend : public FdBackend {
 public:
  NetworkBackend(const PrinterTarget& target, const BackendHost* host)
      : FdBackend(host), host_name_(target.host), port_(target.port) {}

  std::string describe() override { return "network printer " + host_name_ + ":" + port_; }

  // Connecting may take the whole time-out: it waits for the first status
  // query or byte, when the screen is up.
  void open() override {}

  int write_byte(uint8_t byte) override {
    if (closed_unreported_) return report_closed();
    return FdBackend::write_byte(byte);
  }

  uint8_t status() override {
    if (closed_unreported_ || (fd() >= 0 && peer_gone())) {
      closed_unreported_ = true;
      last_error_ = kPeerClosed;
      return kStatusOffline;
    }
    return FdBackend::status();
  }

  int settle() override {
    if (closed_unreported_ || (fd() >= 0 && peer_gone())) return report_closed();
    return kPrinterOk;
  }

 protected:
  int open_fd() override;
  void on_would_block() override { drain(); }
  std::string error_words(int err) const override {
    if (err == EPIPE || err == ECONNRESET) return kPeerClosed;
    if (err == ETIMEDOUT) return "the printer stopped answering";
    return FdBackend::error_words(err);
  }

 private:
  int report_closed();
  bool drain();
  bool peer_gone();
  int connect_to(const addrinfo& address);

  std::string host_name_;
  std::string port_;
  // The printer hung up and no write has said so yet: the next write does.
  bool closed_unreported_ = false;
};

int NetworkBackend::report_closed() {
  closed_unreported_ = false;
  close_fd();
  last_error_ = kPeerClosed;
  return kPrinterWriteFault;
}

int NetworkBackend::connect_to(const addrinfo& address) {
  int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                  address.ai_protocol);
  if (fd < 0) return -1;
  int rc = connect(fd, address.ai_addr, address.ai_addrlen);
  if (rc != 0 && errno == EINPROGRESS) {
    host().show_pending();
    pollfd p{fd, POLLOUT, 0};
    int error = ETIMEDOUT;
    socklen_t size = sizeof error;
    if (poll(&p, 1, std::max(1, host().wait_seconds()) * 1000) == 1)
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    rc = error == 0 ? 0 : -1;
    errno = error;
  }
  if (rc != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int NetworkBackend::open_fd() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host_name_.c_str(), port_.c_str(), &hints, &found); rc != 0) {
    last_error_ = gai_strerror(rc);
    errno = EHOSTUNREACH;
    return -1;
  }
  int fd = -1;
  int open_errno = ECONNREFUSED;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = connect_to(*a);
    if (fd < 0) open_errno = errno;
  }
  freeaddrinfo(found);
  if (fd < 0) {
    errno = open_errno;
    return -1;
  }
  // Each byte leaves when it is written, so pacing reaches the printer.
  set_option(fd, IPPROTO_TCP, TCP_NODELAY, 1);
  set_option(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
  set_option(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleSeconds);
  set_option(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalSeconds);
  set_option(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes);
  set_option(fd, IPPROTO_TCP, TCP_USER_TIMEOUT,
             std::max(kMinUserTimeoutSeconds, host().wait_seconds()) * 1000);
  return fd;
}

// Reads and drops what the print server sent; false when it hung up.
bool NetworkBackend::drain() {
  char drop[512];
  for (int rounds = 0; rounds < 64; ++rounds) {
    ssize_t n = recv(fd(), drop, sizeof drop, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    return false;
  }
  return true;
}

bool NetworkBackend::peer_gone() {
  pollfd p{fd(), POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
  return (p.revents & POLLIN) && !drain();
}

}  // namespace

std::unique_ptr<PrinterBackendPosix> make_network_backend(const PrinterTarget& target,
                                                          const BackendHost* host) {
  return std::make_unique<NetworkBackend>(target, host);
}

}  // namespace platform
