// Capture: a regular file (appended, never truncated) or a FIFO, which is
// ready only while something reads it.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/printer_backend_posix.h"

namespace platform {
namespace {

class CaptureBackend : public FdBackend {
 public:
  CaptureBackend(const PrinterTarget& target, const BackendHost* host)
      : FdBackend(host), path_(target.path) {}

  std::string describe() override {
    struct stat st {};
    bool fifo = ::stat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    return (fifo ? "capture FIFO " : "capture file ") + path_;
  }

 protected:
  int open_fd() override {
    constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_APPEND;
    // An existing file or FIFO, or a link to one: nothing is created.
    int fd = ::open(path_.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    // Created where the path really leads, never under /dev, and never
    // through a link that appeared since.
    std::string real = real_location(path_);
    if (is_under_dev(real)) {
      last_error_ = "a file is never created under /dev (" + real + ")";
      errno = EACCES;
      return -1;
    }
    fd = ::open(real.c_str(), kFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) fd = ::open(real.c_str(), kFlags | O_NOFOLLOW);
    return fd;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<PrinterBackendPosix> make_capture_backend(const PrinterTarget& target,
                                                          const BackendHost* host) {
  return std::make_unique<CaptureBackend>(target, host);
}

}  // namespace platform
