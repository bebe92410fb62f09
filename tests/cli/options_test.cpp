// Every installed program's --help, -h, --version and a refused --option,
// run for real without a terminal: a new session (no controlling terminal),
// TERM unset, standard input from /dev/null. Checks the exit code, which
// stream the text went to, and that nothing was left in the directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one run left behind: the exit code as wait_bounded gives it, and the text of each stream;
// out stays empty when standard output went to a path the caller named.
struct Outcome {
  int exit_code = -1;  // -1: did not end in time, or was killed
  std::string out;
  std::string err;
};

// Splits PLATEN_PROGRAM_LIST at white space, so "A B" gives {"A", "B"}; an empty list gives no
// programs, and every loop below then checks nothing.
std::vector<std::string> installed_programs() {
  std::vector<std::string> names;
  std::istringstream words(PLATEN_PROGRAM_LIST);
  for (std::string name; words >> name;) names.push_back(name);
  return names;
}

// A file that cannot be opened reads as the empty string, so a missing out or err file compares
// equal to no output at all.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ProgramOptionsRun : public ::testing::Test {
 protected:
  // mkdtemp rewrites the X's of pattern in place, so root_ takes the created name; cwd/ is where
  // the child runs and what cwd_is_empty looks at, while out and err sit beside it and never count
  // as left behind.
  void SetUp() override {
    char pattern[] = "/tmp/platen-options-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "cwd");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs `program` with `arguments` in the empty directory cwd/, its
  // standard output going to `stdout_path` (empty: a file read back).
  Outcome run(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& stdout_path = "") {
    std::string path = std::string(PLATEN_BIN_DIR) + "/" + program;
    fs::path out = stdout_path.empty() ? root_ / "out" : fs::path(stdout_path);
    fs::path err = root_ / "err";
    pid_t pid = fork();
    if (pid == 0) child(path, arguments, out, err);
    Outcome outcome;
    outcome.exit_code = wait_bounded(pid);
    // A caller-named path such as /dev/full is not read back.
    if (stdout_path.empty()) outcome.out = read_file(out);
    outcome.err = read_file(err);
    return outcome;
  }

  bool cwd_is_empty() const { return fs::is_empty(root_ / "cwd"); }

 private:
  [[noreturn]] void child(const std::string& path, const std::vector<std::string>& arguments,
                          const fs::path& out, const fs::path& err) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit status 126 marks a child that could not be set up and 127 a failed execv, so either one
    // shows up as a wrong exit code rather than a hang.
    if (in < 0 || o < 0 || e < 0 || chdir((root_ / "cwd").c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    // The programs run without the runner's TERM and LPT1 values, so what they print does not
    // depend on the caller's environment.
    unsetenv("TERM");
    unsetenv("LPT1");
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // _exit skips atexit handlers and stream flushes, so the child never writes out buffers it
    // copied from the test process.
    _exit(127);
  }

  // Polls every 5 ms for at most 20 s; a program still running then is killed and reaped, and both
  // that and a death by signal give -1.
  static int wait_bounded(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
};

// Programs named in the list but absent from PLATEN_BIN_DIR are skipped rather than failed.
bool built(const std::string& program) {
  return fs::exists(std::string(PLATEN_BIN_DIR) + "/" + program);
}

TEST_F(ProgramOptionsRun, HelpAndVersionOnStandardOutputWithoutATerminal) {
  for (const std::string& program : installed_programs()) {
    if (!built(program)) continue;
    SCOPED_TRACE(program);
    Outcome help = run(program, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out, "");
    EXPECT_EQ(help.err, "");
    Outcome short_help = run(program, {"-h"});
    EXPECT_EQ(short_help.exit_code, 0);
    EXPECT_EQ(short_help.out, help.out);

    Outcome version = run(program, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(starts_with(version.out, program + " ")) << version.out;
    EXPECT_TRUE(contains(version.out, "(Platen ")) << version.out;
    // The only newline is the last byte, so the version is one line; an empty output also passes
    // here, because size() - 1 wraps to npos, and fails the starts_with check instead.
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(cwd_is_empty()) << "a help or version run left a file behind";
  }
}

TEST_F(ProgramOptionsRun, UnknownDoubleDashOptionIsRefusedNeverAFileName) {
  for (const std::string& program : installed_programs()) {
    if (!built(program)) continue;
    SCOPED_TRACE(program);
    // The option is tried alone and after a file name, so it must be refused wherever it stands
    // rather than taken as a second file.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--bogus"}, {"letter.txt", "--bogus"}}) {
      Outcome refused = run(program, arguments);
      EXPECT_EQ(refused.exit_code, 2);
      EXPECT_EQ(refused.out, "");
      EXPECT_TRUE(starts_with(refused.err, program + ": unknown option '--bogus'\n"))
          << refused.err;
      EXPECT_TRUE(contains(refused.err, "Usage: " + program)) << refused.err;
    }
    EXPECT_TRUE(cwd_is_empty()) << "a refused option left a file behind";
  }
}

TEST_F(ProgramOptionsRun, SendersHelpIsTheHelpOfQuestionMark) {
  for (const std::string& program : installed_programs()) {
    // Only programs whose names start with SEND are checked, and their "?" must print exactly the
    // text of --help.
    if (!starts_with(program, "SEND") || !built(program)) continue;
    SCOPED_TRACE(program);
    Outcome help = run(program, {"--help"});
    Outcome designed = run(program, {"?"});
    EXPECT_EQ(designed.exit_code, 0);
    EXPECT_EQ(help.out, designed.out);
    EXPECT_TRUE(contains(help.out, "Prints text files to")) << help.out;
  }
}

TEST_F(ProgramOptionsRun, TunersUsageNamesTheirKeysAndLpt1) {
  for (const std::string& program : installed_programs()) {
    if (!starts_with(program, "TUNE") || !built(program)) continue;
    SCOPED_TRACE(program);
    Outcome help = run(program, {"--help"});
    for (const char* word : {"Usage: ", "F9", "Alt-X", "Esc", "Enter", "F5", "LPT1", "LPT1.PRN"})
      EXPECT_TRUE(contains(help.out, word)) << word << " missing from:\n" << help.out;
  }
}

TEST_F(ProgramOptionsRun, HelpThatCannotBeWrittenIsAFailure) {
  for (const std::string& program : installed_programs()) {
    if (!built(program)) continue;
    SCOPED_TRACE(program);
    // Writes to /dev/full fail, so a program that ignores the failed write of its help exits 0
    // here instead of 1.
    Outcome full = run(program, {"--help"}, "/dev/full");
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_TRUE(contains(full.err, "cannot write")) << full.err;
  }
}

}  // namespace
