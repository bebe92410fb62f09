#include "lpt1/port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fake/fake_platform.h"

namespace platform {
namespace {

// --- pure parts -------------------------------------------------------------

TEST(BiosStatusFromLp, ParallelAndUsbLayouts) {
  struct Case {
    int lp;
    bool usb;
    uint8_t bios;
  } cases[] = {
      // Parallel: ready printer (not busy, no ack, selected, no error).
      {0xDF, false, 0x90},
      // Busy, selected.
      {0x5F, false, 0x10},
      // Acknowledge pulse (nAck low).
      {0x9F, false, 0xD0},
      // Out of paper and error (nError low), not busy.
      {0xF7, false, 0xB8},
      // Off line: not selected, error.
      {0x47, false, 0x08},
      // Unused low bits never leak through.
      {0xD8, false, 0x90},
      {0x00, false, 0x48},
      // USB: select + not-error is ready; never busy, never acknowledge.
      {0x18, true, 0x90},
      {0x38, true, 0xB0},
      {0x10, true, 0x98},
      {0x00, true, 0x88},
      {0xFF, true, 0xB0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lp status " << c.lp << (c.usb ? " usb" : " parallel"));
    EXPECT_EQ(bios_status_from_lp(c.lp, c.usb), c.bios);
  }
}

TEST(PrinterResultFromErrno, DosFaultNumbers) {
  struct Case {
    int err;
    bool printer_class;
    int result;
  } cases[] = {
      {0, false, 0},       {ENOSPC, true, 159},      {ENOSPC, false, 160},    {EIO, true, 160},
      {EPIPE, false, 160}, {ECONNRESET, false, 160}, {ETIMEDOUT, false, 160}, {ENODEV, true, 162},
      {ENXIO, false, 162}, {ENOENT, false, 162},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(printer_result_from_errno(c.err, c.printer_class), c.result);
  }
}

// --- real OS objects ----------------------------------------------------------

struct PosixPrinterTest : ::testing::Test {
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/platen-printer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::unique_ptr<PosixPrinter> port(const std::string& lpt1) {
    return make_posix_printer(&bios, lpt1.c_str());
  }
  static int send(PrinterPort& p, std::string_view bytes) {
    for (char c : bytes)
      if (int r = p.write_byte(static_cast<uint8_t>(c)); r != 0) return r;
    return 0;
  }
  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  static std::string read_available(int fd) {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<size_t>(n));
    return got;
  }

  BiosData bios;
  std::string dir;
};

TEST_F(PosixPrinterTest, CaptureFileIsAppendedNeverTruncated) {
  std::string path = dir + "/job.prn";
  std::ofstream(path) << "before\n";
  {
    auto p = port(path);
    p->open();
    EXPECT_EQ(p->status(), kStatusReady);
    EXPECT_EQ(send(*p, std::string("AB\0\xFF", 4)), 0);
    EXPECT_EQ(p->describe(), "capture file " + path);
  }
  auto again = port(path);
  again->open();
  EXPECT_EQ(send(*again, "C\r\n"), 0);
  EXPECT_EQ(read_file(path), std::string("before\nAB\0\xFF"
                                         "C\r\n",
                                         14));
}

// One writer per capture file: from its first byte a program holds the
// file, and a second one finds the printer busy, waits the time-out and
// fails, until the first has ended; nothing interleaves.
TEST_F(PosixPrinterTest, CaptureFileHasOneWriterAtATime) {
  const std::string path = dir + "/job.prn";
  bios.printer_timeout[0] = 0;  // the busy wait ends at once
  auto first = port(path);
  auto second = port(path);
  EXPECT_EQ(second->status(), kStatusReady) << "nobody prints yet";
  ASSERT_EQ(send(*first, "AAA"), 0);
  EXPECT_EQ(second->status(), kStatusBusy);
  EXPECT_EQ(second->last_error(), "another program prints into " + path);
  EXPECT_EQ(second->write_byte('B'), kPrinterWriteFault);
  EXPECT_EQ(second->last_error(), "time-out: another program prints into " + path);
  EXPECT_EQ(first->status(), kStatusReady) << "its own lock is no hindrance";
  ASSERT_EQ(send(*first, "aaa"), 0);
  first.reset();
  EXPECT_EQ(second->status(), kStatusReady);
  ASSERT_EQ(send(*second, "BBB"), 0);
  EXPECT_EQ(read_file(path), "AAAaaaBBB");
}

TEST_F(PosixPrinterTest, UnsetLpt1CapturesToLpt1PrnInTheCurrentDirectory) {
  auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  auto p = make_posix_printer(&bios, nullptr);
  std::filesystem::current_path(old_cwd);  // a later change must not move the file
  p->open();
  EXPECT_EQ(send(*p, "x"), 0);
  EXPECT_EQ(read_file(dir + "/LPT1.PRN"), "x");
  EXPECT_EQ(p->describe(), "capture file " + dir + "/LPT1.PRN");
}

// The first byte printed creates the capture file; opening the port and
// asking its status leave nothing behind, and say why a file could not be
// created.
TEST_F(PosixPrinterTest, CaptureFileIsCreatedByTheFirstByte) {
  std::string path = dir + "/job.prn";
  auto p = port(path);
  p->open();
  EXPECT_EQ(p->status(), kStatusReady);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(send(*p, "A"), 0);
  EXPECT_EQ(read_file(path), "A");

  auto nowhere = port(dir + "/missing/job.prn");
  nowhere->open();
  EXPECT_EQ(nowhere->status(), kStatusOffline);
  EXPECT_EQ(nowhere->last_error(), "the folder " + dir + "/missing does not exist");
  EXPECT_EQ(nowhere->write_byte('A'), kPrinterHardwareFailure);
  EXPECT_EQ(nowhere->last_error(), "the folder " + dir + "/missing does not exist");
}

// A file of the kernel's /proc opens for root but takes no byte: it is no
// capture, for anyone.
TEST_F(PosixPrinterTest, ProcFileIsNoCapture) {
  auto p = port("/proc/version");
  EXPECT_EQ(p->status(), kStatusOffline);
  EXPECT_NE(p->write_byte('A'), kPrinterOk);
  if (geteuid() == 0) {
    EXPECT_NE(p->last_error().find("proc"), std::string::npos) << p->last_error();
  }
}

// A full disk is the capture's paper running out: 159, and out of paper with
// an I/O error in the status until a byte is taken again.
TEST_F(PosixPrinterTest, FullDiskReadsOutOfPaperUntilAWriteSucceeds) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  std::string small = dir + "/small";
  std::filesystem::create_directory(small);
  if (system(("mount -t tmpfs -o size=16k platen-full '" + small + "'").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    std::string at;
    ~Unmount() { system(("umount '" + at + "'").c_str()); }
  } unmount{small};
  {
    std::ofstream filler(small + "/filler", std::ios::binary);
    const char block[4096] = {};
    while (filler.write(block, sizeof block)) {
    }
  }
  auto p = port(small + "/job.prn");
  int result = 0;
  for (int i = 0; i < 100000 && result == 0; ++i) result = p->write_byte('x');
  EXPECT_EQ(result, kPrinterOutOfPaper);
  EXPECT_NE(p->last_error().find("disk is full"), std::string::npos) << p->last_error();
  EXPECT_EQ(p->status(), 0x28) << "out of paper and I/O error";
  EXPECT_EQ(p->status(), 0x28);
  std::filesystem::remove(small + "/filler");
  EXPECT_EQ(p->write_byte('y'), kPrinterOk);
  EXPECT_EQ(p->status(), kStatusReady);
}

TEST_F(PosixPrinterTest, MissingDeviceIsNotReadyAndIsNeverCreated) {
  const std::string path = "/dev/platen-test-missing-printer";
  auto p = port(path);
  p->open();
  EXPECT_EQ(p->status(), kStatusOffline);
  EXPECT_EQ(p->write_byte('A'), kPrinterHardwareFailure);
  EXPECT_NE(p->last_error().find("No such file"), std::string::npos) << p->last_error();
  EXPECT_EQ(p->status(), kStatusOffline);
  EXPECT_FALSE(std::filesystem::exists(path));
  auto usb = port("/dev/usb/lp9");
  EXPECT_EQ(usb->status(), kStatusOffline);
  EXPECT_EQ(usb->write_byte('A'), kPrinterHardwareFailure);
  EXPECT_EQ(usb->describe(), "parallel/USB printer /dev/usb/lp9");
}

// "Under /dev" is where a path really leads: every spelling and every link
// into /dev is a device that is missing, never a capture file created
// there; paths that only look alike are captures.
TEST_F(PosixPrinterTest, NoSpellingOrLinkCreatesAnythingUnderDev) {
  const std::string name = "platen-test-" + std::to_string(getpid());
  const std::string in_dev = "/dev/" + name;
  ASSERT_FALSE(std::filesystem::exists(in_dev));
  std::filesystem::create_symlink(in_dev, dir + "/link");
  std::filesystem::create_symlink(dir + "/link", dir + "/link-to-link");
  std::filesystem::create_symlink("/dev", dir + "/devdir");
  std::filesystem::create_directory(dir + "/sub");
  struct Case {
    std::string value;
    PrinterBackend backend;
  } cases[] = {
      {"//dev/" + name, PrinterBackend::kDevice},
      {"/./dev/" + name, PrinterBackend::kDevice},
      {"/tmp/../dev/" + name, PrinterBackend::kDevice},
      {"///dev//" + name, PrinterBackend::kDevice},
      {dir + "/sub/../../../dev/./" + name, PrinterBackend::kDevice},
      {dir + "/link", PrinterBackend::kDevice},
      {dir + "/link-to-link", PrinterBackend::kDevice},
      {dir + "/devdir/" + name, PrinterBackend::kDevice},
      {"//dev/usb/lp9", PrinterBackend::kLinePrinter},
      {"/tmp/..//dev/ttyS9:9600", PrinterBackend::kSerial},
      {dir + "/devdir", PrinterBackend::kDevice},
      // Look-alikes that are not under /dev.
      {dir + "/dev/x", PrinterBackend::kCapture},
      {"/devx-" + name, PrinterBackend::kCapture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    PrinterTarget target;
    std::string error;
    ASSERT_TRUE(parse_lpt1(c.value.c_str(), &target, &error)) << error;
    EXPECT_EQ(target.backend, c.backend);
    if (c.backend == PrinterBackend::kCapture) continue;
    auto p = port(c.value);
    p->open();
    EXPECT_EQ(p->status(), kStatusOffline);
    EXPECT_NE(p->write_byte('A'), kPrinterOk);
    EXPECT_FALSE(std::filesystem::exists(in_dev)) << "created " << in_dev;
    std::filesystem::remove(in_dev);
  }
  EXPECT_EQ(port("//dev/usb/lp9")->describe(), "parallel/USB printer /dev/usb/lp9");
}

// A capture whose link is turned into /dev after the start is still never
// created there.
TEST_F(PosixPrinterTest, CaptureLinkRedirectedIntoDevLaterCreatesNothing) {
  const std::string in_dev = "/dev/platen-test-late-" + std::to_string(getpid());
  const std::string link = dir + "/job.prn";
  auto p = port(link);
  ASSERT_EQ(p->target().backend, PrinterBackend::kCapture);
  std::filesystem::create_symlink(in_dev, link);
  EXPECT_NE(p->write_byte('A'), kPrinterOk);
  EXPECT_NE(p->last_error().find("never created under /dev"), std::string::npos) << p->last_error();
  EXPECT_FALSE(std::filesystem::exists(in_dev));
  std::filesystem::remove(in_dev);
}

TEST_F(PosixPrinterTest, FifoIsReadyOnlyWhileItHasAReader) {
  std::string path = dir + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  auto p = port(path);
  p->open();
  EXPECT_EQ(p->status(), kStatusOffline);
  EXPECT_EQ(p->write_byte('A'), kPrinterHardwareFailure);
  EXPECT_EQ(p->describe(), "capture FIFO " + path);

  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(p->status(), kStatusReady);
  EXPECT_EQ(send(*p, "OK"), 0);
  EXPECT_EQ(read_available(reader), "OK");

  ::close(reader);
  EXPECT_EQ(p->write_byte('B'), kPrinterWriteFault);
  EXPECT_EQ(p->status(), kStatusOffline);

  reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(p->status(), kStatusReady);
  EXPECT_EQ(send(*p, "C"), 0);
  EXPECT_EQ(read_available(reader), "C");
  ::close(reader);
}

TEST_F(PosixPrinterTest, ReaderThatStopsReadingTimesOutAndTheByteIsNotSent) {
  std::string path = dir + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  bios.printer_timeout[0] = 1;
  auto p = port(path);
  FakeClock clock;
  FakeTerminal terminal(&clock);
  p->show_before_waiting(&terminal);
  p->open();
  size_t taken = 0;
  int result = 0;
  while (taken < (size_t{1} << 24) && (result = p->write_byte('x')) == 0) ++taken;
  EXPECT_EQ(result, kPrinterWriteFault);
  EXPECT_EQ(p->last_error(), "time-out");
  // Only the write that had to wait drew the screen first.
  EXPECT_EQ(terminal.flushes, 1);
  EXPECT_EQ(p->status(), kStatusBusy);
  // Exactly the bytes reported as sent arrived; the timed-out one did not.
  EXPECT_EQ(read_available(reader).size(), taken);
  EXPECT_EQ(p->status(), kStatusReady);
  EXPECT_EQ(send(*p, "y"), 0);
  EXPECT_EQ(read_available(reader), "y");
  ::close(reader);
}

TEST_F(PosixPrinterTest, CharacterDevices) {
  auto full = port("/dev/full");
  full->open();
  EXPECT_EQ(full->status(), kStatusReady);
  EXPECT_EQ(full->write_byte('A'), kPrinterWriteFault);
  EXPECT_EQ(full->describe(), "character device /dev/full");
  auto null = port("/dev/null");
  null->open();
  EXPECT_EQ(null->status(), kStatusReady);
  EXPECT_EQ(send(*null, "anything"), 0);
}

TEST_F(PosixPrinterTest, SerialModeSetsTheLineAndRawTurnsOffOutputProcessing) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  int keep_open = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(keep_open, 0);

  auto p = port(slave + ":4800,e,7,2");
  p->open();
  EXPECT_EQ(p->describe(), "serial printer " + slave + " 4800,e,7,2");
  termios tio{};
  ASSERT_EQ(tcgetattr(keep_open, &tio), 0);
  // A pseudo-terminal keeps the rate and the stop bits; it forces 8 data
  // bits without parity, whatever is asked.
  EXPECT_EQ(cfgetospeed(&tio), B4800);
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_EQ(p->status(), kStatusReady);

  p->set_raw();
  ASSERT_EQ(tcgetattr(keep_open, &tio), 0);
  EXPECT_FALSE(tio.c_oflag & OPOST);
  EXPECT_EQ(send(*p, "a\nb"), 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read_available(master), "a\nb");
  ::close(keep_open);
  ::close(master);
}

struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t size = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    port = ntohs(addr.sin_port);
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
  std::string lpt1() const { return "tcp:127.0.0.1:" + std::to_string(port); }
  int fd = -1;
  int port = 0;
};

TEST_F(PosixPrinterTest, NetworkPrinterReceivesTheExactBytes) {
  Listener server;
  ASSERT_EQ(listen(server.fd, 1), 0);
  auto p = port(server.lpt1());
  p->open();
  EXPECT_EQ(p->status(), kStatusReady);
  EXPECT_EQ(p->describe(), "network printer 127.0.0.1:" + std::to_string(server.port));
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  bytes += "\x1b@Hello\r\n";
  EXPECT_EQ(send(*p, bytes), 0);
  int peer = accept(server.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  std::string got;
  char buffer[1024];
  while (got.size() < bytes.size()) {
    ssize_t n = ::read(peer, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, bytes);

  // The print server hangs up: not ready until it listens again.
  ::close(peer);
  ::close(server.fd);
  server.fd = -1;
  EXPECT_EQ(p->status(), kStatusOffline);
  EXPECT_EQ(p->write_byte('z'), kPrinterWriteFault);
}

// Accepts the connection the port made (the listener's backlog holds it).
int accept_peer(int listener) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, 5000) != 1) return -1;
  return accept(listener, nullptr, nullptr);
}

std::string read_exactly(int fd, size_t count) {
  std::string got;
  char buffer[1024];
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) break;
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST_F(PosixPrinterTest, NetworkPrinterConnectsAtTheFirstQueryNotAtOpen) {
  Listener server;
  ASSERT_EQ(listen(server.fd, 1), 0);
  auto p = port(server.lpt1());
  p->open();
  pollfd nothing{server.fd, POLLIN, 0};
  EXPECT_EQ(poll(&nothing, 1, 50), 0) << "open() must not connect: the screen comes first";
  EXPECT_EQ(p->status(), kStatusReady);
  EXPECT_GE(accept_peer(server.fd), 0);
}

// A printer that hangs up in the middle of a file: the next byte whose
// write meets the closed connection is a write fault, saying why; no byte
// is sent over a silent new connection. The write after the fault (the
// user's retry) connects again, sends first the bytes the closed
// connection took but the printer never acknowledged, then its own.
TEST_F(PosixPrinterTest, NetworkPrinterThatHangsUpIsAFaultAndRetryConnectsAgain) {
  Listener server;
  ASSERT_EQ(listen(server.fd, 2), 0);
  auto p = port(server.lpt1());
  EXPECT_EQ(send(*p, "abc"), 0);
  int peer = accept_peer(server.fd);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(read_exactly(peer, 3), "abc");
  ::close(peer);

  int result = 0;
  int sent_after_close = 0;
  while (sent_after_close < 100 && (result = p->write_byte('x')) == 0) ++sent_after_close;
  EXPECT_EQ(result, kPrinterWriteFault);
  EXPECT_LE(sent_after_close, 2) << "a closed peer is found at the write, not later";
  EXPECT_EQ(p->last_error(), "the printer closed the connection");
  pollfd quiet{server.fd, POLLIN, 0};
  EXPECT_EQ(poll(&quiet, 1, 0), 0) << "no silent reconnect";

  EXPECT_EQ(p->write_byte('R'), 0);
  int again = accept_peer(server.fd);
  ASSERT_GE(again, 0);
  EXPECT_EQ(read_exactly(again, static_cast<size_t>(sent_after_close) + 2),
            std::string(static_cast<size_t>(sent_after_close) + 1, 'x') + "R");
  ::close(again);
}

// A printer that accepts and closes at once: the byte written before the
// close was seen never arrived, and settle (the end of the file) says so;
// it is reported once, and the next write connects again and sends that
// byte first.
TEST_F(PosixPrinterTest, NetworkPrinterThatClosesAtOnceFailsAtTheEndOfTheFile) {
  Listener server;
  ASSERT_EQ(listen(server.fd, 2), 0);
  auto p = port(server.lpt1());
  EXPECT_EQ(p->status(), kStatusReady);
  int peer = accept_peer(server.fd);
  ASSERT_GE(peer, 0);
  ::close(peer);
  EXPECT_EQ(p->write_byte('x'), 0) << "taken by the kernel, never acknowledged";
  EXPECT_EQ(p->settle(), kPrinterWriteFault);
  EXPECT_EQ(p->last_error(), "the printer closed the connection");
  EXPECT_EQ(p->settle(), kPrinterOk) << "reported once";
  EXPECT_EQ(p->write_byte('y'), 0);
  int again = accept_peer(server.fd);
  ASSERT_GE(again, 0);
  EXPECT_EQ(read_exactly(again, 2), "xy");
  EXPECT_EQ(p->settle(), kPrinterOk);
  ::close(again);
}

// A status query that finds the connection closed after bytes that were
// not confirmed reads not ready once; then it connects again. A printer
// that closes a connection idle since the end of the file lost nothing:
// the query connects again at once.
TEST_F(PosixPrinterTest, NetworkStatusSeesAHangUpOnceThenConnectsAgain) {
  Listener server;
  ASSERT_EQ(listen(server.fd, 4), 0);
  auto p = port(server.lpt1());
  EXPECT_EQ(p->status(), kStatusReady);
  int peer = accept_peer(server.fd);
  ASSERT_GE(peer, 0);
  // What a print server says back is dropped, and is no hang-up.
  ASSERT_EQ(::write(peer, "@PJL INFO STATUS\r\n", 18), 18);
  EXPECT_EQ(p->status(), kStatusReady);
  EXPECT_EQ(send(*p, "ok"), 0);
  EXPECT_EQ(read_exactly(peer, 2), "ok");
  ::close(peer);
  EXPECT_EQ(p->status(), kStatusOffline);
  EXPECT_EQ(p->last_error(), "the printer closed the connection");
  EXPECT_EQ(p->status(), kStatusReady);
  EXPECT_EQ(p->write_byte('w'), 0);
  int again = accept_peer(server.fd);
  ASSERT_GE(again, 0);
  EXPECT_EQ(read_exactly(again, 1), "w");

  EXPECT_EQ(p->settle(), kPrinterOk);
  ::close(again);
  EXPECT_EQ(p->status(), kStatusReady) << "an idle connection closed: nothing lost";
  EXPECT_EQ(p->write_byte('i'), 0);
  int third = accept_peer(server.fd);
  ASSERT_GE(third, 0);
  EXPECT_EQ(read_exactly(third, 1), "i");
  ::close(third);
}

// Resets the connection: a printer that reboots or drops a session sends
// RST without closing its side first.
void reset(int peer) {
  linger abort_now{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
  ::close(peer);
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the file\r\n";
  return text;
}

// A printer with a small receive buffer that stops reading and then resets
// the connection, with or without reading first: the write after the reset
// is a fault, the status then says so, and the retry sends first every byte
// the printer never acknowledged. What arrives on the new connection
// continues the file; the gap is at most what the printer's receive buffer
// held (acknowledged, then thrown away), and so is the overlap (read, but
// reset before it was acknowledged).
TEST_F(PosixPrinterTest, NetworkPrinterResetSendsTheUnacknowledgedBytesAgainFirst) {
  struct Case {
    const char* name;
    size_t read_before_reset;
  };
  const Case cases[] = {{"reset without reading", 0}, {"reset after reading a little", 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener server;
    int small = 2048;
    setsockopt(server.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(listen(server.fd, 2), 0);
    auto p = port(server.lpt1());
    std::string file = numbered_lines(900);  // more than the buffers hold
    ASSERT_EQ(send(*p, file), 0);
    int peer = accept_peer(server.fd);
    ASSERT_GE(peer, 0);
    std::string first = read_exactly(peer, c.read_before_reset);
    ASSERT_EQ(first, file.substr(0, c.read_before_reset));
    reset(peer);

    int result = 0;
    while (file.size() < 30000 && (result = p->write_byte('x')) == 0) file += 'x';
    EXPECT_EQ(result, kPrinterWriteFault) << "a reset is a fault at the next byte";
    file += 'x';  // the byte that met the fault goes again too
    EXPECT_EQ(p->status(), kStatusOffline) << "the fault dialog shows the fault, not a ready printer";

    EXPECT_EQ(send(*p, "END"), 0) << "the retry connects again";
    int again = accept_peer(server.fd);
    ASSERT_GE(again, 0);
    shutdown(again, SHUT_WR);
    std::string second;
    char buffer[4096];
    for (;;) {
      pollfd wait{again, POLLIN, 0};
      if (poll(&wait, 1, 2000) != 1) break;
      ssize_t n = ::read(again, buffer, sizeof buffer);
      if (n <= 0) break;
      second.append(buffer, static_cast<size_t>(n));
      if (second.size() >= 3 && second.compare(second.size() - 3, 3, "END") == 0) break;
    }
    ::close(again);
    ASSERT_GE(second.size(), 3u);
    ASSERT_EQ(second.substr(second.size() - 3), "END");
    std::string resent = second.substr(0, second.size() - 3);
    ASSERT_LE(resent.size(), file.size());
    size_t resumes_at = file.size() - resent.size();
    EXPECT_EQ(file.substr(resumes_at), resent) << "the resent bytes end the file, in order";
    // Read but not yet acknowledged when the printer reset: sent again.
    const size_t read = first.size();
    EXPECT_LE(resumes_at > read ? resumes_at - read : read - resumes_at, 64u * 1024)
        << "lost or repeated more than the printer's receive buffer";
    EXPECT_GT(resent.size(), file.size() / 2) << "most of the file was never acknowledged";
  }
}

// The end of a file waits for the printer to acknowledge its last byte,
// as long as it keeps taking bytes: a printer that stopped reading is a
// time-out there (the connection stays), and once it reads again the end
// of the file is whole.
TEST_F(PosixPrinterTest, NetworkSettleWaitsForTheLastByteToBeAcknowledged) {
  bios.printer_timeout[0] = 1;
  Listener server;
  int small = 2048;
  setsockopt(server.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(listen(server.fd, 1), 0);
  auto p = port(server.lpt1());
  std::string file = numbered_lines(900);
  ASSERT_EQ(send(*p, file), 0);
  int peer = accept_peer(server.fd);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(p->settle(), kPrinterWriteFault) << "bytes still in flight are not printed";
  EXPECT_EQ(p->last_error(), "time-out");
  EXPECT_EQ(read_exactly(peer, file.size()), file) << "the connection stayed";
  EXPECT_EQ(p->settle(), kPrinterOk);
  ::close(peer);
}

TEST_F(PosixPrinterTest, RefusedConnectionIsNotReady) {
  Listener closed;  // bound, never listening: connections are refused
  auto p = port(closed.lpt1());
  p->open();
  EXPECT_EQ(p->status(), kStatusOffline);
  EXPECT_EQ(p->write_byte('A'), kPrinterWriteFault);
  EXPECT_NE(p->last_error().find("refused"), std::string::npos) << p->last_error();
  // It listens now: the next query connects.
  ASSERT_EQ(listen(closed.fd, 1), 0);
  EXPECT_EQ(p->status(), kStatusReady);
  EXPECT_EQ(p->write_byte('A'), 0);
}

TEST_F(PosixPrinterTest, InvalidValueGivesAPortThatSaysWhy) {
  std::string error;
  auto p = make_posix_printer(&bios, "/dev/ttyUSB0:4801", &error);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(error.find("baud rate 4801"), std::string::npos) << error;
  p->open();
  EXPECT_EQ(p->status(), kStatusOffline);
  EXPECT_EQ(p->write_byte('A'), kPrinterWriteFault);
  EXPECT_NE(p->describe().find(error), std::string::npos);
}

}  // namespace
}  // namespace platform
