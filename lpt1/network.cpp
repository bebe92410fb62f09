// Network printers: a raw TCP connection (port 9100 by default) that lives
// for the run.
//
// A printer that closes or resets the connection is a write fault at the
// next byte, learnt from the result of that byte's write(): one system call
// per character, no look at the socket before each byte. The fault is
// reported, never mended silently: the write after it (the user's retry)
// connects again. A close that arrives after the last byte of a file is
// found where the program stops sending (settle, a write fault) and at
// status queries (not ready, once), so bytes that went nowhere are never
// reported as printed. A printer that closes a connection idle since the
// last settle lost nothing: the next query or byte connects again.
// Whatever the print server sends back is read and dropped at those points
// and when a write has to wait, never per byte.
//
// Nothing the printer did not acknowledge is lost: the last bytes written
// are kept in a ring as large as the socket's send buffer (which bounds
// what can be in flight), and when a connection fails, the kernel's count
// of bytes the printer's TCP acknowledged (TCP_INFO) says which of them
// never arrived. Those, and the byte whose write met the failure, go first
// on the next connection. Only bytes the printer acknowledged and then
// threw away can be lost.
//
// Keep-alive probes and TCP_USER_TIMEOUT make a printer that vanished
// (cable pulled, switched off) a fault within seconds instead of a
// connection that takes bytes forever.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
// The kernel's own tcp_info has the count of acknowledged bytes; the C
// library's copy is older.
#if defined(__linux__)
#include <linux/tcp.h>
#else
#include <netinet/tcp.h>
#endif
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <vector>

#include "lpt1/backend.h"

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

// The send buffer asked for: fixed, so the kernel does not grow it past
// the ring that keeps what may be in flight (it doubles the value asked).
constexpr int kSendBufferBytes = 64 * 1024;

// How long the end of a file waits for a printer that hangs up right after
// acknowledging the last bytes.
constexpr int kHangUpGraceMs = 100;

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

  // The bytes a failed connection left unacknowledged go first, then this
  // one. A connection that fails keeps every byte not yet sent, this one
  // too, for the next try: only what the printer acknowledged can be lost.
  // A time-out (the printer is there but takes nothing) drops this one, as
  // a printer that stays busy does.
  int write_byte(uint8_t byte) override {
    resend_.push_back(byte);
    for (; !resend_.empty(); resend_.pop_front()) {
      if (int result = FdBackend::write_byte(resend_.front()); result != kPrinterOk) {
        if (fd() >= 0) resend_.pop_back();
        return result;
      }
      keep(resend_.front());
    }
    unconfirmed_ = true;
    return kPrinterOk;
  }

  // A hang-up after bytes that were not confirmed is not ready once (the
  // user hears of it); then, as after a hang-up of an idle connection,
  // the query connects again. Right after a write fault the status says
  // so too, so the fault dialog never shows a ready printer.
  uint8_t status() override {
    if (fault_pending_) {
      fault_pending_ = false;
      return kStatusOffline;
    }
    if (fd() >= 0 && peer_gone() && forget_connection()) return kStatusOffline;
    return FdBackend::status();
  }

  // The file ends only when the printer acknowledged its last byte: bytes
  // still in flight when a printer resets would otherwise be reported as
  // printed.
  int settle() override {
    if (fd() >= 0 && unconfirmed_ && !wait_acknowledged()) {
      if (fd() >= 0) return kPrinterWriteFault;  // a time-out: the connection stays
      fault_pending_ = true;
      return kPrinterWriteFault;
    }
    // A printer that takes the bytes and drops the connection at once
    // (a session it refuses) hangs up within moments: give it those.
    if (fd() >= 0 && unconfirmed_) {
      pollfd p{fd(), POLLRDHUP, 0};
      poll(&p, 1, kHangUpGraceMs);
    }
    if (fd() >= 0 && peer_gone() && forget_connection()) {
      fault_pending_ = true;
      return kPrinterWriteFault;
    }
    unconfirmed_ = false;
    return kPrinterOk;
  }

 protected:
  int open_fd() override;
  void after_open() override;
  void on_would_block() override { drain(); }
  void on_fault(int err) override {
    (void)err;
    save_unacknowledged();
    fault_pending_ = true;
  }
  std::string error_words(int err) const override {
    if (err == EPIPE || err == ECONNRESET) return kPeerClosed;
    if (err == ETIMEDOUT) return "the printer stopped answering";
    return FdBackend::error_words(err);
  }

 private:
  bool forget_connection();
  bool drain();
  bool peer_gone();
  int connect_to(const addrinfo& address);

  bool wait_acknowledged();
  void keep(uint8_t byte);
  void save_unacknowledged();
  bool acknowledged_bytes(uint64_t* count) const;

  std::string host_name_;
  std::string port_;
  // Bytes were taken since the connection was made or last settled: a
  // hang-up now may have lost them.
  bool unconfirmed_ = false;
  // A connection failed since the last status query.
  bool fault_pending_ = false;
  // The last bytes written on this connection (ring_written_ in all), and
  // the acknowledged count the kernel gave when it was made (its SYN).
  std::vector<uint8_t> ring_;
  uint64_t ring_written_ = 0;
  uint64_t acked_at_connect_ = 0;
  // Bytes to send before anything else on the next connection.
  std::deque<uint8_t> resend_;
};

void NetworkBackend::after_open() {
  unconfirmed_ = false;
  int size = 0;
  socklen_t length = sizeof size;
  if (getsockopt(fd(), SOL_SOCKET, SO_SNDBUF, &size, &length) != 0 || size <= 0)
    size = 2 * kSendBufferBytes;
  ring_.assign(static_cast<size_t>(size), 0);
  ring_written_ = 0;
  if (!acknowledged_bytes(&acked_at_connect_)) acked_at_connect_ = 0;
}

void NetworkBackend::keep(uint8_t byte) {
  if (ring_.empty()) return;
  ring_[ring_written_ % ring_.size()] = byte;
  ++ring_written_;
}

// Waits until the printer acknowledged every byte written, for as long as
// it keeps acknowledging: the time-out runs from the last progress, as a
// write's runs from the last byte taken. False on a hang-up (the
// connection is forgotten, its unacknowledged bytes kept) or a time-out
// (last_error() says so; the connection stays). Without the kernel's
// count there is nothing to wait for.
bool NetworkBackend::wait_acknowledged() {
  uint64_t acked = 0;
  if (!acknowledged_bytes(&acked)) return true;
  uint64_t last = acked;
  int64_t deadline_ms = -1;
  for (;;) {
    if (acked - acked_at_connect_ >= ring_written_) return true;
    if (peer_gone()) {
      forget_connection();
      return false;
    }
    int64_t now_ms = monotonic_ms();
    if (deadline_ms < 0 || acked != last) deadline_ms = now_ms + int64_t{host().wait_seconds()} * 1000;
    if (now_ms >= deadline_ms) {
      last_error_ = "time-out";
      return false;
    }
    last = acked;
    pollfd p{fd(), POLLRDHUP, 0};
    poll(&p, 1, static_cast<int>(std::min<int64_t>(deadline_ms - now_ms, 20)));
    if (!acknowledged_bytes(&acked)) return true;
  }
}

// The kernel's count of bytes the peer acknowledged on this connection.
bool NetworkBackend::acknowledged_bytes(uint64_t* count) const {
#if defined(__linux__)
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
  if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return false;
  *count = info.tcpi_bytes_acked;
  return true;
#else
  (void)count;
  return false;
#endif
}

// The connection failed: the bytes the printer never acknowledged go in
// front of those waiting. Without the kernel's count, everything the ring
// holds goes again: a line printed twice rather than lost.
void NetworkBackend::save_unacknowledged() {
  if (fd() < 0 || ring_.empty()) return;
  uint64_t kept = std::min<uint64_t>(ring_written_, ring_.size());
  uint64_t unacknowledged = kept;
  uint64_t acked = 0;
  if (acknowledged_bytes(&acked) && acked >= acked_at_connect_)
    unacknowledged = std::min(kept, ring_written_ - std::min(ring_written_, acked - acked_at_connect_));
  std::vector<uint8_t> lost;
  lost.reserve(unacknowledged);
  for (uint64_t i = ring_written_ - unacknowledged; i < ring_written_; ++i)
    lost.push_back(ring_[i % ring_.size()]);
  resend_.insert(resend_.begin(), lost.begin(), lost.end());
  ring_written_ = 0;
}

// Closes a connection the printer hung up; true when bytes may have been
// lost with it (last_error() says so).
bool NetworkBackend::forget_connection() {
  bool lost = unconfirmed_;
  unconfirmed_ = false;
  if (lost) save_unacknowledged();
  close_fd();
  if (lost) last_error_ = kPeerClosed;
  return lost;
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
  set_option(fd, SOL_SOCKET, SO_SNDBUF, kSendBufferBytes);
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
