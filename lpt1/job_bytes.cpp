/*
 * Keeps a print job's bytes so they can be replayed. append fills an in-memory string up to
 * memory_bytes_ and sends everything past that to a spill file, opened the first time it is
 * needed. replay hands over the memory part first, then the file read back from offset zero.
 * Memory is always full before the file is written, so that order is the order the bytes arrived.
 * clear and the destructor release both stores, and the moves hand the descriptor over so only one
 * object closes it.
 */
#include "lpt1/job_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// An unnamed file: nothing is left behind however the program ends.
int open_spill_file(std::string* error) {
  // An unset or empty TMPDIR falls back to /tmp, and the error message names whichever folder was
  // tried.
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir && *dir ? dir : "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without O_TMPFILE: a named file, unlinked at once.
  std::string name = folder + "/platen-job-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) {
    unlink(name.c_str());
    return fd;
  }
  *error = "cannot keep the job's bytes in " + folder + ": " + std::strerror(errno);
  return -1;
}

bool write_all(int fd, std::string_view bytes, std::string* error) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A write cut short by a signal is retried; a zero-byte write is reported as EIO so the loop
    // cannot spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::string("cannot keep the job's bytes: ") + std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

JobBytes::~JobBytes() { clear(); }

JobBytes::JobBytes(JobBytes&& other) noexcept
    : memory_bytes_(other.memory_bytes_),
      memory_(std::move(other.memory_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)) {}

JobBytes& JobBytes::operator=(JobBytes&& other) noexcept {
  if (this != &other) {
    clear();
    memory_bytes_ = other.memory_bytes_;
    memory_ = std::move(other.memory_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool JobBytes::append(std::string_view bytes, std::string* error) {
  // Example: memory_bytes_ is 8, 5 bytes are already kept, and 10 more arrive. Then room is 3 and
  // here is 3, so a file is opened and the last 7 bytes go to it.
  size_t room = memory_.size() < memory_bytes_ ? memory_bytes_ - memory_.size() : 0;
  size_t here = std::min(room, bytes.size());
  if (fd_ < 0 && here < bytes.size()) {
    fd_ = open_spill_file(error);
    if (fd_ < 0) return false;
  }
  std::string_view rest = bytes.substr(here);
  if (!rest.empty()) {
    // The end is noted first so a failed write can cut the file back to it. The memory part is
    // appended only after the file part succeeds, so a failure keeps nothing of this call and
    // size_ is unchanged.
    off_t end = lseek(fd_, 0, SEEK_END);
    if (end < 0 || !write_all(fd_, rest, error)) {
      if (end >= 0 && ftruncate(fd_, end) != 0) {
      }
      return false;
    }
  }
  memory_.append(bytes.substr(0, here));
  size_ += bytes.size();
  return true;
}

bool JobBytes::replay(const std::function<bool(std::string_view)>& take) const {
  if (!memory_.empty() && !take(memory_)) return false;
  if (fd_ < 0) return true;
  char piece[64 * 1024];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd_, piece, sizeof piece, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!take(std::string_view(piece, static_cast<size_t>(n)))) return false;
    at += n;
  }
}

void JobBytes::clear() {
  memory_.clear();
  memory_.shrink_to_fit();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace platform
