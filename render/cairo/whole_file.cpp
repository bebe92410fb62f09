#include "render/cairo/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace render {
namespace {

// The temporary files in the making, for a signal handler: a slot is
// taken only once its name is written, and given up after the file is
// renamed or removed.
constexpr int kSlots = 8;
struct Unfinished {
  volatile sig_atomic_t used = 0;
  char name[PATH_MAX + 32] = {};
};
Unfinished g_unfinished[kSlots];

constexpr int kCleanedSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction g_before[std::size(kCleanedSignals)];
int g_guards = 0;

int keep_name(const std::string& name) {
  if (name.size() >= sizeof g_unfinished[0].name) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_unfinished[i].used) continue;
    std::memcpy(g_unfinished[i].name, name.c_str(), name.size() + 1);
    g_unfinished[i].used = 1;
    return i;
  }
  return -1;
}

void on_signal(int signal_number) {
  remove_unfinished_files();
  for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i)
    if (kCleanedSignals[i] == signal_number) sigaction(signal_number, &g_before[i], nullptr);
  // Delivered once this handler returns, to what was there before.
  raise(signal_number);
}

sigset_t cleaned_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanedSignals) sigaddset(&set, s);
  return set;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable; a file system that cannot sync a
// folder (EINVAL) has nothing more to do.
void sync_folder(const std::string& path) {
  const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void remove_unfinished_files() {
  const int saved = errno;
  for (Unfinished& u : g_unfinished)
    if (u.used) unlink(u.name);
  errno = saved;
}

RemoveUnfinishedOnSignal::RemoveUnfinishedOnSignal() {
  if (g_guards++ > 0) return;
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_mask = cleaned_signals();
  for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i)
    sigaction(kCleanedSignals[i], &action, &g_before[i]);
}

RemoveUnfinishedOnSignal::~RemoveUnfinishedOnSignal() {
  if (--g_guards > 0) return;
  for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i)
    sigaction(kCleanedSignals[i], &g_before[i], nullptr);
}

WholeFile::WholeFile(std::string path, std::string temporary, int fd, const FileCalls* calls)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {
  if (calls != nullptr) calls_ = *calls;
  if (!calls_.write)
    calls_.write = [](int f, const void* d, std::size_t n) { return ::write(f, d, n); };
  if (!calls_.fsync) calls_.fsync = [](int f) { return ::fsync(f); };
  if (!calls_.close) calls_.close = [](int f) { return ::close(f); };
}

std::unique_ptr<WholeFile> WholeFile::create(const std::string& path, std::string* error,
                                             const FileCalls* calls) {
  // Blocked while the file and its slot are made, so that a signal finds
  // either no file or its name in a slot.
  const sigset_t blocked = cleaned_signals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &blocked, &before);
  static unsigned counter = 0;
  std::string temporary;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temporary = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);
    // 0666 less the umask: the finished file gets the usual rights.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  const int err = errno;
  std::unique_ptr<WholeFile> file;
  if (fd >= 0) {
    file.reset(new WholeFile(path, temporary, fd, calls));
    file->slot_ = keep_name(temporary);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (!file)
    *error = "cannot write " + path + ": cannot create a file in " + folder_of(path) + ": " +
             std::strerror(err);
  return file;
}

WholeFile::~WholeFile() { abandon(); }

bool WholeFile::write(const void* data, std::size_t size) {
  if (write_errno_ != 0 || fd_ < 0) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = calls_.write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A regular file that takes nothing without saying why is full.
      write_errno_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string WholeFile::error() const {
  if (write_errno_ == 0) return {};
  return "cannot write " + path_ + ": " + std::strerror(write_errno_);
}

bool WholeFile::commit(std::string* error) {
  if (write_errno_ != 0 || fd_ < 0) {
    *error = write_errno_ != 0 ? this->error() : "cannot write " + path_;
    abandon();
    return false;
  }
  // Space a file system reserves lazily, and errors of writes the kernel
  // has taken, only show here.
  if (calls_.fsync(fd_) != 0) {
    *error = "cannot write " + path_ + ": " + std::strerror(errno);
    abandon();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (calls_.close(fd) != 0) {
    *error = "cannot write " + path_ + ": " + std::strerror(errno);
    abandon();
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    *error = "cannot put " + path_ + " in place: " + std::strerror(errno);
    abandon();
    return false;
  }
  forget_temporary();
  sync_folder(path_);
  return true;
}

void WholeFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  forget_temporary();
}

void WholeFile::forget_temporary() {
  if (slot_ >= 0) g_unfinished[slot_].used = 0;
  slot_ = -1;
  temporary_.clear();
}

}  // namespace render
