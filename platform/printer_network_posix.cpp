// Network printers: a raw TCP connection (port 9100 by default).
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

class NetworkBackend : public FdBackend {
 public:
  NetworkBackend(const PrinterTarget& target, const BackendHost* host)
      : FdBackend(host), host_name_(target.host), port_(target.port) {}

  std::string describe() override { return "network printer " + host_name_ + ":" + port_; }

  int write_byte(uint8_t byte) override {
    if (fd() >= 0 && peer_gone()) close_fd();
    return FdBackend::write_byte(byte);
  }

  uint8_t status() override {
    if (fd() >= 0 && peer_gone()) close_fd();
    return FdBackend::status();
  }

 protected:
  int open_fd() override;

 private:
  bool peer_gone();

  std::string host_name_;
  std::string port_;
};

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
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    set_nonblocking(fd);
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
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
      open_errno = errno;
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    errno = open_errno;
    return -1;
  }
  // Each byte leaves when it is written, so pacing reaches the printer.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool NetworkBackend::peer_gone() {
  // Whatever a print server sends back is read and dropped, so its
  // messages can never fill the socket; end of stream means it hung up.
  char drop[256];
  for (int rounds = 0; rounds < 64; ++rounds) {
    ssize_t n = recv(fd(), drop, sizeof drop, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<PrinterBackendPosix> make_network_backend(const PrinterTarget& target,
                                                          const BackendHost* host) {
  return std::make_unique<NetworkBackend>(target, host);
}

}  // namespace platform
