// LPT1 end to end: the real programs in a pseudo-terminal printing to a
// network printer that hangs up (played by a thread of the test), to a
// capture on a full disk, to spellings of /dev; the line that says where
// the bytes went; values of LPT1 that are refused at start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tests/e2e/sender_e2e.h"

namespace e2e {
namespace {

// A raw print server on the loopback interface. kReadThenClose reads
// `first_read` bytes of the first connection and closes it (unread bytes
// make the system reset it); later connections are read to their end.
// kResetUnread resets the first connection, unread, once `first_read`
// bytes wait in it (a printer that reboots). kCloseAtOnce accepts every
// connection and closes it unread. A receive buffer of `receive_bytes`
// bounds what the system takes for the server before it reads.
class TestPrintServer {
 public:
  enum class Mode { kReadThenClose, kResetUnread, kCloseAtOnce };

  explicit TestPrintServer(Mode mode, size_t first_read = 0, int receive_bytes = 0)
      : mode_(mode), first_read_(first_read) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_bytes > 0)
      setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_bytes, sizeof receive_bytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this] { run(); });
  }
  ~TestPrintServer() {
    stop_ = true;
    thread_.join();
    for (const Connection& c : connections_)
      if (c.fd >= 0) close(c.fd);
    close(listener_);
  }

  std::string lpt1() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
  std::string name() const { return "127.0.0.1:" + std::to_string(port_); }
  // What each connection has read so far, in the order they came.
  std::vector<std::string> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> all;
    for (const Connection& c : connections_) all.push_back(c.bytes);
    return all;
  }

 private:
  struct Connection {
    int fd = -1;
    std::string bytes;
  };

  void run() {
    while (!stop_) {
      std::vector<pollfd> watched{{listener_, POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Connection& c : connections_)
          if (c.fd >= 0) watched.push_back({c.fd, POLLIN, 0});
      }
      if (poll(watched.data(), watched.size(), 20) <= 0) continue;
      if (watched[0].revents & POLLIN) accept_one();
      for (size_t i = 1; i < watched.size(); ++i)
        if (watched[i].revents) read_from(watched[i].fd);
    }
  }

  void accept_one() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode_ == Mode::kCloseAtOnce) {
      close(fd);
      fd = -1;
    }
    connections_.push_back({fd, {}});
  }

  void read_from(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < connections_.size(); ++i) {
      Connection& c = connections_[i];
      if (c.fd != fd) continue;
      if (i == 0 && mode_ == Mode::kResetUnread) {
        int waiting = 0;
        ioctl(fd, FIONREAD, &waiting);
        if (static_cast<size_t>(waiting) < first_read_) return;
        linger abort_now{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
        close(fd);
        c.fd = -1;
        return;
      }
      size_t room = 4096;
      if (i == 0) room = std::min(room, first_read_ - c.bytes.size());
      char buffer[4096];
      ssize_t n = read(fd, buffer, room);
      if (n > 0) c.bytes.append(buffer, static_cast<size_t>(n));
      if (n <= 0 || (i == 0 && c.bytes.size() >= first_read_)) {
        close(fd);
        c.fd = -1;
      }
    }
  }

  Mode mode_;
  size_t first_read_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Connection> connections_;
  std::thread thread_;
};

class Lpt1Run : public SenderE2e {
 protected:
  // A folder of its own name: the DOS aliases of the many sender-XXXXXX
  // folders other runs make and remove in the same temporary folder must
  // not move this one's alias between the start and the open of the file.
  void SetUp() override {
    if (!std::filesystem::exists(program_path("SENDINK"))) GTEST_SKIP() << "SENDINK not built";
    std::string pattern = (std::filesystem::temp_directory_path() / "lptone-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    capture_ = directory_ / "capture.prn";
  }
  Launch launch_to(const std::string& lpt1, std::vector<std::string> arguments) const {
    Launch l = launch(std::move(arguments));
    l.environment = {"LPT1=" + lpt1};
    return l;
  }
  // Twenty numbered lines of 60 characters.
  static std::string twenty_lines() {
    std::string text;
    for (int i = 10; i < 30; ++i) text += "line " + std::to_string(i) + std::string(53, '.') + "\n";
    return text;
  }
  // SENDINK's bytes for `text` with every default answer: the reset and
  // font 5, the rows, the reset and a line end after the file.
  static std::string sendink_bytes(std::string_view text) {
    std::string bytes =
        "\x1b@\x1b!\x24\x1b"
        "2";
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      bytes.append(text.substr(start, end - start)).append("\r\n");
      start = end + 1;
    }
    return bytes + "\x1b@\r\n";
  }
  // Up to the first row of the file: font 5, default spacing, margin 0,
  // width 80, the given delay, 50 rows per batch.
  static std::vector<std::pair<std::string, std::string>> questions(const std::string& delay) {
    return {{"TO PRINTER (n,Y)?", "\r"},        {"CHOOSE (default=5)?", "\r"},
            {"USE DEFAULT LINE SPACING", "\r"}, {"LEFT MARGIN", "\r"},
            {"MAXIMUM WIDTH OF TEXT", "\r"},    {"DELAY BETWEEN CHARACTERS", delay + "\r"},
            {"MAXIMUM NUMBER OF ROWS", "50\r"}};
  }
};

// A network printer that hangs up in the middle of a file: the fault
// dialog, never a silent reconnect. Enter connects again and the rest of
// the file arrives over the new connection; ESC abandons the file.
TEST_F(Lpt1Run, NetworkPrinterHangingUpMidFileIsAFault) {
  const std::string text = twenty_lines();
  const std::string all = sendink_bytes(text);
  for (bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "Enter" : "ESC");
    TestPrintServer server(TestPrintServer::Mode::kReadThenClose, 300);
    PtyProgram p(program_path("SENDINK"), launch_to(server.lpt1(), {write_file("a.txt", text)}));
    std::string failure;
    // A pause of 1 ms per character: the printer hangs up while the file
    // is still being sent.
    ASSERT_TRUE(answer(p, questions("1"), failure)) << failure;
    ASSERT_TRUE(p.wait_for_text("TO RETRY, ESC TO ABORT")) << p.screen_text();
    EXPECT_EQ(p.screen_text().find("END OF FILE"), std::string::npos) << p.screen_text();
    p.send(retry ? keys::kEnter : keys::kEscape);
    ASSERT_TRUE(p.wait_for_text(retry ? "END OF FILE" : "EXITED FILE")) << p.screen_text();
    ASSERT_TRUE(answer(p, {{"AGAIN (from file selection) (n,y)?", "n\r"}}, failure)) << failure;
    EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
    EXPECT_TRUE(p.wait_for_text("bytes sent to network printer " + server.name()))
        << p.screen_text();

    std::vector<std::string> got = server.received();
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0], all.substr(0, 300));
    std::string later;
    for (size_t i = 1; i < got.size(); ++i) later += got[i];
    if (retry) {
      // The rest came over the new connection, up to the closing reset;
      // only what the system had taken before the hang-up is missing.
      ASSERT_FALSE(later.empty());
      EXPECT_TRUE(all.size() >= later.size() && all.ends_with(later)) << later;
      EXPECT_TRUE(later.ends_with("line 29" + std::string(53, '.') + "\r\n\x1b@\r\n")) << later;
    } else {
      EXPECT_EQ(later.find("line 29"), std::string::npos) << later;
    }
  }
}

// A printer with a small receive buffer that resets the connection: the
// fault dialog, and Enter sends first what the printer never acknowledged,
// so every line arrives but at most what its receive buffer held (and what
// it read but never acknowledged may come twice). Without reading, or after reading a part.
TEST_F(Lpt1Run, NetworkPrinterResetLosesAtMostItsReceiveBuffer) {
  std::string text;
  for (int i = 100; i < 400; ++i) text += "line " + std::to_string(i) + std::string(53, '.') + "\n";
  const std::string all = sendink_bytes(text);
  constexpr int kReceiveBytes = 4096;
  struct Case {
    const char* name;
    TestPrintServer::Mode mode;
  };
  for (const Case& c : {Case{"reset unread", TestPrintServer::Mode::kResetUnread},
                        Case{"read, then reset", TestPrintServer::Mode::kReadThenClose}}) {
    SCOPED_TRACE(c.name);
    TestPrintServer server(c.mode, 2000, kReceiveBytes);
    PtyProgram p(program_path("SENDINK"), launch_to(server.lpt1(), {write_file("a.txt", text)}));
    std::string failure;
    auto script = questions("0");
    script.back().second = "400\r";  // the whole file in one batch
    script.push_back({"MORE THAN 60 ROWS, CONFIRM (n,Y)?", "\r"});
    ASSERT_TRUE(answer(p, script, failure)) << failure;
    ASSERT_TRUE(p.wait_for_text("TO RETRY, ESC TO ABORT")) << p.screen_text();
    EXPECT_NE(p.screen_text().find("Error number 8\n"), std::string::npos)
        << "the dialog shows the fault, not a ready printer\n"
        << p.screen_text();
    p.send(keys::kEnter);
    ASSERT_TRUE(p.wait_for_text("END OF FILE")) << p.screen_text();
    ASSERT_TRUE(answer(p, {{"AGAIN (from file selection) (n,y)?", "n\r"}}, failure)) << failure;
    EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();

    ASSERT_TRUE(p.wait_until([&] { return server.received().size() >= 2; })) << p.screen_text();
    std::vector<std::string> got = server.received();
    std::string later;
    for (size_t i = 1; i < got.size(); ++i) later += got[i];
    ASSERT_TRUE(all.starts_with(got[0]));
    // The file's bytes from where the printer stopped acknowledging to the
    // end, nothing left out. What the printer read but had not yet
    // acknowledged when it reset comes again (the program cannot know it
    // arrived); either way the gap or overlap is at most its buffer.
    size_t resumes_at = all.size() - later.size();
    ASSERT_TRUE(later.size() <= all.size() && all.ends_with(later)) << later.substr(0, 200);
    const size_t read = got[0].size();
    EXPECT_LE(resumes_at > read ? resumes_at - read : read - resumes_at, size_t{4} * kReceiveBytes)
        << "resumed at " << resumes_at << " after the printer read " << read;
  }
}

// A printer that accepts and closes at once prints nothing: every run of
// it ends in the fault dialog, never in "END OF FILE".
TEST_F(Lpt1Run, NetworkPrinterThatClosesAtOnceIsAFaultNeverTheEndOfTheFile) {
  TestPrintServer server(TestPrintServer::Mode::kCloseAtOnce);
  PtyProgram p(program_path("SENDINK"), launch_to(server.lpt1(), {write_file("a.txt", "abc\n")}));
  int faults = 0;
  bool end_of_file = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{60};
  while (p.running() && std::chrono::steady_clock::now() < deadline) {
    // Waiting through wait_until reaps the program, so the loop ends with it.
    p.wait_until([] { return false; }, milliseconds{300});
    std::string screen = p.screen_text();
    end_of_file = end_of_file || screen.find("END OF FILE") != std::string::npos;
    std::string row = p.row_text(p.cursor_row());
    if (row.find("TO RETRY, ESC TO ABORT") != std::string::npos) {
      ++faults;
      p.send(faults < 3 ? keys::kEnter : keys::kEscape);
    } else if (row.find("(n,y)?") != std::string::npos) {
      p.send("n\r");
    } else if (row.find('?') != std::string::npos) {
      p.send("\r");
    }
  }
  EXPECT_NE(p.wait_exit(), -1) << p.screen_text();
  EXPECT_GE(faults, 1) << p.screen_text();
  EXPECT_FALSE(end_of_file);
  EXPECT_EQ(p.screen_text().find("END OF FILE"), std::string::npos) << p.screen_text();
  for (const std::string& bytes : server.received()) EXPECT_EQ(bytes, "");
}

// After the terminal is given back: how many bytes went where, also when
// a signal ends the program; nothing, and no capture file, when nothing
// was printed.
TEST_F(Lpt1Run, SenderSaysWhereTheBytesWent) {
  const std::string text = "Dear reader,\nend\n";
  {
    PtyProgram p(program_path("SENDINK"), launch({write_file("a.txt", text)}));
    std::string failure;
    auto script = questions("");
    script.push_back({"AGAIN (from file selection) (n,y)?", "n\r"});
    ASSERT_TRUE(answer(p, script, failure)) << failure;
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_EQ(captured(), sendink_bytes(text));
    EXPECT_TRUE(p.wait_for_text("LPT1: " + std::to_string(captured().size()) +
                                " bytes appended to " + capture_.string() + " (capture file)"))
        << p.screen_text();
  }
  {
    SCOPED_TRACE("SIGTERM");
    std::filesystem::remove(capture_);
    PtyProgram p(program_path("SENDINK"), launch({write_file("a.txt", text)}));
    std::string failure;
    auto script = questions("");
    ASSERT_TRUE(answer(p, script, failure)) << failure;
    ASSERT_TRUE(p.wait_for_text("AGAIN (from file selection)")) << p.screen_text();
    p.kill(SIGTERM);
    EXPECT_EQ(p.wait_exit(), 128 + SIGTERM);
    EXPECT_TRUE(p.wait_for_text("LPT1: " + std::to_string(sendink_bytes(text).size()) +
                                " bytes appended to " + capture_.string() + " (capture file)"))
        << p.screen_text();
  }
  {
    SCOPED_TRACE("TO PRINTER n");
    std::filesystem::remove(capture_);
    PtyProgram p(program_path("SENDINK"), launch({write_file("a.txt", text)}));
    std::string failure;
    ASSERT_TRUE(answer(p,
                       {{"TO PRINTER (n,Y)?", "n\r"},
                        {"LEFT MARGIN", "\r"},
                        {"MAXIMUM WIDTH OF TEXT", "\r"},
                        {"DELAY BETWEEN CHARACTERS", "\r"},
                        {"MAXIMUM NUMBER OF ROWS", "\r"},
                        {"AGAIN (from file selection) (n,y)?", "n\r"}},
                       failure))
        << failure;
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_EQ(p.screen_text().find("LPT1:"), std::string::npos) << p.screen_text();
    EXPECT_FALSE(std::filesystem::exists(capture_));
  }
}

TEST_F(Lpt1Run, TunerSaysWhereTheBytesWent) {
  if (!std::filesystem::exists(program_path("TUNEDJ"))) GTEST_SKIP() << "TUNEDJ not built";
  Launch l;
  l.environment = {"LPT1=" + capture_.string()};
  PtyProgram p(program_path("TUNEDJ"), l);
  ASSERT_TRUE(p.wait_for_text("marGins")) << p.screen_text();
  EXPECT_FALSE(std::filesystem::exists(capture_)) << "created before the first byte";
  p.send("l");
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text(" 9")) << p.screen_text();
  p.send(keys::kDown);
  p.send(keys::kEnter);
  ASSERT_TRUE(p.wait_for_text("Printer set")) << p.screen_text();
  ASSERT_TRUE(p.wait_until([&] {
    return p.screen_text().find("Printer set") == std::string::npos;
  })) << p.screen_text();
  p.send(keys::alt('x'));
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
  EXPECT_EQ(captured(), "\x1b&l4D");
  EXPECT_TRUE(p.wait_for_text("LPT1: 5 bytes appended to " + capture_.string() + " (capture file)"))
      << p.screen_text();
}

// The screen comes first: a tuner does not connect to a network printer
// before it has drawn its menus, so a printer that does not answer never
// keeps the screen blank.
TEST_F(Lpt1Run, TunerDrawsBeforeItConnects) {
  if (!std::filesystem::exists(program_path("TUNEDJ"))) GTEST_SKIP() << "TUNEDJ not built";
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  ASSERT_EQ(listen(listener, 4), 0);
  Launch l;
  l.environment = {"LPT1=tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port))};
  PtyProgram p(program_path("TUNEDJ"), l);
  ASSERT_TRUE(p.wait_for_text("marGins")) << p.screen_text();
  pollfd pending{listener, POLLIN, 0};
  EXPECT_EQ(poll(&pending, 1, 0), 0) << "connected before the menus were drawn";
  p.send(keys::alt('x'));
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
  close(listener);
}

// A value of LPT1 that cannot be understood stops every program at start,
// before anything is drawn, with the reason on standard error.
TEST_F(Lpt1Run, MalformedLpt1IsRefusedAtStartByEveryProgram) {
  for (const char* name :
       {"SENDWHL", "SENDINK", "SENDBUB", "TUNEDJ", "TUNEINK", "TUNEBUB", "LPTSTAT"}) {
    if (!std::filesystem::exists(program_path(name))) continue;
    for (const char* value : {"tcp:::1:9203", "TCP:printer:91OO"}) {
      SCOPED_TRACE(std::string(name) + " " + value);
      Launch l = launch_to(value, {});
      if (std::string_view(name).starts_with("SEND")) l.arguments = {write_file("a.txt", "x\n")};
      PtyProgram p(program_path(name), l);
      EXPECT_EQ(p.wait_exit(), 2) << p.screen_text();
      std::string screen = p.screen_text();
      EXPECT_NE(screen.find(std::string(name) + ": LPT1=" + value + ": "), std::string::npos)
          << screen;
      EXPECT_EQ(screen.find("Ver"), std::string::npos) << "drawn: " << screen;
      EXPECT_FALSE(std::filesystem::exists(capture_));
    }
  }
}

// However /dev is spelt, and through a link, printing creates nothing
// there: the printer is a missing device.
TEST_F(Lpt1Run, NoSpellingOfDevCreatesAFileThere) {
  const std::string name = "platen-e2e-" + std::to_string(getpid());
  const std::string in_dev = "/dev/" + name;
  std::filesystem::create_symlink(in_dev, directory_ / "link.prn");
  for (const std::string& value : {"//dev/" + name, "/./dev/" + name, "/tmp/../dev/" + name,
                                   (directory_ / "link.prn").string()}) {
    SCOPED_TRACE(value);
    PtyProgram p(program_path("SENDINK"), launch_to(value, {write_file("a.txt", "x\n")}));
    std::string failure;
    ASSERT_TRUE(answer(p, {{"TO PRINTER (n,Y)?", "\r"}}, failure)) << failure;
    ASSERT_TRUE(p.wait_for_text("TO RETRY, ESC TO ABORT")) << p.screen_text();
    EXPECT_TRUE(p.wait_for_text("Printer is not ready")) << p.screen_text();
    p.send(keys::kEscape);
    EXPECT_NE(p.wait_exit(), -1) << p.screen_text();
    EXPECT_FALSE(std::filesystem::exists(in_dev)) << "created " << in_dev;
    std::filesystem::remove(in_dev);
  }
}

// A capture on a full disk: the fault dialog says the paper ran out.
TEST_F(Lpt1Run, FullCaptureDiskShowsOutOfPaper) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  std::filesystem::path small = directory_ / "small";
  std::filesystem::create_directory(small);
  if (system(("mount -t tmpfs -o size=16k platen-e2e-full '" + small.string() + "'").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    std::string at;
    ~Unmount() { system(("umount '" + at + "'").c_str()); }
  } unmount{small.string()};
  // One page is left free: the set-up fits, the file does not.
  const char block[4096] = {};
  std::ofstream(small / "page", std::ios::binary).write(block, sizeof block);
  {
    std::ofstream filler(small / "filler", std::ios::binary);
    while (filler.write(block, sizeof block)) {
    }
  }
  std::filesystem::remove(small / "page");
  std::string text;
  for (int i = 0; i < 100; ++i) text += std::string(60, 'x') + "\n";
  PtyProgram p(program_path("SENDINK"),
               launch_to((small / "job.prn").string(), {write_file("a.txt", text)}));
  std::string failure;
  auto script = questions("");
  script.back().second = "200\r";  // the whole file in one batch
  script.push_back({"MORE THAN 60 ROWS, CONFIRM", "\r"});
  ASSERT_TRUE(answer(p, script, failure)) << failure;
  ASSERT_TRUE(p.wait_for_text("TO RETRY, ESC TO ABORT")) << p.screen_text();
  EXPECT_TRUE(p.wait_for_text("Error decoding: Out of paper/IO error/")) << p.screen_text();
  p.send(keys::kEscape);
  ASSERT_TRUE(p.wait_for_text("EXITED FILE")) << p.screen_text();
  ASSERT_TRUE(answer(p, {{"AGAIN (from file selection) (n,y)?", "n\r"}}, failure)) << failure;
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
}

}  // namespace
}  // namespace e2e
