// The bytes of one print job, kept until the print server has the whole
// job, so that a job it drops can be sent again whole. The first
// `memory_bytes` stay in memory; the rest go to an unnamed temporary file
// (in TMPDIR, else /tmp), so a long job costs disk, not memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class JobBytes {
 public:
  static constexpr size_t kDefaultMemoryBytes = 1 << 20;
  explicit JobBytes(size_t memory_bytes = kDefaultMemoryBytes) : memory_bytes_(memory_bytes) {}
  ~JobBytes();
  JobBytes(const JobBytes&) = delete;
  JobBytes& operator=(const JobBytes&) = delete;
  JobBytes(JobBytes&& other) noexcept;
  JobBytes& operator=(JobBytes&& other) noexcept;

  // False with the system's reason in `error` when the temporary file
  // cannot take the bytes; what was kept before is still whole.
  bool append(std::string_view bytes, std::string* error);
  // Hands every byte, in order, to `take` in pieces; stops at the first
  // piece `take` refuses. False when it stopped or the file could not be
  // read back.
  bool replay(const std::function<bool(std::string_view)>& take) const;
  void clear();
  uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Whether the bytes outgrew memory (for tests).
  bool spilled() const { return fd_ >= 0; }

 private:
  size_t memory_bytes_;
  std::string memory_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace platform
