/*
 * Keeps, for each host folder, a listing of its names paired with DOS names, and rereads a folder
 * only after its stat stamp changes. listing() stats the folder and returns the cached listing
 * when the stamp matches and the folder had settled; otherwise it reads the names into one buffer
 * and builds a new FolderListing, passing in the earlier listing so that entries still present
 * keep their DOS names and the aliases of removed entries are held back. A listing sorts its
 * entries by host name, indexes them by DOS name, and builds an upper-cased host-name index on
 * first use. The cache is bounded by a weight of entries plus retired aliases, and it evicts the
 * least recently used folders other than the one just read.
 */
#include "platform/posix/files/folder_cache.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <limits>

#include "pc/dos_names.h"

namespace platform {
namespace {

// For example, {2 s, 5 ns} becomes 2000000005.
int64_t nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// Any change in device, inode, size, link count, modification time or status-change time counts as
// a change of folder; a failed stat or a non-directory gives none, which listing() turns into
// nullptr.
std::optional<FolderStamp> stamp_of(const std::string& host_folder) {
  struct stat info {};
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
  // uint32_t halves keep each span small; this is why the buffer size is checked against that
  // range.
  std::vector<std::pair<uint32_t, uint32_t>> spans;  // offset, size
  // Stays false when the folder cannot be opened.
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
  // The listing is refused when the buffer is too large for uint32_t offsets.
  names.ok = names.buffer.size() <= std::numeric_limits<uint32_t>::max();
  return names;
}

// Names one after the other, and where each lies among them.
std::string joined(const std::vector<std::string_view>& names) {
  std::string buffer;
  for (std::string_view name : names) buffer.append(name);
  return buffer;
}

// The spans match joined() over the same names: {"ab", "c"} gives "abc" with spans (0,2) and
// (2,1).
std::vector<std::pair<uint32_t, uint32_t>> spans_of(const std::vector<std::string_view>& names) {
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  uint32_t offset = 0;
  for (std::string_view name : names) {
    spans.emplace_back(offset, static_cast<uint32_t>(name.size()));
    offset += static_cast<uint32_t>(name.size());
  }
  return spans;
}

// What a listing counts for against the cache's bound.
size_t weight(const FolderListing& listing) { return listing.size() + listing.retired_size(); }

}  // namespace

// Real time is used because it is compared with st_mtim and st_ctim, which share the same clock.
int64_t FolderCache::realtime_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanoseconds(t);
}

FolderListing::FolderListing(const std::vector<std::string_view>& host_names,
                             const FolderListing* earlier)
    : FolderListing(joined(host_names), spans_of(host_names), earlier) {}

// The names stay where the folder was read into, in the order it gave
// them; the entries, sorted by host name, point into that buffer.
FolderListing::FolderListing(std::string buffer, std::vector<std::pair<uint32_t, uint32_t>> spans,
                             const FolderListing* earlier)
    : host_names_(std::move(buffer)) {
  // Only the spans are sorted; the buffer keeps the order in which readdir returned the names.
  std::string_view names = host_names_;
  auto name_of = [&](const std::pair<uint32_t, uint32_t>& span) {
    return names.substr(span.first, span.second);
  };
  std::sort(spans.begin(), spans.end(),
            [&](const auto& a, const auto& b) { return name_of(a) < name_of(b); });
  entries_ = std::move(spans);
  // name_entries relies on the host-name order set just above, and the DOS-name index below relies
  // on the names it assigns, so the order of these steps matters.
  name_entries(earlier);
  by_dos_name_.resize(entries_.size());
  for (uint32_t i = 0; i < by_dos_name_.size(); ++i) by_dos_name_[i] = i;
  std::sort(by_dos_name_.begin(), by_dos_name_.end(),
            [this](uint32_t a, uint32_t b) { return dos_name(a) < dos_name(b); });
}

void FolderListing::name_entries(const FolderListing* earlier) {
  auto name_of = [this](size_t i) { return host_name(i); };
  if (earlier == nullptr) {
    // With no earlier listing, the DOS names are derived from the sorted host names alone.
    pc::dos_names_into(entries_.size(), name_of, dos_names_);
    return;
  }
  // Both listings are in host name order: one pass pairs the entries
  // present before and now, and finds those gone.
  dos_names_.assign(entries_.size(), pc::DosName{});
  // Marks retired aliases whose host name has reappeared; those are handed back and are not
  // carried over again.
  std::vector<bool> came_back(earlier->retired_.size());
  size_t before = 0;
  // Called for an earlier entry whose host name is gone from the new listing.
  auto retire = [&](size_t j) {
    std::string_view name = earlier->host_name(j);
    // A short name is the entry's own; only aliases are held back.
    if (earlier->dos_name(j) != pc::dos_upper(name))
      retired_.emplace_back(std::string(name), earlier->dos_names_[j]);
  };
  for (size_t i = 0; i < entries_.size(); ++i) {
    std::string_view name = host_name(i);
    while (before < earlier->size() && earlier->host_name(before) < name) retire(before++);
    if (before < earlier->size() && earlier->host_name(before) == name) {
      // A host name present both before and now keeps the DOS name it already had.
      dos_names_[i] = earlier->dos_names_[before++];
      continue;
    }
    // The binary search is valid because each listing leaves retired_ sorted by host name.
    auto gone = std::lower_bound(earlier->retired_.begin(), earlier->retired_.end(), name,
                                 [](const auto& r, std::string_view n) { return r.first < n; });
    if (gone != earlier->retired_.end() && gone->first == name) {
      dos_names_[i] = gone->second;
      came_back[static_cast<size_t>(gone - earlier->retired_.begin())] = true;
    }
  }
  while (before < earlier->size()) retire(before++);
  for (size_t r = 0; r < came_back.size(); ++r)
    if (!came_back[r]) retired_.push_back(earlier->retired_[r]);
  // Past kMaxRetired the whole set is dropped, so every held-back alias is released at once.
  if (retired_.size() > kMaxRetired) retired_.clear();
  // The next listing's lower_bound depends on this order.
  std::sort(retired_.begin(), retired_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<pc::DosName> held_back;
  held_back.reserve(retired_.size());
  for (const auto& gone : retired_) held_back.push_back(gone.second);
  // Names fixed above and the held-back aliases are passed together for the remaining entries.
  pc::dos_names_kept_into(entries_.size(), name_of, dos_names_, held_back);
}

// Only names whose upper case differs from their DOS name are indexed; where the two match,
// find_dos_name already reaches the entry.
void FolderListing::index_upper_host_names() const {
  upper_indexed_ = true;
  // Upper-cased once each, not at every comparison of the sort.
  std::vector<std::pair<std::string, uint32_t>> upper;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    std::string name = pc::dos_upper(host_name(i));
    if (name != dos_name(i)) upper.emplace_back(std::move(name), i);
  }
  // Pairs are sorted by upper-cased name first, so equal names end up adjacent.
  std::sort(upper.begin(), upper.end());
  by_upper_host_name_.reserve(upper.size());
  for (const auto& [name, i] : upper) by_upper_host_name_.push_back(i);
}

std::string_view FolderListing::host_name(size_t i) const {
  return std::string_view(host_names_).substr(entries_[i].first, entries_[i].second);
}

std::string_view FolderListing::dos_name(size_t i) const { return dos_names_[i].view(); }

// Binary search over entries in the same string_view order the constructor sorted them by.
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

// The range holds every entry whose upper-cased name matches, and only exactly one counts: "Twice"
// and "twice" both become TWICE, so neither is returned.
std::optional<size_t> FolderListing::find_unique_upper_host_name(std::string_view upper) const {
  if (!upper_indexed_) index_upper_host_names();
  auto below = [this](uint32_t i, std::string_view n) { return pc::dos_upper(host_name(i)) < n; };
  auto above = [this](std::string_view n, uint32_t i) { return n < pc::dos_upper(host_name(i)); };
  auto first =
      std::lower_bound(by_upper_host_name_.begin(), by_upper_host_name_.end(), upper, below);
  auto last = std::upper_bound(first, by_upper_host_name_.end(), upper, above);
  if (last - first != 1) return std::nullopt;
  return *first;
}

std::shared_ptr<const FolderListing> FolderCache::listing(const std::string& host_folder) {
  std::optional<FolderStamp> stamp = stamp_of(host_folder);
  // A vanished folder or a non-directory gives nullptr without touching any cached slot.
  if (!stamp) return nullptr;
  auto found = slots_.find(host_folder);
  // An unsettled listing is never reused, since a change within the same timestamp tick could
  // leave the stamp unchanged.
  if (found != slots_.end() && found->second.settled && found->second.stamp == *stamp) {
    found->second.last_use = ++uses_;
    return found->second.listing;
  }
  // The time is taken before the folder is stamped and read, so a change
  // made after the stamp is seen at the next lookup as a change of stamp.
  int64_t read_at_ns = now_();
  // The folder is stamped again after the clock reading, so this stamp is no older than
  // read_at_ns.
  stamp = stamp_of(host_folder);
  FolderNames names = read_names(host_folder);
  // On failure the old slot, if there is one, stays as it was.
  if (!stamp || !names.ok) return nullptr;
  ++reads_;
  // Read before: the names given then are kept.
  const FolderListing* earlier = found != slots_.end() ? found->second.listing.get() : nullptr;
  auto listing = std::make_shared<const FolderListing>(std::move(names.buffer),
                                                       std::move(names.spans), earlier);

  Slot& slot = slots_[host_folder];
  // The old weight is removed before the slot's listing is replaced, keeping cached_entries_ equal
  // to the sum over all slots.
  cached_entries_ -= slot.listing ? weight(*slot.listing) : 0;
  slot.listing = listing;
  slot.stamp = *stamp;
  // A folder modified 1 ns before the read is unsettled, so it is reread at every lookup until a
  // read happens more than kSettledNs after its last change.
  slot.settled = std::max(stamp->modified_ns, stamp->changed_ns) < read_at_ns - kSettledNs;
  slot.last_use = ++uses_;
  cached_entries_ += weight(*listing);
  make_room(host_folder);
  return listing;
}

void FolderCache::make_room(const std::string& keep) {
  // Each round scans every slot for the oldest; the folder just read is never evicted, so a single
  // folder larger than the bound still stays.
  while (cached_entries_ > kMaxCachedEntries && slots_.size() > 1) {
    auto oldest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it)
      if (it->first != keep &&
          (oldest == slots_.end() || it->second.last_use < oldest->second.last_use))
        oldest = it;
    cached_entries_ -= weight(*oldest->second.listing);
    slots_.erase(oldest);
  }
}

}  // namespace platform
