/*
 * Decides whether a capture file or a PDF can be made at a path, naming the first reason it
 * cannot, and keeps one writer per file through an exclusive flock. why_not_creatable resolves the
 * path's real location and checks it in a fixed order; why_no_pdf_at applies it to the PDF and its
 * two side files. WriterLock keeps the lock on a duplicated descriptor of its own, busy_elsewhere
 * probes another program's lock with a shared lock that is released at once, and take_writer_lock
 * polls take until a deadline.
 */
#include "lpt1/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lpt1/backend.h"
#include "lpt1/port.h"

namespace platform {
namespace {

// "/a/b" gives "/a"; "/a" (slash at 0) and a name without a slash both give "/".
std::string folder_of(const std::string& real) {
  size_t slash = real.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : real.substr(0, slash);
}

// Compares device and inode, so two separate opens of one file match, while a new file made under
// the same name does not.
bool same_file(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

// The descriptor is preferred when given, so an open file is judged where it lies even if its name
// now leads elsewhere. A failed statfs gives null, the same as an ordinary file system.
const char* pseudo_file_system(int fd_or_minus_one, const std::string& path) {
  struct statfs fs {};
  int rc = fd_or_minus_one >= 0 ? fstatfs(fd_or_minus_one, &fs) : statfs(path.c_str(), &fs);
  if (rc != 0) return nullptr;
  // The file system's type is compared by value with each entry; a type not in the table gives
  // null.
  static constexpr struct {
    unsigned long magic;
    const char* name;
  } kPseudo[] = {
      {0x9fa0, "proc"},         {0x62656572, "sysfs"},      {0x64626720, "debugfs"},
      {0x74726163, "tracefs"},  {0x73636673, "securityfs"}, {0x27e0eb, "cgroup"},
      {0x63677270, "cgroup2"},  {0xcafe4a11, "bpf"},        {0x62656570, "configfs"},
      {0xde5e81e4, "efivarfs"}, {0x6165676c, "pstore"},
  };
  for (auto p : kPseudo)
    if (static_cast<unsigned long>(fs.f_type) == p.magic) return p.name;
  return nullptr;
}

// The checks run in a fixed order, /dev, length, folder, pseudo file system, then permission, and
// the first failure is the reason given.
std::string why_not_creatable(const std::string& path) {
  std::string real = real_location(path);
  if (is_under_dev(real)) return "a file is never created under /dev (" + real + ")";
  std::string folder = folder_of(real);
  // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
  std::string name = real.substr(real.rfind('/') + 1);
  long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf fails (−1) on a missing folder, and NAME_MAX still lets the length be checked before
  // the folder's existence.
  if (name_max <= 0) name_max = NAME_MAX;
  // PATH_MAX counts the terminating NUL, so a path of exactly PATH_MAX characters is already too
  // long.
  if (name.size() > static_cast<size_t>(name_max) || real.size() >= PATH_MAX)
    return "the name is too long (" + std::to_string(name.size()) + " characters, at most " +
           std::to_string(name_max) + ")";
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return errno == ENOENT ? "the folder " + folder + " does not exist"
                           : folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  if (const char* pseudo = pseudo_file_system(-1, folder))
    return folder + " is on the system's " + pseudo + " file system, not a place for a capture";
  // Creating a file needs both write and search permission on the folder.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    if (errno == EROFS) return "the file system of " + folder + " is read-only";
    if (errno == EACCES) return "no write permission in " + folder;
    return folder + ": " + std::strerror(errno);
  }
  return {};
}

std::string why_no_pdf_at(const std::string& pdf) {
  // The /dev check uses the real location, while stat follows the name as given, symbolic links
  // included.
  for (const std::string& path : {pdf, pdf + ".prn", pdf + ".prn.jobs"}) {
    const std::string real = real_location(path);
    if (is_under_dev(real)) return "a file is never created under /dev (" + real + ")";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + " is a folder";
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return path + " is not a regular file";
  }
  // The longest name tells whether all three fit; the PDF's folder takes
  // the temporary file it is drawn into.
  std::string why = why_not_creatable(pdf + ".prn.jobs");
  // ".prn.jobs" is the longest name and so is checked first; the PDF itself is checked only when
  // that passes.
  return why.empty() ? why_not_creatable(pdf) : why;
}

// Closing the duplicate gives up this side's hold on the lock.
WriterLock::~WriterLock() {
  if (fd_ >= 0) ::close(fd_);
}

// True only while a lock is held and `fd` is the same file, so reopening that file does not count
// as another writer.
bool WriterLock::holds(int fd) const { return fd_ >= 0 && same_file(fd_, fd); }

// No lock is needed when fstat fails or the file is not regular. EINTR retries. EWOULDBLOCK means
// another holder and gives false; any other error means a file system without locks and gives
// true.
bool WriterLock::take(int fd) {
  if (holds(fd)) return true;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // A file system without locks: nothing to hold.
    return errno != EWOULDBLOCK;
  }
  // A file started afresh under the same name: the old one's lock goes.
  if (fd_ >= 0) ::close(fd_);
  // The lock belongs to the open file, which this duplicate keeps open
  // after the writer closes its descriptor.
  fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return true;
}

// Read-only and nonblocking, so probing neither writes nor waits.
bool WriterLock::busy_elsewhere(const std::string& path) const {
  // Only a regular file is opened: a FIFO opened to look would gain a
  // reader.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool busy = false;
  // The holds check keeps this program's own exclusive lock from counting as busy, since a fresh
  // open would conflict with it.
  if (!holds(fd) && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // A shared lock is refused only while another program writes.
    busy = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // The probe's shared lock is dropped at once so that it never blocks the real writer.
    if (!busy) flock(fd, LOCK_UN);
  }
  ::close(fd);
  return busy;
}

// One immediate try, then a retry every 20 ms until the deadline; wait_seconds 0 gives the single
// try, and 5 seconds gives about 250 retries.
bool take_writer_lock(WriterLock& lock, int fd, int wait_seconds) {
  if (lock.take(fd)) return true;
  const int64_t deadline_ms = monotonic_ms() + int64_t{wait_seconds} * 1000;
  while (monotonic_ms() < deadline_ms) {
    timespec pause{0, 20'000'000L};
    nanosleep(&pause, nullptr);
    if (lock.take(fd)) return true;
  }
  // Reached only while another program still holds the lock at the deadline.
  return false;
}

}  // namespace platform
