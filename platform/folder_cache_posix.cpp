/*
 * Keeps listings of host folders so that a name lookup costs one stat() and a binary search
 * instead of a readdir(). listing() stamps the folder with stat() and returns the cached
 * FolderListing when the slot is settled and its stamp is unchanged. Otherwise it notes the time,
 * stamps the folder again, reads the names into one buffer and builds a new FolderListing. It then
 * stores the listing with its stamp and evicts the least recently used slots once the total entry
 * count passes the budget. FolderListing sorts once at construction, so each of its find methods
 * is a binary search over an order it built.
 */
#include "platform/folder_cache_posix.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <limits>

#include "platform/dos_names.h"

namespace platform {
namespace {

// Seconds are widened to 64 bits before the multiply; for example, 2 s and 5 ns give
// 2'000'000'005.
int64_t nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

std::optional<FolderStamp> stamp_of(const std::string& host_folder) {
  struct stat info {};
  // A failed stat() or anything that is not a directory (a plain file, say) gives no stamp, so
  // listing() returns null for it.
  if (::stat(host_folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderStamp{info.st_dev,
                     info.st_ino,
                     info.st_size,
                     info.st_nlink,
                     nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim)};
}

// The names in a folder, "." and ".." left out, in one buffer.
struct FolderNames {
  std::string buffer;
  std::vector<std::pair<uint32_t, uint32_t>> spans;  // offset, size
  bool ok = false;
};

FolderNames read_names(const std::string& host_folder) {
  FolderNames names;
  DIR* directory = ::opendir(host_folder.c_str());
  if (directory == nullptr) return names;
  while (const dirent* found = ::readdir(directory)) {
    std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    names.spans.emplace_back(static_cast<uint32_t>(names.buffer.size()),
                             static_cast<uint32_t>(name.size()));
    names.buffer.append(name);
  }
  ::closedir(directory);
  // The spans hold 32-bit offsets, so a buffer beyond that range is refused rather than given
  // wrapped offsets. ok also stays false when opendir() fails.
  names.ok = names.buffer.size() <= std::numeric_limits<uint32_t>::max();
  return names;
}

}  // namespace

int64_t FolderCache::realtime_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanoseconds(t);
}

FolderListing::FolderListing(std::vector<std::string_view> host_names) {
  // Sorting first puts entries in host-name order, which find_host_name() needs, and hands
  // dos_names_of the same input whatever order readdir() gave.
  std::sort(host_names.begin(), host_names.end());
  std::vector<std::string> dos_names = dos_names_of(host_names);
  size_t bytes = 0;
  for (std::string_view name : host_names) bytes += name.size();
  host_names_.reserve(bytes);
  entries_.resize(host_names.size());
  for (size_t i = 0; i < host_names.size(); ++i) {
    Entry& entry = entries_[i];
    entry.host_offset = static_cast<uint32_t>(host_names_.size());
    entry.host_size = static_cast<uint16_t>(host_names[i].size());
    host_names_.append(host_names[i]);
    // A DOS name longer than the 12-byte array is cut to 12 bytes.
    entry.dos_size = static_cast<uint8_t>(std::min(dos_names[i].size(), sizeof entry.dos));
    std::copy_n(dos_names[i].begin(), entry.dos_size, entry.dos);
  }
  by_dos_name_.resize(entries_.size());
  for (uint32_t i = 0; i < by_dos_name_.size(); ++i) by_dos_name_[i] = i;
  std::sort(by_dos_name_.begin(), by_dos_name_.end(),
            [this](uint32_t a, uint32_t b) { return dos_name(a) < dos_name(b); });
  // Upper-cased once each, not at every comparison of the sort.
  std::vector<std::pair<std::string, uint32_t>> upper;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    std::string name = dos_upper(host_name(i));
    // An entry whose upper-cased host name equals its DOS name is already found by
    // find_dos_name(). For example, "plain.txt" is left out, while "LongDirectory" (DOS name
    // "LONGDI~1") is indexed.
    if (name != dos_name(i)) upper.emplace_back(std::move(name), i);
  }
  // Equal upper-cased names end up adjacent, as the "TWICE" from "Twice" and "twice" do, so
  // find_unique_upper_host_name() can count them as one range.
  std::sort(upper.begin(), upper.end());
  by_upper_host_name_.reserve(upper.size());
  for (const auto& [name, i] : upper) by_upper_host_name_.push_back(i);
}

std::string_view FolderListing::host_name(size_t i) const {
  return std::string_view(host_names_).substr(entries_[i].host_offset, entries_[i].host_size);
}

std::string_view FolderListing::dos_name(size_t i) const {
  return std::string_view(entries_[i].dos, entries_[i].dos_size);
}

std::optional<size_t> FolderListing::find_host_name(std::string_view name) const {
  size_t low = 0, high = entries_.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (host_name(middle) < name)
      low = middle + 1;
    else
      high = middle;
  }
  if (low < entries_.size() && host_name(low) == name) return low;
  return std::nullopt;
}

std::optional<size_t> FolderListing::find_dos_name(std::string_view name) const {
  auto it = std::lower_bound(by_dos_name_.begin(), by_dos_name_.end(), name,
                             [this](uint32_t i, std::string_view n) { return dos_name(i) < n; });
  if (it != by_dos_name_.end() && dos_name(*it) == name) return *it;
  return std::nullopt;
}

std::optional<size_t> FolderListing::find_unique_upper_host_name(std::string_view upper) const {
  auto below = [this](uint32_t i, std::string_view n) { return dos_upper(host_name(i)) < n; };
  auto above = [this](std::string_view n, uint32_t i) { return n < dos_upper(host_name(i)); };
  auto first =
      std::lower_bound(by_upper_host_name_.begin(), by_upper_host_name_.end(), upper, below);
  auto last = std::upper_bound(first, by_upper_host_name_.end(), upper, above);
  // A range of two or more, such as "TWICE", or an empty range gives no entry.
  if (last - first != 1) return std::nullopt;
  return *first;
}

std::shared_ptr<const FolderListing> FolderCache::listing(const std::string& host_folder) {
  std::optional<FolderStamp> stamp = stamp_of(host_folder);
  if (!stamp) return nullptr;
  auto found = slots_.find(host_folder);
  // An unsettled slot is read again even when its stamp matches.
  if (found != slots_.end() && found->second.settled && found->second.stamp == *stamp) {
    found->second.last_use = ++uses_;
    return found->second.listing;
  }
  // The time is taken before the folder is stamped and read, so a change
  // made after the stamp is seen at the next lookup as a change of stamp.
  int64_t read_at_ns = now_();
  stamp = stamp_of(host_folder);
  FolderNames names = read_names(host_folder);
  // When the folder vanished or could not be read, the old slot stays as it was.
  if (!stamp || !names.ok) return nullptr;
  ++reads_;
  std::vector<std::string_view> views;
  views.reserve(names.spans.size());
  for (auto [offset, size] : names.spans)
    views.push_back(std::string_view(names.buffer).substr(offset, size));
  auto listing = std::make_shared<const FolderListing>(std::move(views));

  Slot& slot = slots_[host_folder];
  // The old listing's size comes off the total before it is replaced, so that each slot is counted
  // once.
  cached_entries_ -= slot.listing ? slot.listing->size() : 0;
  slot.listing = listing;
  slot.stamp = *stamp;
  // If the folder was modified at 10 s and read at 12 s, then 10 < 9 is false and the slot is
  // unsettled. A read at 14 s gives 10 < 11, which settles it.
  slot.settled = std::max(stamp->modified_ns, stamp->changed_ns) < read_at_ns - kSettledNs;
  slot.last_use = ++uses_;
  cached_entries_ += listing->size();
  make_room(host_folder);
  return listing;
}

void FolderCache::make_room(const std::string& keep) {
  // The folder just read is never evicted, so a lone listing that exceeds the budget stays.
  while (cached_entries_ > kMaxCachedEntries && slots_.size() > 1) {
    auto oldest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it)
      if (it->first != keep &&
          (oldest == slots_.end() || it->second.last_use < oldest->second.last_use))
        oldest = it;
    cached_entries_ -= oldest->second.listing->size();
    slots_.erase(oldest);
  }
}

}  // namespace platform
