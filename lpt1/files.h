// What the capture and the virtual printer (LPT1=pdf:) share: the files
// they write into.
//
// One writer per printer: a program holds an exclusive flock on the file
// its bytes go to from the first byte to its end, so a second program
// finds that printer busy and waits as for a busy printer, instead of
// interleaving its bytes. The lock is kept on a descriptor of its own, so
// closing and reopening the file after a failed write does not let it go.
#pragma once

#include <string>

namespace platform {

// The name of the kernel's pseudo file system (proc, sysfs, ...) that
// `fd` (when not -1) or `path` lies on, or null.
const char* pseudo_file_system(int fd_or_minus_one, const std::string& path);

// Why a file at `path` could not be created, or empty when it could: under
// /dev by its real location, a name too long, a missing folder or one that
// is no folder, a pseudo file system, no write permission, a read-only
// file system.
std::string why_not_creatable(const std::string& path);

// Why the virtual printer cannot draw into the PDF at the absolute path
// `pdf` (keeping its bytes in PDF.prn and PDF.prn.jobs beside it), or empty
// when it can: under /dev, a folder or some other file that is no regular
// file at one of those names, or a place where none can be created.
std::string why_no_pdf_at(const std::string& pdf);

class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Takes the lock on the file open as `fd`, or finds it already held
  // here. False only when another program holds it; a file that cannot be
  // locked (not a regular file, a file system without locks) needs none.
  bool take(int fd);
  // Whether another program holds the lock on the file at `path` now;
  // nothing is created and no lock is kept.
  bool busy_elsewhere(const std::string& path) const;

 private:
  bool holds(int fd) const;

  int fd_ = -1;  // the descriptor the lock is held through
};

// Takes `lock` on `fd`, waiting up to `wait_seconds` (polling) while
// another program holds it, as a busy printer is waited for. False after
// the wait.
bool take_writer_lock(WriterLock& lock, int fd, int wait_seconds);

}  // namespace platform
