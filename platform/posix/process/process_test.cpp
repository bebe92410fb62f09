/*
 * Runs PosixProcess with real children and descriptors. Each ChildTest gets a fresh temporary
 * directory, writes a shell script there as the child, and reads back what the child wrote. Other
 * tests check the spawn error mapping, the environment copy, and UTF-8 output through a pipe.
 * Death tests check the exit paths.
 */
#include "platform/posix/process/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

class ChildTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the created directory's
    // path.
    char pattern[] = "/tmp/platen-process-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // rmdir succeeds only on an empty directory, so the two files the tests may create go first.
  void TearDown() override {
    std::remove((dir_ + "/env.txt").c_str());
    std::remove((dir_ + "/child").c_str());
    rmdir(dir_.c_str());
  }
  // The mode decides whether the child can start: 0700 makes the script executable, while 0600
  // leaves it unexecutable.
  std::string write_script(const std::string& body, mode_t mode) {
    std::string path = dir_ + "/child";
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), mode);
    return path;
  }
  std::string read(const std::string& name) {
    std::stringstream text;
    text << std::ifstream(dir_ + "/" + name).rdbuf();
    return text.str();
  }
  std::string dir_;
};

TEST_F(ChildTest, ChildGetsExactlyTheGivenEnvironmentAndNoArguments) {
  std::string child =
      write_script("echo \"$# $PROMPT\" > \"$OUT\"; env | sort >> \"$OUT\"\n", 0700);
  PosixProcess process;
  ChildResult result = process.run_child(
      child, {"OUT=" + dir_ + "/env.txt", "PROMPT=$p$g[QZ] ", "PATH=/usr/bin:/bin"});
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.dos_error, 0);
  std::string text = read("env.txt");
  // $# is 0 because argv holds only the program, and PROMPT arrives with its $ and brackets
  // unexpanded.
  EXPECT_EQ(text.substr(0, text.find('\n')), "0 $p$g[QZ] ");
  // No HOME shows the child got only the given variables, not this process's.
  EXPECT_EQ(text.find("HOME="), std::string::npos) << text;
}

TEST_F(ChildTest, ProgramThatCannotStartGivesTheDosError) {
  PosixProcess process;
  ChildResult missing = process.run_child(dir_ + "/no-such-shell", {});
  EXPECT_FALSE(missing.ran);
  EXPECT_EQ(missing.dos_error, 2);
  ChildResult not_executable = process.run_child(write_script("exit 0\n", 0600), {});
  EXPECT_FALSE(not_executable.ran);
  // A permission error also maps to 2, the same as a missing file.
  EXPECT_EQ(not_executable.dos_error, 2);
}

TEST(Process, SpawnErrorsBecomeDosErrors) {
  EXPECT_EQ(dos_error_of_spawn(ENOENT), 2);
  EXPECT_EQ(dos_error_of_spawn(EACCES), 2);
  EXPECT_EQ(dos_error_of_spawn(ENOMEM), 8);
  EXPECT_EQ(dos_error_of_spawn(EAGAIN), 8);
}

TEST(Process, EnvironmentIsTheProcessEnvironment) {
  setenv("PLATEN_PROCESS_TEST", "yes", 1);
  PosixProcess process;
  std::vector<std::string> env = process.environment();
  EXPECT_NE(std::find(env.begin(), env.end(), "PLATEN_PROCESS_TEST=yes"), env.end());
}

TEST(Process, StandardOutputIsUtf8) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Flushes stdio first so buffered test output does not go into the pipe.
  fflush(stdout);
  int saved = dup(1);
  dup2(pipe_fds[1], 1);
  PosixProcess process;
  process.write_stdout("K\x84yt\xe1 \xc9\xcd\xbb\r\n");
  dup2(saved, 1);
  close(saved);
  close(pipe_fds[1]);
  char buffer[64] = {};
  ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
  close(pipe_fds[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "K\u00e4yt\u00df \u2554\u2550\u2557\r\n");
}

TEST(ProcessDeathTest, AFailedStandardOutputWriteEndsTheProgramWith160) {
  auto write_to_full_disk = [] {
    int full = open("/dev/full", O_WRONLY);
    dup2(full, 1);
    PosixProcess process;
    process.write_stdout("help text\r\n");
  };
  // Every write to /dev/full fails, so write_stdout halts with 160.
  EXPECT_EXIT(write_to_full_disk(), testing::ExitedWithCode(160), "");
}

TEST(ProcessDeathTest, HaltRunsTheHookAndExitsWithTheCode) {
  PosixProcess process;
  process.set_before_exit([] { std::fputs("terminal given back\n", stderr); });
  EXPECT_EXIT(process.halt(160), testing::ExitedWithCode(160), "terminal given back");
}

}  // namespace
}  // namespace platform
