// The README's first command, as a new user runs it: scripts/run in a fresh
// clone of this repository (the package step left out: the packages are
// here), in a pseudo-terminal. It configures and builds a Release build of
// the programs, then SENDINK prints the sample into LPT1.PRN while the test
// answers its questions. Run again, it builds nothing and starts at once.
//
// A whole Release build: slow. With CMAKE_CXX_COMPILER_LAUNCHER set (ccache)
// the clone's build reuses the cache, as the clone is always made in the
// same place.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::minutes;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The settings of the build that the clone's build shares: the compiler
// cache and the parallelism, when the test's own environment sets them.
std::vector<std::string> build_environment() {
  std::vector<std::string> environment{"PLATEN_SKIP_PACKAGES=1"};
  for (const char* name :
       {"CMAKE_CXX_COMPILER_LAUNCHER", "CMAKE_BUILD_PARALLEL_LEVEL", "CCACHE_DIR", "CCACHE_BASEDIR",
        "CCACHE_NOHASHDIR", "CCACHE_MAXSIZE", "CCACHE_SLOPPINESS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

// The rows SENDINK sends for `text` at its default width of 80 columns, no
// margin: each line cut into rows of 80, every row ended by CR LF.
std::vector<std::string> expected_rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    for (size_t at = 0; at < line.size(); at += 80) rows.push_back(line.substr(at, 80) + "\r\n");
  }
  return rows;
}

class RunScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(PLATEN_SOURCE_DIR) / ".git"))
      GTEST_SKIP() << "the source is not a git checkout: nothing to clone";
    fs::remove_all(clone_);
    std::string command =
        "git clone --quiet '" + std::string(PLATEN_SOURCE_DIR) + "' '" + clone_.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(clone_);
  }

  Launch launch(std::vector<std::string> arguments) const {
    Launch l;
    l.arguments = std::move(arguments);
    l.environment = build_environment();
    l.directory = clone_.string();
    return l;
  }

  fs::path clone_ = PLATEN_RUN_CLONE_DIR;
};

// One test, so that the clone is built once.
TEST_F(RunScript, FreshCloneBuildsPrintsTheSampleAndRunAgainStartsAtOnce) {
  auto start = std::chrono::steady_clock::now();
  PtyProgram run((clone_ / "scripts/run").string(), launch({}));
  ASSERT_TRUE(run.wait_for_text("TO PRINTER (n,Y)?", minutes{25})) << run.screen_text();
  auto first_question = std::chrono::steady_clock::now() - start;
  std::cout << "[ time ] fresh clone to SENDINK's first question: "
            << std::chrono::duration_cast<std::chrono::seconds>(first_question).count() << " s\n";

  const std::pair<const char*, const char*> answers[] = {
      {"TO PRINTER (n,Y)?", "\r"},        {"CHOOSE (default=5)?", "\r"},
      {"USE DEFAULT LINE SPACING", "\r"}, {"LEFT MARGIN", "\r"},
      {"MAXIMUM WIDTH OF TEXT", "\r"},    {"DELAY BETWEEN CHARACTERS", "\r"},
      {"MAXIMUM NUMBER OF ROWS", "\r"},   {"AGAIN (from file selection) (n,y)?", "n\r"},
  };
  for (const auto& [question, keys] : answers) {
    ASSERT_TRUE(run.wait_for_text(question)) << question << "\n" << run.screen_text();
    run.send(keys);
  }
  EXPECT_EQ(run.wait_exit(), 0) << run.screen_text();

  std::string sample = read_file(clone_ / "programs/sample.txt");
  std::string printed = read_file(clone_ / "LPT1.PRN");
  ASSERT_FALSE(sample.empty());
  EXPECT_EQ(printed.rfind("\x1b@", 0), 0u) << "the printer is reset first";
  size_t at = 0;
  for (const std::string& row : expected_rows(sample)) {
    size_t found = printed.find(row, at);
    EXPECT_NE(found, std::string::npos) << "row missing or out of order: " << row;
    if (found != std::string::npos) at = found + row.size();
  }

  // Again, with a program chosen in lower case: nothing to configure or build.
  PtyProgram again((clone_ / "scripts/run").string(), launch({"sendink", "--version"}));
  EXPECT_EQ(again.wait_exit(), 0) << again.screen_text();
  std::string screen = again.screen_text();
  EXPECT_NE(screen.find("SENDINK 1.2a"), std::string::npos) << screen;
  EXPECT_NE(screen.find("no work to do"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Configuring"), std::string::npos) << screen;
}

}  // namespace
}  // namespace e2e
