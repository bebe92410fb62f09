/*
 * Keeps a private append-only file, one per destination and emulated printer, of the bytes sent.
 * The constructor builds the path from state_folder and file_name_part, then open_and_read makes
 * the folder, opens and locks the file, and reads what earlier runs left into earlier_. keep
 * appends each byte of this run with its own write. Any failure leaves its reason in note_, and
 * once fd_ is closed keep does nothing.
 */
#include "lpt1/paper_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

// XDG_STATE_HOME counts only when absolute; an empty or relative value falls back to HOME, and
// with no absolute HOME the folder sits under "/".
std::string state_folder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/platen/paper";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] == '/' ? home : "/") + "/.local/state/platen/paper";
}

std::string file_name_part(std::string_view text) {
  std::string name;
  for (char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-';
    name += plain ? c : '_';
  }
  return name;
}

}  // namespace

std::string paper_memory_path(std::string_view destination, std::string_view printer) {
  return state_folder() + "/" + file_name_part(destination) + "." + file_name_part(printer) +
         ".prn";
}

PaperMemory::PaperMemory(std::string_view destination, std::string_view printer)
    : path_(paper_memory_path(destination, printer)) {
  open_and_read();
}

PaperMemory::~PaperMemory() {
  if (fd_ >= 0) ::close(fd_);
}

void PaperMemory::open_and_read() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  std::filesystem::create_directories(folder, error);
  // Errors of these two calls are not checked; a folder that cannot be made shows up as open's
  // failure below.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  // O_APPEND puts every kept byte at the end, and O_NOFOLLOW refuses a symbolic link at the path.
  fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
               0600);
  if (fd_ < 0) {
    note_ = "the printer's settings of earlier runs cannot be kept in " + path_ + ": " +
            std::strerror(errno);
    return;
  }
  // Without the lock the file is closed unread, so this run neither reads nor adds to the memory
  // another program is writing.
  if (!lock_.take(fd_)) {
    note_ = "another program prints onto this printer now: its settings of this run are not kept";
    ::close(fd_);
    fd_ = -1;
    return;
  }
  struct stat st {};
  // A size that cannot be read counts as too long. The file is emptied but stays open, so this
  // run's bytes start it afresh; only a failed truncation closes it.
  if (fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) > kMaxBytes) {
    note_ = "the printer's settings of earlier runs (" + path_ +
            ") grew too long: it starts as after power-on";
    if (ftruncate(fd_, 0) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    return;
  }
  earlier_.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // Reading stops at the end of the file or at an error, and earlier_ is cut to what arrived.
  while (got < earlier_.size()) {
    ssize_t n = pread(fd_, earlier_.data() + got, earlier_.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  earlier_.resize(got);
}

void PaperMemory::keep(uint8_t byte) {
  if (fd_ < 0) return;
  // A memory that cannot grow (a full disk) stops there, whole up to its
  // last byte: the print goes on.
  ssize_t n;
  while ((n = ::write(fd_, &byte, 1)) < 0 && errno == EINTR) {
  }
  if (n != 1) {
    note_ = "the printer's settings of this run cannot be kept in " + path_ + ": " +
            std::strerror(n < 0 ? errno : EIO);
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace platform
