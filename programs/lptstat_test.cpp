// LPTSTAT end to end: the real binary with LPT1 pointing at real objects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The result of one run: standard output and standard error together, and the exit code, which
// stays -1 when popen fails or the program does not exit normally.
struct Outcome {
  std::string out;
  int exit_code = -1;
};

// Each test gets a fresh temporary folder, which is also the working folder of every run; TearDown
// removes it with all it holds.
struct LptstatTest : ::testing::Test {
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the new folder's name; the
    // folder is made with mode 0700.
    char pattern[] = "/tmp/platen-lptstat-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Runs LPTSTAT in `dir` with LPT1 set to `lpt1` (null: unset).
  // `as` runs it through a command such as setpriv.
  Outcome lptstat(const char* lpt1, const std::string& args = "", const std::string& as = "") {
    // `env -u LPT1` makes an unset LPT1 really unset even when the test runner has one; `2>&1`
    // merges the streams so a test can compare the whole output of a refusal; `as` goes before the
    // binary so it wraps the program alone.
    std::string command =
        "cd '" + dir + "' && " +
        (lpt1 ? "LPT1='" + std::string(lpt1) + "' " : std::string("env -u LPT1 ")) + as + " " +
        LPTSTAT_BINARY + " " + args + " 2>&1";
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    // Reads until end of file, so the whole output is kept however long it is.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    int status = pclose(pipe);
    // A run ended by a signal leaves -1, which no expected exit code matches.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // Reads the whole file byte for byte; a missing file gives an empty string.
  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::string dir;
};

// An existing capture file is ready, and asking about it must neither truncate it nor write to it.
TEST_F(LptstatTest, CaptureFileIsReadyAndLeftAlone) {
  std::string path = dir + "/job.prn";
  std::ofstream(path) << "keep";
  Outcome run = lptstat(path.c_str());
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out, "LPT1 goes to: capture file " + path +
                         "\nStatus: 144 = Not Busy/Selected/\nThe printer is ready.\n");
  // The content is unchanged, so the open made by the inspection did not truncate the file.
  EXPECT_EQ(read_file(path), "keep");
}

TEST_F(LptstatTest, UnsetLpt1IsLpt1PrnAndAskingCreatesNothing) {
  // With LPT1 unset, the default capture file is LPT1.PRN in the working folder, which is `dir`.
  Outcome run = lptstat(nullptr);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("capture file " + dir + "/LPT1.PRN"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("LPT1 is not set"), std::string::npos) << run.out;
  // This note comes from main's missing_capture check, made because the status alone says ready.
  EXPECT_NE(run.out.find("does not exist yet"), std::string::npos) << run.out;
  // Asking created no file: the inspection opens without creating.
  EXPECT_FALSE(std::filesystem::exists(dir + "/LPT1.PRN"));
}

// /dev/full is a character device that exists on every Linux system, so the test can run without a
// printer.
TEST_F(LptstatTest, DevFullIsAReadyCharacterDevice) {
  Outcome run = lptstat("/dev/full");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out,
            "LPT1 goes to: character device /dev/full\n"
            "Status: 144 = Not Busy/Selected/\nThe printer is ready.\n");
}

// A device path that does not exist is not ready, and the error text of the failed open is shown
// as the note.
TEST_F(LptstatTest, MissingUsbPrinterIsNotReady) {
  Outcome run = lptstat("/dev/usb/lp9");
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_EQ(run.out,
            "LPT1 goes to: parallel/USB printer /dev/usb/lp9\n"
            "Note: No such file or directory\n"
            "Status: 8 = IO error/\nThe printer is not ready.\n");
}

// A FIFO that no program reads from is not ready; only the description is checked here, not the
// note.
TEST_F(LptstatTest, FifoWithoutReaderIsNotReady) {
  std::string path = dir + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Outcome run = lptstat(path.c_str());
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find("capture FIFO " + path), std::string::npos) << run.out;
}

// 4801 is not a supported rate, so LPT1 is refused at parsing: exit 2 and a single line on
// standard error, with nothing about the status.
TEST_F(LptstatTest, BadSerialSettingsAreRefused) {
  Outcome run = lptstat("/dev/ttyUSB0:4801,e,7,2");
  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_EQ(run.out,
            "LPTSTAT: LPT1=/dev/ttyUSB0:4801,e,7,2: baud rate 4801 is not supported (110 to "
            "115200)\n");
}

// The verdict is the one printing would meet, and the note says why: a
// missing folder, a name too long, a file of the system's /proc (which
// root may open but not write), a spelling of /dev.
TEST_F(LptstatTest, NotReadyWhenPrintingWouldFailAndSaysWhy) {
  // 300 characters, more than the limit of 255 that the note names.
  const std::string long_name(300, 'x');
  struct Case {
    std::string lpt1;
    std::string says;
  } cases[] = {
      {dir + "/missing/job.prn", "Note: the folder " + dir + "/missing does not exist\n"},
      {dir + "/" + long_name, "Note: the name is too long (300 characters, at most 255)\n"},
      {"/proc/version", "proc file system"},
      {"//dev/platen-lptstat-missing", "character device /dev/platen-lptstat-missing\n"},
      {dir + "/link.prn", "character device /dev/platen-lptstat-missing\n"},
  };
  // A link in `dir` pointing into /dev: the expected text shows the link's target being described,
  // not the link.
  std::filesystem::create_symlink("/dev/platen-lptstat-missing", dir + "/link.prn");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpt1);
    Outcome run = lptstat(c.lpt1.c_str());
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("The printer is not ready."), std::string::npos) << run.out;
  }
  // No case created the missing /dev path.
  EXPECT_FALSE(std::filesystem::exists("/dev/platen-lptstat-missing"));
  std::filesystem::remove(dir + "/link.prn");
  // Once the link is removed `dir` must be empty, so no case created a capture file.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// LPT1=pdf: is checked as every other value: a PDF that cannot be made is
// refused with the reason and exit code 2.
TEST_F(LptstatTest, PdfThatCannotBeMadeIsRefused) {
  // A folder named like a PDF, for the case whose name ends in .pdf but which cannot be a file.
  std::filesystem::create_directory(dir + "/adir.pdf");
  const std::string cases[][2] = {
      {"pdf:noext", "the name of the PDF must end in .pdf"},
      {"pdf:adir.pdf", dir + "/adir.pdf is a folder"},
      {"pdf:" + dir + "/nodir/x.pdf", "the folder " + dir + "/nodir does not exist"},
      {"pdf:/dev/shm/platen-lptstat.pdf",
       "a file is never created under /dev (/dev/shm/platen-lptstat.pdf)"},
  };
  for (const auto& [lpt1, why] : cases) {
    SCOPED_TRACE(lpt1);
    Outcome run = lptstat(lpt1.c_str());
    EXPECT_EQ(run.exit_code, 2) << run.out;
    EXPECT_EQ(run.out, "LPTSTAT: LPT1=" + lpt1 + ": " + why + "\n");
  }
  // The refused /dev PDF left behind no .prn file beside it either.
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/platen-lptstat.pdf.prn"));
}

// While another program prints into a capture file or the virtual
// printer (it holds the file's lock), the printer is busy.
TEST_F(LptstatTest, BusyWhileAnotherProgramPrintsIntoIt) {
  // `locked` is the file that another program would hold: the capture file itself, or for pdf: the
  // .prn file beside the PDF.
  struct Case {
    std::string lpt1, locked;
  } cases[] = {
      {dir + "/job.prn", dir + "/job.prn"},
      {"pdf:" + dir + "/out.pdf", dir + "/out.pdf.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpt1);
    // The test process plays the other program: it creates the file and holds an exclusive flock
    // on it during the first run.
    const int fd = ::open(c.locked.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Outcome run = lptstat(c.lpt1.c_str());
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_NE(run.out.find("Note: another program prints into " + c.locked + "\n"),
              std::string::npos)
        << run.out;
    // A held lock gives status 16, not the 144 of a ready printer.
    EXPECT_NE(run.out.find("Status: 16 = "), std::string::npos) << run.out;
    ::close(fd);
    // Once the descriptor is closed the lock is gone, and the same LPT1 is ready again.
    run = lptstat(c.lpt1.c_str());
    EXPECT_EQ(run.exit_code, 0) << run.out;
  }
}

// A folder on a read-only file system and one without write permission
// are told apart. Root mounts the read-only one and asks as nobody.
TEST_F(LptstatTest, ReadOnlyFileSystemAndMissingPermissionAreToldApart) {
  // Only root can mount a file system here, and the second half needs root to drop to another
  // user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a read-only file system";
  std::string ro = dir + "/ro";
  std::filesystem::create_directory(ro);
  // Environments that forbid mounting, such as some containers, skip instead of failing.
  if (system(("mount -t tmpfs -o ro,size=64k platen-ro '" + ro + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  Outcome read_only = lptstat((ro + "/job.prn").c_str());
  // Unmounted right after the run and before any expectation, so TearDown can still remove `dir`
  // whatever the outcome.
  system(("umount '" + ro + "'").c_str());
  EXPECT_EQ(read_only.exit_code, 1) << read_only.out;
  EXPECT_NE(read_only.out.find("Note: the file system of " + ro + " is read-only\n"),
            std::string::npos)
      << read_only.out;

  // mkdtemp made `dir` 0700; opening it to everyone lets user 65534 reach `locked` inside it.
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  std::string locked = dir + "/locked";
  std::filesystem::create_directory(locked);
  // Only the owner, root, may write in `locked`, so user 65534 can enter the folder but not create
  // the file there.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  // setpriv runs LPTSTAT as user and group 65534 with no extra groups, so root's rights play no
  // part.
  Outcome denied = lptstat((locked + "/job.prn").c_str(), "",
                           "setpriv --reuid=65534 --regid=65534 --clear-groups");
  EXPECT_EQ(denied.exit_code, 1) << denied.out;
  EXPECT_NE(denied.out.find("Note: no write permission in " + locked + "\n"), std::string::npos)
      << denied.out;
}

// Asking about a serial printer reads the line and changes nothing of it.
TEST_F(LptstatTest, SerialLineSettingsAreLeftAlone) {
  // A pseudo-terminal pair stands for the serial line; the slave side is what LPT1 names.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  int line = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(line, &before), 0);
  // 9600 baud differs from the 4800 in LPT1, so a run that applied its settings would show in the
  // speed read afterwards.
  cfsetospeed(&before, B9600);
  ASSERT_EQ(tcsetattr(line, TCSANOW, &before), 0);
  Outcome run = lptstat((slave + ":4800,e,7,2").c_str());
  termios after{};
  ASSERT_EQ(tcgetattr(line, &after), 0);
  // The line is ready, and its speed and its control and output flags are as they were before the
  // run.
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(cfgetospeed(&after), B9600);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(line);
  close(master);
}

TEST_F(LptstatTest, HelpAndUsage) {
  // "?" is the program's own help word: the usage goes to standard output with exit code 0.
  Outcome help = lptstat(nullptr, "?");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("LPT1=/dev/usb/lp0"), std::string::npos) << help.out;
  // Any other extra word prints the usage on standard error and ends with 2.
  EXPECT_EQ(lptstat(nullptr, "extra").exit_code, 2);
}

}  // namespace
