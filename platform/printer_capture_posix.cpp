// Capture: a regular file (appended, never truncated) or a FIFO, which is
// ready only while something reads it.
//
// The file is created by the first byte printed, so a run that prints
// nothing leaves nothing behind; until then the status says whether it
// could be created. A full disk is the capture's paper running out: after
// a write failed for lack of space the status reads out of paper until a
// write succeeds. Files of the system's pseudo file systems (/proc, /sys)
// are no capture: their writes mean something else or fail.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/printer_backend_posix.h"

namespace platform {
namespace {

// Out of paper and I/O error: what a full disk shows.
constexpr uint8_t kStatusDiskFull = 0x28;

// The name of a pseudo file system of the kernel, or null.
const char* pseudo_file_system(int fd_or_minus_one, const std::string& path) {
  struct statfs fs {};
  int rc = fd_or_minus_one >= 0 ? fstatfs(fd_or_minus_one, &fs) : statfs(path.c_str(), &fs);
  if (rc != 0) return nullptr;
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

std::string folder_of(const std::string& real) {
  size_t slash = real.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : real.substr(0, slash);
}

// Why a missing capture file could not be created, or empty when it could.
std::string why_not_creatable(const std::string& path) {
  std::string real = real_location(path);
  if (is_under_dev(real)) return "a file is never created under /dev (" + real + ")";
  std::string folder = folder_of(real);
  std::string name = real.substr(real.rfind('/') + 1);
  long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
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
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    if (errno == EROFS) return "the file system of " + folder + " is read-only";
    if (errno == EACCES) return "no write permission in " + folder;
    return folder + ": " + std::strerror(errno);
  }
  return {};
}

class CaptureBackend : public FdBackend {
 public:
  CaptureBackend(const PrinterTarget& target, const BackendHost* host)
      : FdBackend(host), path_(target.path) {}

  std::string describe() override {
    struct stat st {};
    bool fifo = ::stat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    return (fifo ? "capture FIFO " : "capture file ") + path_;
  }

  // The first byte creates the file.
  void open() override {}

  int write_byte(uint8_t byte) override {
    int result = FdBackend::write_byte(byte);
    if (result == kPrinterOk) disk_full_ = false;
    return result;
  }

  uint8_t status() override {
    if (fd() < 0 && !exists()) {
      last_error_ = why_not_creatable(path_);
      return last_error_.empty() ? kStatusReady : kStatusOffline;
    }
    return FdBackend::status();
  }

 protected:
  int open_fd() override;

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
