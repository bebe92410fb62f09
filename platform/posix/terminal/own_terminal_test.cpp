/*
 * Tests is_own_terminal on pseudo-terminals. Each check runs in a forked child that has one
 * standard descriptor replaced by the pty's slave, so the test process keeps its own descriptors.
 * The child's exit status carries the answer.
 */
#include "platform/posix/terminal/own_terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {
namespace {

// A pseudo-terminal pair, closed at the end.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  Pty() {
    // The path stays empty when openpty fails, which the tests assert on before using it.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) path = ptsname(master);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
};

// is_own_terminal(path) in a child whose descriptor `fd` is the terminal.
bool own_in_child(int terminal, int fd, const std::string& path) {
  pid_t child = fork();
  if (child == 0) {
    dup2(terminal, fd);
    _exit(is_own_terminal(path) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child that ends by a signal counts as false, the same as exit status 1.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(OwnTerminal, TheTerminalOnAnyStandardDescriptorUnderAnyNameIsOurs) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  // The process id in the name keeps links of concurrent runs apart.
  std::string link =
      (std::filesystem::temp_directory_path() / ("own-terminal-" + std::to_string(getpid())))
          .string();
  ASSERT_EQ(symlink(pty.path.c_str(), link.c_str()), 0);
  for (int fd : {0, 1, 2}) {
    EXPECT_TRUE(own_in_child(pty.slave, fd, pty.path)) << fd;
    // The symlink checks that the device is recognised under another name, since stat follows the
    // link.
    EXPECT_TRUE(own_in_child(pty.slave, fd, link)) << fd;
  }
  unlink(link.c_str());
}

TEST(OwnTerminal, OtherDevicesAndFilesAreNot) {
  Pty ours;
  Pty other;
  ASSERT_FALSE(other.path.empty());
  EXPECT_FALSE(own_in_child(ours.slave, 1, other.path));
  EXPECT_FALSE(own_in_child(ours.slave, 1, "/dev/null"));
  EXPECT_FALSE(own_in_child(ours.slave, 1, "/etc/hostname"));
  EXPECT_FALSE(own_in_child(ours.slave, 1, ""));
  EXPECT_FALSE(own_in_child(ours.slave, 1, "/no/such/device"));
  EXPECT_EQ(own_terminal_refusal("/dev/null"), "");
}

TEST(OwnTerminal, DevTtyIsAlwaysTheProgramsOwn) {
  // Holds whenever a controlling terminal exists, since stat of /dev/tty then matches /dev/tty
  // itself.
  EXPECT_TRUE(is_own_terminal("/dev/tty"));
  EXPECT_EQ(own_terminal_refusal("/dev/tty"),
            "LPT1=/dev/tty is this program's own terminal: set LPT1 to the printer's device, a "
            "file or tcp:HOST");
}

}  // namespace
}  // namespace platform
