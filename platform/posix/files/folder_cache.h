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
#include <utility>
#include <vector>

#include "pc/dos_names.h"

namespace platform {

// The entries of one host folder (without "." and ".."), in the order of
// their host names, each with its DOS name. Compact: the host names share
// one buffer, the DOS names (at most 12 characters) are stored in place.
class FolderListing {
 public:
  // The listing of the entries named `host_names` (any order, no "." or
  // ".."); the names are copied. `earlier`, when given, is the listing of
  // the same folder before it changed: see below.
  explicit FolderListing(const std::vector<std::string_view>& host_names,
                         const FolderListing* earlier = nullptr);
  // The same of names that lie in `buffer` at `spans` (offset, size).
  //
  // A folder read for the first time is named as dos_names_into does,
  // aliases numbered in name order. Read again after it changed (with
  // `earlier`), a name once given out goes on naming the same entry,
  // so that a path a program took still names the same file: each entry
  // still present keeps its DOS name, and a new entry gets the lowest
  // free alias number that neither a present entry nor a gone entry of
  // this folder held; an entry that comes back gets its alias back.
  FolderListing(std::string buffer, std::vector<std::pair<uint32_t, uint32_t>> spans,
                const FolderListing* earlier = nullptr);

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

  // How many aliases of entries since gone are held back.
  size_t retired_size() const { return retired_.size(); }
  // Beyond this many, the aliases held back are all forgotten, so that a
  // folder whose entries keep coming and going does not grow without end;
  // the entries present keep their names even then.
  static constexpr size_t kMaxRetired = 50'000;

 private:
  // The DOS names of the entries, those of `earlier` kept.
  void name_entries(const FolderListing* earlier);
  // The aliases that entries of this folder held and that are gone now,
  // by host name: never given to another entry, given back to an entry
  // of the same host name.
  std::vector<std::pair<std::string, pc::DosName>> retired_;
  // Entry i: where its host name lies in `host_names_` (offset, size),
  // and its DOS name.
  std::string host_names_;
  std::vector<std::pair<uint32_t, uint32_t>> entries_;
  std::vector<pc::DosName> dos_names_;
  std::vector<uint32_t> by_dos_name_;
  // Indices of the entries whose upper-cased host name differs from their
  // DOS name, ordered by that upper-cased name (the others are found by
  // their DOS name already). Built at the first lookup that needs it: a
  // listing alone never does.
  void index_upper_host_names() const;
  mutable std::vector<uint32_t> by_upper_host_name_;
  mutable bool upper_indexed_ = false;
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
  // Listings kept, counted in entries (aliases held back included); the
  // least recently used go first. A folder dropped is named afresh when it
  // is read again, aliases in name order: a path taken in it before
  // names the same file then unless colliding names came or went in the
  // meantime. Keeping the names of dropped folders would let memory grow
  // with every folder ever read; a path is taken and used within moments,
  // and hundreds of thousands of entries read in between are unlikely.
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
