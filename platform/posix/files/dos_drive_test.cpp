/*
 * Tests that drive C: over a temporary tree shows host names as 8.3 names or ~N aliases, finds
 * typed DOS paths without regard to case, and reports files, named pipes, attributes, space and
 * errors the way DOS expects. The fixture's drive is built before any test file exists, so every
 * test also checks that lookups see files added after the drive was made. The helpers reduce a
 * search to its list of names and an open to its first line or an "<error N>" string, so each
 * expectation compares plain strings or vectors.
 */
#include "platform/posix/files/dos_drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/posix/files/test_tree.h"

namespace platform {
namespace {

// Drive C: over a temporary tree, the current directory C:\HOME\ANN.
struct DosDriveTest : ::testing::Test {
  TestTree tree;
  // The tree is declared first, so it already exists when the drive is built from its root and
  // from the home/ann directory it creates.
  DosDrive drive{tree.root(), tree.directory("home/ann")};

  std::vector<std::string> names(std::string_view pattern) {
    std::vector<std::string> found;
    // Only the names are kept, in the order the search returns them, so expectations also check
    // that order.
    for (const DosDirEntry& entry : drive.search(pattern)) found.push_back(entry.name);
    return found;
  }
  std::string first_line(std::string_view dos_path) {
    OpenedTextFile opened = drive.open_text(dos_path);
    // A failed open becomes text carrying the DOS error code, so case tables can expect an error
    // in the same column as a line.
    if (!opened.file) return "<error " + std::to_string(opened.error) + ">";
    std::string line;
    // Only the first line is read and its status is ignored, so an empty file gives "".
    opened.file->read_line(line);
    return line;
  }
};

TEST_F(DosDriveTest, CurrentDirectoryInDosForm) {
  EXPECT_EQ(drive.current_directory('C'), "C:\\HOME\\ANN");
  EXPECT_EQ(drive.expand_path("x.txt").path, "C:\\HOME\\ANN\\X.TXT");
  EXPECT_EQ(DosDrive(tree.root(), tree.root()).current_directory('C'), "C:\\");
  // A current directory outside the drive's root falls back to the root.
  EXPECT_EQ(DosDrive(tree.path("home"), "/").current_directory('C'), "C:\\");
  // "My Documents" holds a space and is longer than eight characters, so the current directory
  // shows its alias MYDOCU~1 rather than the host name.
  tree.directory("My Documents/sub");
  EXPECT_EQ(DosDrive(tree.root(), tree.path("My Documents/sub")).current_directory('C'),
            "C:\\MYDOCU~1\\SUB");
}

TEST_F(DosDriveTest, LongAndMixedCaseNamesOpenByAlias) {
  tree.file("home/ann/my-report-2024.txt", "report\n");
  tree.file("home/ann/my-report-2025.txt", "newer\n");
  tree.file("home/ann/Letter.Txt", "letter\n");
  // The test expects MY-REP~1 for the 2024 report and MY-REP~2 for 2025, while "Letter.Txt" needs
  // no alias because its upper-case form is already a valid 8.3 name.
  EXPECT_EQ(names("*.*"),
            (std::vector<std::string>{".", "..", "LETTER.TXT", "MY-REP~1.TXT", "MY-REP~2.TXT"}));
  EXPECT_EQ(first_line("my-rep~1.txt"), "report");
  EXPECT_EQ(first_line("C:\\HOME\\ANN\\MY-REP~2.TXT"), "newer");
  // The DOS name is found whether typed in lower or upper case.
  EXPECT_EQ(first_line("letter.txt"), "letter");
  EXPECT_EQ(first_line("LETTER.TXT"), "letter");
  // The same aliases on every look: they depend only on the names.
  EXPECT_EQ(names("MY-REP~1.TXT"), std::vector<std::string>{"MY-REP~1.TXT"});
  // A lower-case drive letter and path are accepted as well.
  EXPECT_TRUE(drive.file_exists("c:\\home\\ann\\my-rep~1.txt"));
}

TEST_F(DosDriveTest, DotAndDotDotResolve) {
  tree.file("home/top.txt", "top\n");
  tree.file("home/ann/sub/inner.txt", "inner\n");
  EXPECT_EQ(first_line("..\\top.txt"), "top");
  EXPECT_EQ(first_line(".\\sub\\..\\sub\\inner.txt"), "inner");
  EXPECT_EQ(first_line("\\..\\..\\home\\top.txt"), "top");
  EXPECT_EQ(names(".."), (std::vector<std::string>{".", "..", "ANN", "TOP.TXT"}));
  EXPECT_EQ(names("\\"), std::vector<std::string>{"HOME"});  // no "." or ".." in the root
}

// A host name too long for 8.3 can be typed in full, in any case, as long as no other entry
// upper-cases to the same name.
TEST_F(DosDriveTest, LongHostDirectoryNamesAreFoundAsTyped) {
  tree.file("home/ann/LongDirectory/inner.txt", "inner\n");
  tree.file("home/ann/Twice/a.txt", "upper\n");
  tree.file("home/ann/twice/a.txt", "lower\n");
  struct Case {
    const char* path;
    const char* first_line;
  } cases[] = {
      {"longdirectory\\inner.txt", "inner"},
      {"LONGDIRECTORY\\INNER.TXT", "inner"},
      {"longdi~1\\inner.txt", "inner"},
      {"twice~1\\a.txt", "upper"},
      {"twice~2\\a.txt", "lower"},
      {"twice\\a.txt", "<error 3>"},  // two host names fit: neither is taken
  };
  // Streaming the path names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(first_line(c.path), c.first_line) << c.path;
  EXPECT_EQ(names("longdirectory\\*.*"), (std::vector<std::string>{".", "..", "INNER.TXT"}));
}

// A writer already waiting at a named pipe, as `cat letter.txt > pipe`
// is: the existence test leaves it waiting, the one open for reading
// takes all it writes, in pieces as it writes them.
TEST_F(DosDriveTest, NamedPipeIsReadAsItIsWritten) {
  std::string fifo = tree.path("home/ann/pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::signal(SIGPIPE, SIG_IGN);  // a writer left without reader fails, not the test
  std::atomic<bool> writer_failed{false};
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    // "second " and "half\r\n" arrive in separate writes, and the last line ends in LF alone, so
    // the reader must join partial reads into one line and accept both line endings.
    for (const char* piece : {"first line\r\n", "second ", "half\r\n", "third\n"}) {
      // Failures are recorded in an atomic flag rather than asserted, and are checked on the main
      // thread after the join.
      if (fd < 0 || ::write(fd, piece, std::strlen(piece)) < 0) writer_failed = true;
      std::this_thread::yield();
    }
    if (fd >= 0) ::close(fd);
  });
  EXPECT_TRUE(drive.file_exists("pipe"));
  OpenedTextFile opened = drive.open_text("pipe");
  std::vector<std::string> lines;
  std::string line;
  while (opened.file && opened.file->read_line(line) == LineStatus::kLine) lines.push_back(line);
  // Whatever happened above, the writer gets its reader and ends.
  int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (release >= 0) ::close(release);
  EXPECT_FALSE(writer_failed);
  // Both CR LF and a lone LF are stripped from the lines returned.
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", "second half", "third"}));
}

TEST_F(DosDriveTest, NamedPipeWithoutReadPermissionIsNoFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may read anything";
  std::string fifo = tree.path("home/ann/pipe");
  // Mode 0200 lets the owner write but not read, so the drive cannot read the pipe and does not
  // count it as a file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0200), 0);
  EXPECT_FALSE(drive.file_exists("pipe"));
}

// A read-only file is still a file; a directory, a missing name and a path on another drive are
// not. open_text tells these apart: a directory gives access denied, a missing last component
// file-not-found, and a missing or non-directory earlier component path-not-found.
TEST_F(DosDriveTest, WhatIsAFile) {
  tree.file("home/ann/locked.txt");
  tree.set_mode("home/ann/locked.txt", 0444);
  tree.directory("home/ann/folder");
  EXPECT_TRUE(drive.file_exists("locked.txt"));
  EXPECT_FALSE(drive.file_exists("folder"));
  EXPECT_FALSE(drive.file_exists("missing.txt"));
  EXPECT_FALSE(drive.file_exists("folder\\missing.txt"));
  EXPECT_FALSE(drive.file_exists("a:\\locked.txt"));
  EXPECT_EQ(drive.open_text("folder").error, kDosAccessDenied);
  EXPECT_EQ(drive.open_text("missing.txt").error, kDosFileNotFound);
  EXPECT_EQ(drive.open_text("nowhere\\missing.txt").error, kDosPathNotFound);
  EXPECT_EQ(drive.open_text("locked.txt\\x").error, kDosPathNotFound);
}

// Dot-names become hidden and receive aliases (".profile" shows as PROFIL~1), and a mode without
// write permission shows as read-only.
TEST_F(DosDriveTest, AttributesComeFromTheHost) {
  tree.file("home/ann/.profile");
  tree.file("home/ann/ro.txt");
  tree.set_mode("home/ann/ro.txt", 0444);
  tree.file("home/ann/plain.txt", "12345");
  tree.directory("home/ann/.cache");
  tree.set_mode("home/ann/.cache", 0555);
  struct Expected {
    const char* name;
    uint8_t attributes;
  } expected[] = {
      {".", kAttrDirectory},
      {"..", kAttrDirectory},
      {"CACHE~1", kAttrDirectory | kAttrHidden | kAttrReadOnly},
      {"PLAIN.TXT", 0},
      {"PROFIL~1", kAttrHidden},
      {"RO.TXT", kAttrReadOnly},
  };
  std::vector<DosDirEntry> found = drive.search("*.*");
  ASSERT_EQ(found.size(), std::size(expected));
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].attributes, expected[i].attributes) << found[i].name;
  }
  // Index 3 in the expected order is PLAIN.TXT, which holds five bytes.
  EXPECT_EQ(found[3].size, 5);
}

TEST_F(DosDriveTest, SearchOfWhatIsNotThere) {
  tree.file("home/ann/a.txt");
  // A missing directory, another drive, a pattern with no match and a file used as a directory all
  // give an empty list rather than an error.
  EXPECT_TRUE(drive.search("nowhere\\*.*").empty());
  EXPECT_TRUE(drive.search("a:\\*.*").empty());
  EXPECT_TRUE(drive.search("*.doc").empty());
  EXPECT_TRUE(drive.search("a.txt\\*.*").empty());
  EXPECT_EQ(names("*.TXT"), std::vector<std::string>{"A.TXT"});
}

TEST_F(DosDriveTest, SpaceAndLabel) {
  // drive_space takes a drive number, 3 for C: and 1 for A:, while volume_label and
  // current_directory take a letter.
  DriveSpace c = drive.drive_space(3);
  EXPECT_GT(c.total_bytes, 0);
  EXPECT_GE(c.free_bytes, 0);
  EXPECT_LE(c.free_bytes, c.total_bytes);
  DriveSpace a = drive.drive_space(1);
  EXPECT_EQ(a.free_bytes, -1);
  EXPECT_EQ(a.total_bytes, -1);
  EXPECT_FALSE(drive.volume_label('C').has_value());
  // A: is an invalid drive even when the path is only being expanded.
  EXPECT_EQ(drive.expand_path("a:x").error, kDosInvalidDrive);
  EXPECT_EQ(drive.expand_path("x").error, kDosOk);
}

TEST_F(DosDriveTest, TextFilesAreDecodedAsTheyAre) {
  // A UTF-8 file and a file already in the DOS code page must give the same bytes, so the UTF-8
  // text is converted while the DOS-coded bytes are left as they are.
  tree.file("home/ann/utf8.txt", "S\xC3\xA4\xC3\xB6\r\nnext\r\n");
  tree.file("home/ann/dos.txt", "S\x84\x94\r\n");
  EXPECT_EQ(first_line("utf8.txt"), "S\x84\x94");
  EXPECT_EQ(first_line("dos.txt"), "S\x84\x94");
}

TEST_F(DosDriveTest, CommandLineArguments) {
  tree.file("home/ann/docs/my-report-2024.txt");
  tree.directory("home/ann/docs/folder");
  tree.file("home/ann/letter.txt");
  tree.file("home/ann/docs/letter.txt");
  // `link/..` is docs, where the link leads back from, not home/ann.
  std::filesystem::create_directory_symlink("docs/folder", tree.path("home/ann/link"));
  // A leading "~/" in an argument stands for this directory.
  std::string home = tree.path("home/ann");
  struct Case {
    std::string argument;
    std::string seen;
  } cases[] = {
      {"~/docs/my-report-2024.txt", "C:\\HOME\\ANN\\DOCS\\MY-REP~1.TXT"},
      {"docs/my-report-2024.txt", "C:\\HOME\\ANN\\DOCS\\MY-REP~1.TXT"},
      {"./docs/../docs/my-report-2024.txt", "C:\\HOME\\ANN\\DOCS\\MY-REP~1.TXT"},
      {tree.path("home/ann/docs/my-report-2024.txt"), "C:\\HOME\\ANN\\DOCS\\MY-REP~1.TXT"},
      {"?", "?"},
      {"docs/folder", "docs/folder"},
      {"missing.txt", "missing.txt"},
      {"C:\\X.TXT", "C:\\X.TXT"},
      {"/etc/passwd-outside-the-drive", "/etc/passwd-outside-the-drive"},
      {"link/../letter.txt", "C:\\HOME\\ANN\\DOCS\\LETTER.TXT"},
      {"nosuchdir/../letter.txt", "nosuchdir/../letter.txt"},
      {"letter.txt/", "letter.txt/"},
      {"letter.txt", "C:\\HOME\\ANN\\LETTER.TXT"},
  };
  // Only arguments that name an existing regular file inside the drive change; the trailing "/"
  // case, the missing directory before "..", directories, DOS-style text and paths outside the
  // root all pass through unchanged.
  for (const Case& c : cases) EXPECT_EQ(dos_argument(drive, c.argument, home), c.seen);
}

}  // namespace
}  // namespace platform
