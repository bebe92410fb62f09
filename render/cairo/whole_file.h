// A file that is whole or absent at its name: written into a temporary
// file in the same folder, every write(), the fsync() and the close()
// checked, and renamed into place only when all of it is on disk. On any
// failure the temporary file is removed and whatever was at the name
// before is left as it was.
//
// A fatal signal must not leave a temporary file either: while one exists
// its name is kept where remove_unfinished_files (async-signal-safe) finds
// it, and RemoveUnfinishedOnSignal arranges for that to run.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace render {

// The system calls a WholeFile makes on its descriptor, replaceable so that
// tests can script short writes, a full disk or a failing fsync. Empty
// members: the system's own.
struct FileCalls {
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write = {};
  std::function<int(int fd)> fsync = {};
  std::function<int(int fd)> close = {};
};

class WholeFile {
 public:
  // Creates the temporary file beside `path`. Null with a message naming
  // the folder and the system's reason when it cannot be made.
  static std::unique_ptr<WholeFile> create(const std::string& path, std::string* error,
                                           const FileCalls* calls = nullptr);
  ~WholeFile();  // abandons a file not committed
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Appends `size` bytes, going on after short writes. False once any
  // write has failed (every later call too); error() says why.
  bool write(const void* data, std::size_t size);
  // Flushes to disk, closes and renames into place. False with a message
  // naming the path and the system's reason; the temporary file is gone.
  bool commit(std::string* error);
  // Removes the temporary file; the name keeps what it had.
  void abandon();

  // "cannot write PATH: reason" after a failed write, else empty.
  std::string error() const;
  const std::string& path() const { return path_; }

 private:
  WholeFile(std::string path, std::string temporary, int fd, const FileCalls* calls);
  void forget_temporary();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  int slot_ = -1;  // where the temporary name waits for a signal
  int write_errno_ = 0;
  FileCalls calls_;
};

// Removes every temporary file of a WholeFile not yet committed or
// abandoned. Async-signal-safe: for a handler of a fatal signal.
void remove_unfinished_files();

// While it lives, SIGTERM, SIGHUP, SIGINT and SIGQUIT first remove the
// unfinished files and then do what they did before (a handler of the
// program's, or the end of the program).
class RemoveUnfinishedOnSignal {
 public:
  RemoveUnfinishedOnSignal();
  ~RemoveUnfinishedOnSignal();
  RemoveUnfinishedOnSignal(const RemoveUnfinishedOnSignal&) = delete;
  RemoveUnfinishedOnSignal& operator=(const RemoveUnfinishedOnSignal&) = delete;
};

}  // namespace render
