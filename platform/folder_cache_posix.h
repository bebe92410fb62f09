// The host folders of the DOS drive view, each read once: a folder's names,
// sorted, with their DOS names, kept until the folder changes. A lookup
// checks the folder with one stat() and finds a name by binary search, so
// resolving a path costs its depth, not the size of its folders.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// The entries of one host folder (without "." and ".."), in the order of
// their host names, each with its DOS name. Compact: the host names share
// one buffer, the DOS names (at most 12 characters) are stored in place.
class FolderListing {
 public:
  // The listing of the entries named `host_names` (any order, no "." or
  // ".."); the names are copied.
  explicit FolderListing(std::vector<std::string_view> host_names);

  size_t size() const { return entries_.size(); }
  // Entry `i` in host name order.
  std::string_view host_name(size_t i) const;
  std::string_view dos_name(size_t i) const;

  // Entry indices in the order of their DOS names, for listings.
  const std::vector<uint32_t>& by_dos_name() const { return by_dos_name_; }

  // The entry with exactly this host name / this DOS name.
  std::optional<size_t> find_host_name(std::string_view host_name) const;
  std::optional<size_t> find_dos_name(std::string_view dos_name) const;
  // The one entry whose host name, upper-cased ('a'..'z'), is `upper`;
  // none when no entry or several have it.
  std::optional<size_t> find_unique_upper_host_name(std::string_view upper) const;

 private:
  struct Entry {
    uint32_t host_offset = 0;
    uint16_t host_size = 0;
    uint8_t dos_size = 0;
    char dos[12] = {};
  };
  std::string host_names_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> by_dos_name_;
  // Indices of the entries whose upper-cased host name differs from their
  // DOS name, ordered by that upper-cased name (the others are found by
  // their DOS name already).
  std::vector<uint32_t> by_upper_host_name_;
};

// What a folder looked like when it was read: a later stat() that differs
// in any of these says it may have changed.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  nlink_t links = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;

  bool operator==(const FolderStamp&) const = default;
};

class FolderCache {
 public:
  // The time of day in nanoseconds, on the clock that stamps files.
  using Clock = int64_t (*)();
  static int64_t realtime_ns();

  explicit FolderCache(Clock now = realtime_ns) : now_(now) {}

  // The listing of `host_folder` as it is now: from the cache when the
  // folder is unchanged, else read again. Null when it cannot be read.
  std::shared_ptr<const FolderListing> listing(const std::string& host_folder);

  // How many times a folder was read from the host (for tests).
  int64_t reads() const { return reads_; }

  // A folder modified less than this long before it was read may change
  // again without its modification time changing (file systems stamp in
  // steps of up to 2 s, from a clock that lags by a tick): such a listing
  // is read again at the next lookup rather than trusted.
  static constexpr int64_t kSettledNs = 3'000'000'000;
  // Listings kept, counted in entries; the least recently used go first.
  static constexpr size_t kMaxCachedEntries = 400'000;

 private:
  struct Slot {
    std::shared_ptr<const FolderListing> listing;
    FolderStamp stamp;
    bool settled = false;  // the stamp alone proves the listing current
    uint64_t last_use = 0;
  };
  void make_room(const std::string& keep);

  Clock now_ = realtime_ns;
  std::unordered_map<std::string, Slot> slots_;
  size_t cached_entries_ = 0;
  uint64_t uses_ = 0;
  int64_t reads_ = 0;
};

}  // namespace platform
