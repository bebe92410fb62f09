// Capture: a regular file (appended, never truncated) or a FIFO, which is
// ready only while something reads it.
#include <fcntl.h>
#include <sys/stat.h>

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
    return ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_APPEND | O_CREAT,
                  0666);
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
