// Test support: a disk whose faults are scripted through FileCalls (a
// budget of bytes before it is full, short writes, a failing fsync or
// close), and the look of a folder after a write.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/cairo/whole_file.h"

namespace render::testing {

struct ScriptedDisk {
  int64_t room = -1;           // bytes it takes before it is full; -1 no end
  int64_t most_per_write = 0;  // short writes of at most this much; 0 no limit
  int full_errno = ENOSPC;
  int fsync_errno = 0;  // 0: fsync works
  int close_errno = 0;  // 0: close works
  int64_t written = 0;  // bytes taken so far
  int writes = 0;

  FileCalls calls() {
    FileCalls c;
    c.write = [this](int fd, const void* data, std::size_t size) -> ssize_t {
      ++writes;
      if (most_per_write > 0 && static_cast<int64_t>(size) > most_per_write)
        size = static_cast<std::size_t>(most_per_write);
      if (room >= 0 && written + static_cast<int64_t>(size) > room) {
        // A full disk takes what fits, then refuses.
        size = static_cast<std::size_t>(room - written);
        if (size == 0) {
          errno = full_errno;
          return -1;
        }
      }
      const ssize_t n = ::write(fd, data, size);
      if (n > 0) written += n;
      return n;
    };
    c.fsync = [this](int fd) {
      if (fsync_errno == 0) return ::fsync(fd);
      errno = fsync_errno;
      return -1;
    };
    c.close = [this](int fd) {
      const int rc = ::close(fd);  // the descriptor is gone either way
      if (close_errno == 0) return rc;
      errno = close_errno;
      return -1;
    };
    return c;
  }
};

inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in `folder`, sorted, joined by blanks.
inline std::string names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : " ") + n;
  return all;
}

}  // namespace render::testing
