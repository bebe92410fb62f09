// Capture: a regular file (appended, never truncated) or a FIFO, which is
// ready only while something reads it.
//
// The file is created by the first byte printed, so a run that prints
// nothing leaves nothing behind; until then the status says whether it
// could be created. A full disk is the capture's paper running out: after
// a write failed for lack of space the status reads out of paper until a
// write succeeds. Files of the system's pseudo file systems (/proc, /sys)
// are no capture: their writes mean something else or fail. A capture
// file has one writer: the first byte locks it until the program ends, and
// another program finds it busy (lpt1/files.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lpt1/backend.h"
#include "lpt1/files.h"

namespace platform {
namespace {

// Out of paper and I/O error: what a full disk shows.
constexpr uint8_t kStatusDiskFull = 0x28;

class CaptureBackend : public FdBackend {
 public:
  CaptureBackend(const PrinterTarget& target, const BackendHost* host)
      : FdBackend(host), path_(target.path) {}

  std::string describe() override {
    struct stat st {};
    bool fifo = ::stat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    return (fifo ? "capture FIFO " : "capture file ") + path_;
  }

  std::string destination() override {
    struct stat st {};
    bool fifo = ::stat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    return (fifo ? "written to " : "appended to ") + path_ +
           (fifo ? " (capture FIFO)" : " (capture file)");
  }

  // The first byte creates the file.
  void open() override {}

  int write_byte(uint8_t byte) override {
    if (!ensure_open()) return open_result();
    if (!locked_) {
      // Checked once an open, so a byte still costs one write().
      if (!take_writer_lock(lock_, fd(), host().wait_seconds())) {
        last_error_ = "time-out: another program prints into " + path_;
        return kPrinterWriteFault;
      }
      locked_ = true;
    }
    int result = FdBackend::write_byte(byte);
    if (result == kPrinterOk) disk_full_ = false;
    return result;
  }

  uint8_t status() override {
    if (fd() < 0 && !exists()) {
      last_error_ = why_not_creatable(path_);
      return last_error_.empty() ? kStatusReady : kStatusOffline;
    }
    uint8_t status = FdBackend::status();
    if (status == kStatusReady && lock_.busy_elsewhere(path_)) {
      last_error_ = "another program prints into " + path_;
      return kStatusBusy;
    }
    return status;
  }

 protected:
  int open_fd() override;
  void after_open() override { locked_ = false; }

  uint8_t open_status() override { return disk_full_ ? kStatusDiskFull : FdBackend::open_status(); }

  int result_of(int err) override {
    if (err != ENOSPC && err != EDQUOT) return FdBackend::result_of(err);
    disk_full_ = true;
    return kPrinterOutOfPaper;
  }

  std::string error_words(int err) const override {
    if (err == ENOSPC || err == EDQUOT)
      return "the disk is full: " + std::string(std::strerror(err));
    return FdBackend::error_words(err);
  }

 private:
  bool exists() const {
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && ::stat(path_.c_str(), &st) == 0;
  }
  int refuse(std::string why, int err) {
    last_error_ = std::move(why);
    errno = err;
    return -1;
  }

  std::string path_;
  bool disk_full_ = false;
  WriterLock lock_;
  bool locked_ = false;  // the lock is taken for the open descriptor
};

int CaptureBackend::open_fd() {
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_APPEND;
  // An existing file or FIFO, or a link to one: nothing is created.
  int fd = ::open(path_.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    // Created where the path really leads, never under /dev, and never
    // through a link that appeared since.
    std::string real = real_location(path_);
    if (is_under_dev(real)) return refuse(why_not_creatable(path_), EACCES);
    fd = ::open(real.c_str(), kFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) fd = ::open(real.c_str(), kFlags | O_NOFOLLOW);
    if (fd < 0) {
      int err = errno;
      std::string why = why_not_creatable(path_);
      return refuse(why.empty() ? std::strerror(err) : why, err);
    }
  }
  if (fd < 0) return -1;
  struct stat st {};
  if (const char* pseudo = pseudo_file_system(fd, path_);
      pseudo && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(path_ + " is a file of the system's " + pseudo + " file system, not a capture",
                  EACCES);
  }
  return fd;
}

}  // namespace

std::unique_ptr<PrinterBackendPosix> make_capture_backend(const PrinterTarget& target,
                                                          const BackendHost* host) {
  return std::make_unique<CaptureBackend>(target, host);
}

}  // namespace platform
