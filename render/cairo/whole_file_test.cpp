// Files whole or absent: every fault of the disk (full, short writes, a
// failing fsync or close, no room for the temporary file, a folder at the
// name) leaves the name as it was and no temporary file; a fatal signal
// while the file is written leaves no temporary file either.
#include "render/cairo/whole_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "render/cairo/whole_file_test_support.h"

namespace render {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_whole;
using testing::ScriptedDisk;

// Each Folder is a new directory that mkdtemp makes under the system temporary directory, and its
// destructor removes it with everything in it. Every case therefore starts empty, and names_in
// lists only what that write left behind.
struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "whole_file_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so the pattern has to be a mutable string
    // rather than a temporary.
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
};

// Writes `text` in blocks of 1000 into `path` through `disk`; the error
// when it fails.
std::string write_through(const fs::path& path, const std::string& text, ScriptedDisk& disk) {
  std::string error;
  // The lambdas in these calls capture the disk, so its counters carry across every write of one
  // file. calls is declared before file, so it outlives the file that is given its address.
  const FileCalls calls = disk.calls();
  auto file = WholeFile::create(path.string(), &error, &calls);
  if (!file) return error;
  for (std::size_t at = 0; at < text.size(); at += 1000)
    if (!file->write(text.data() + at, std::min<std::size_t>(1000, text.size() - at))) break;
  return file->commit(&error) ? std::string() : error;
}

TEST(WholeFile, EveryFaultLeavesTheOldFileAndNoTemporary) {
  const std::string text(10'000, 'x');
  struct Case {
    const char* what;
    ScriptedDisk disk;
    std::string error;  // after "cannot write PATH: "; empty: written
  };
  // An empty error means the case must succeed. With room = 4500, the fifth block gets only 500
  // bytes and the next write finds no room, so errno is set to full_errno. A limit of 7 bytes per
  // write must still end in the whole text.
  const Case cases[] = {
      {"short writes", {.most_per_write = 7}, ""},
      {"full in the middle", {.room = 4500}, "No space left on device"},
      {"full at the last byte", {.room = 9999}, "No space left on device"},
      {"over quota", {.room = 0, .full_errno = EDQUOT}, "Disk quota exceeded"},
      {"fsync fails", {.fsync_errno = EIO}, "Input/output error"},
      {"close fails", {.close_errno = ENOSPC}, "No space left on device"},
  };
  // Each case runs on its own copy of the disk, so written and writes start at zero every time.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const fs::path path = folder.path / "out.pdf";
    // The old content is set first so a failed write can be told apart from a partial or empty
    // one.
    std::ofstream(path) << "old";
    const std::string error = write_through(path, text, c.disk);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(read_whole(path), text);
    } else {
      EXPECT_EQ(error, "cannot write " + path.string() + ": " + c.error);
      EXPECT_EQ(read_whole(path), "old");
    }
    // Only the target's name may remain, whatever happened; a leftover temporary file would show
    // up here.
    EXPECT_EQ(names_in(folder.path), "out.pdf");
  }
}

TEST(WholeFile, APlaceThatCannotTakeItNamesTheReason) {
  Folder folder;
  ScriptedDisk disk;
  std::string error = write_through(folder.path / "missing" / "out.pdf", "x", disk);
  EXPECT_EQ(error, "cannot write " + (folder.path / "missing" / "out.pdf").string() +
                       ": cannot create a file in " + (folder.path / "missing").string() +
                       ": No such file or directory");
  // A directory stands at the name. The rename must fail, the directory must stay empty, and no
  // temporary file may remain beside it.
  fs::create_directory(folder.path / "taken.pdf");
  error = write_through(folder.path / "taken.pdf", "x", disk);
  EXPECT_EQ(error,
            "cannot put " + (folder.path / "taken.pdf").string() + " in place: Is a directory");
  EXPECT_EQ(names_in(folder.path), "taken.pdf");
  EXPECT_TRUE(fs::is_empty(folder.path / "taken.pdf"));
}

// A file dropped at the end of its scope without commit, and one that is abandoned, must both
// leave the folder empty. Neither a.png nor b.png may appear.
TEST(WholeFile, AbandonedOrDroppedLeavesNothing) {
  Folder folder;
  std::string error;
  {
    auto file = WholeFile::create((folder.path / "a.png").string(), &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->write("data", 4));
  }
  auto file = WholeFile::create((folder.path / "b.png").string(), &error);
  ASSERT_TRUE(file) << error;
  file->abandon();
  EXPECT_TRUE(fs::is_empty(folder.path));
}

TEST(WholeFile, AFatalSignalWhileWritingLeavesNoTemporaryFile) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    Folder folder;
    std::ofstream(folder.path / "out.pdf") << "old";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // In the child, _exit skips destructors and atexit handlers, so the child's Folder is not
    // removed under the parent. Exit code 3 means create or write failed, and 4 means the signal
    // did not end the process.
    if (child == 0) {
      RemoveUnfinishedOnSignal guard;
      std::string error;
      auto file = WholeFile::create((folder.path / "out.pdf").string(), &error);
      if (!file || !file->write("half", 4)) _exit(3);
      raise(signal_number);
      _exit(4);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must die by that same signal rather than exit, so the guard has to clean up and
    // still let the signal end the process.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(names_in(folder.path), "out.pdf");
    EXPECT_EQ(read_whole(folder.path / "out.pdf"), "old");
  }
}

}  // namespace
}  // namespace render
