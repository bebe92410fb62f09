/*
 * Tests TerminalOutput against a nonblocking pipe shrunk to a small capacity, standing in for a
 * slow terminal. They check that a draw that fits takes one write, that the unsent rest keeps its
 * order across tries, and that a closed reader drops the rest. They also check that send_until
 * stops at its deadline and that take_from empties a memory file.
 */
#include "platform/posix/terminal/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

// A pipe standing in for a terminal that takes `capacity` bytes, then is
// full until read.
class SlowTerminal : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
    // The kernel may round the requested size up, so the real capacity is read back and the tests
    // size their data on it.
    ASSERT_GT(fcntl(fds_[1], F_SETPIPE_SZ, 4096), 0);
    capacity_ = static_cast<size_t>(fcntl(fds_[1], F_GETPIPE_SZ));
  }
  void TearDown() override {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  std::string read_all() {
    std::string text;
    char buffer[1024];
    ssize_t n = 0;
    // The read end is nonblocking, so the loop ends on EAGAIN once the pipe is empty instead of
    // blocking.
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  static std::string pattern(size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
    return text;
  }
  int fds_[2] = {-1, -1};
  size_t capacity_ = 0;
};

TEST_F(SlowTerminal, ADrawThatFitsGoesInOneWrite) {
  TerminalOutput output;
  output.append("\x1b[H");
  output.append("row one");
  EXPECT_TRUE(output.send(fds_[1]));
  EXPECT_EQ(output.writes(), 1);
  EXPECT_EQ(read_all(), "\x1b[Hrow one");
  // An empty queue makes no write, so the count stays at one.
  EXPECT_TRUE(output.send(fds_[1]));  // nothing left: no write at all
  EXPECT_EQ(output.writes(), 1);
}

TEST_F(SlowTerminal, WhatDoesNotFitStaysInOrderForTheNextTry) {
  TerminalOutput output;
  // Three capacities plus 100 bytes need at least four writes, with the pipe drained between them.
  std::string draw = pattern(3 * capacity_ + 100);
  output.append(draw);
  std::string seen;
  int tries = 0;
  while (!output.send(fds_[1])) {
    EXPECT_FALSE(output.send(fds_[1]));  // full: returns at once, nothing lost
    seen += read_all();
    ASSERT_LT(++tries, 100);
  }
  seen += read_all();
  EXPECT_EQ(seen, draw);
  EXPECT_TRUE(output.empty());
  // Bytes queued behind a partly sent draw come after it.
  output.append(pattern(capacity_ + 1));
  // The first write fills the pipe and one byte stays queued; "tail" is appended behind it and
  // must arrive after that byte.
  EXPECT_FALSE(output.send(fds_[1]));
  output.append("tail");
  std::string rest = read_all();
  EXPECT_TRUE(output.send(fds_[1]));
  EXPECT_EQ(rest + read_all(), pattern(capacity_ + 1) + "tail");
}

TEST_F(SlowTerminal, AGoneTerminalDropsTheRest) {
  TerminalOutput output;
  output.append(pattern(capacity_ * 2));
  EXPECT_FALSE(output.send(fds_[1]));
  close(fds_[0]);
  fds_[0] = -1;
  // The programs ignore SIGPIPE; the error is what counts.
  sighandler_t previous = signal(SIGPIPE, SIG_IGN);
  EXPECT_TRUE(output.send(fds_[1]));
  signal(SIGPIPE, previous);
  EXPECT_TRUE(output.empty());
}

TEST_F(SlowTerminal, SendUntilGivesUpAtTheDeadline) {
  TerminalOutput output;
  output.append(pattern(capacity_ + 10));
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t now_ns = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  // A 2 ms deadline: the first write fills the pipe's capacity, nothing reads it, so exactly 10
  // bytes remain.
  EXPECT_FALSE(output.send_until(fds_[1], now_ns + 2'000'000));
  EXPECT_EQ(output.unsent(), 10u);
  read_all();
  EXPECT_TRUE(output.send_until(fds_[1], now_ns + 2'000'000'000));
}

TEST(TerminalOutput, TakesWhatWasWrittenToTheMemoryFileAndEmptiesIt) {
  int fd = memfd_create("draw", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  // With O_APPEND, writes after take_from's ftruncate land at the start of the file rather than at
  // the old offset.
  ASSERT_EQ(fcntl(fd, F_SETFL, O_APPEND), 0);
  TerminalOutput output;
  ASSERT_EQ(::write(fd, "first", 5), 5);
  output.take_from(fd);
  ASSERT_EQ(::write(fd, "second", 6), 6);
  output.take_from(fd);
  // The file is empty now, so this call changes nothing and the total stays 5 + 6 = 11 bytes.
  output.take_from(fd);  // nothing new
  EXPECT_EQ(output.unsent(), 11u);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_TRUE(output.send(fds[1]));
  char buffer[32] = {};
  EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 11);
  EXPECT_STREQ(buffer, "firstsecond");
  for (int f : {fd, fds[0], fds[1]}) close(f);
}

}  // namespace
}  // namespace platform
