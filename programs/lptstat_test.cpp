// LPTSTAT end to end: the real binary with LPT1 pointing at real objects.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
  std::string out;
  int exit_code = -1;
};

struct LptstatTest : ::testing::Test {
  void SetUp() override {
    char pattern[] = "/tmp/platen-lptstat-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Runs LPTSTAT in `dir` with LPT1 set to `lpt1` (null: unset).
  Outcome lptstat(const char* lpt1, const std::string& args = "") {
    std::string command =
        "cd '" + dir + "' && " +
        (lpt1 ? "LPT1='" + std::string(lpt1) + "' " : std::string("env -u LPT1 ")) +
        LPTSTAT_BINARY + " " + args + " 2>&1";
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::string dir;
};

TEST_F(LptstatTest, CaptureFileIsReadyAndLeftAlone) {
  std::string path = dir + "/job.prn";
  std::ofstream(path) << "keep";
  Outcome run = lptstat(path.c_str());
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out, "LPT1 goes to: capture file " + path +
                         "\nStatus: 144 = Not Busy/Selected/\nThe printer is ready.\n");
  EXPECT_EQ(read_file(path), "keep");
}

TEST_F(LptstatTest, UnsetLpt1IsLpt1PrnAndAskingCreatesNothing) {
  Outcome run = lptstat(nullptr);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("capture file " + dir + "/LPT1.PRN"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("LPT1 is not set"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("does not exist yet"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/LPT1.PRN"));
}

TEST_F(LptstatTest, DevFullIsAReadyCharacterDevice) {
  Outcome run = lptstat("/dev/full");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out,
            "LPT1 goes to: character device /dev/full\n"
            "Status: 144 = Not Busy/Selected/\nThe printer is ready.\n");
}

TEST_F(LptstatTest, MissingUsbPrinterIsNotReady) {
  Outcome run = lptstat("/dev/usb/lp9");
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_EQ(run.out,
            "LPT1 goes to: parallel/USB printer /dev/usb/lp9\n"
            "Note: No such file or directory\n"
            "Status: 8 = IO error/\nThe printer is not ready.\n");
}

TEST_F(LptstatTest, FifoWithoutReaderIsNotReady) {
  std::string path = dir + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Outcome run = lptstat(path.c_str());
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find("capture FIFO " + path), std::string::npos) << run.out;
}

TEST_F(LptstatTest, BadSerialSettingsAreExplained) {
  Outcome run = lptstat("/dev/ttyUSB0:4801,e,7,2");
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find("baud rate 4801 is not supported"), std::string::npos) << run.out;
}

TEST_F(LptstatTest, HelpAndUsage) {
  Outcome help = lptstat(nullptr, "?");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("LPT1=/dev/usb/lp0"), std::string::npos) << help.out;
  EXPECT_EQ(lptstat(nullptr, "extra").exit_code, 2);
}

}  // namespace
