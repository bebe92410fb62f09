// DOS name rules, free of any host: 8.3 names and their ~N aliases,
// wildcard masks, and full-path expansion. The DOS drive view applies them
// to a host directory tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// 'a'..'z' raised to 'A'..'Z'; every other code unchanged.
std::string dos_upper(std::string_view text);

// True when a host name can be shown as it is (upper-cased) in DOS: a base
// of 1 to 8 characters, optionally a dot and an extension of 1 to 3, all
// of them ASCII characters DOS accepts in names.
bool is_short_name(std::string_view host_name);

// The DOS names of the entries of one host directory, in the order of
// `host_names`. A valid short name is shown upper-cased unless another
// entry differs from it only in case; every other name gets an alias of
// the form BASE~N.EXT, numbered in the order of the host names among the
// names whose aliases would collide, and never equal to another entry's
// DOS name. The result depends only on the set of names, so it is stable.
// (A folder that changes while it is in use is named again with
// dos_names_kept_into, which keeps the names already given.)
std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names);

// A DOS name held in place (at most 12 characters), for folders of very
// many entries.
struct DosName {
  char text[12] = {};
  uint8_t size = 0;
  std::string_view view() const { return std::string_view(text, size); }
};

// dos_names_of for `count` entries whose host names `host_name(i)` gives,
// into `names`: the same names, with less memory.
void dos_names_into(size_t count, const std::function<std::string_view(size_t)>& host_name,
                    std::vector<DosName>& names);

// The DOS names of a folder that was named before and has changed since,
// so that a name once given out goes on naming the same entry: an entry
// whose `names[i]` is set on entry (`names` holds `count` names) keeps
// that name. Every other entry is named as dos_names_into does, among the
// names kept and `retired` (the aliases of entries since gone, given to
// no other entry): its short name when no other entry has it and it is
// not among those, else the lowest BASE~N.EXT that is not.
void dos_names_kept_into(size_t count, const std::function<std::string_view(size_t)>& host_name,
                         std::vector<DosName>& names, const std::vector<DosName>& retired);

// True when `dos_name` (an entry's DOS name, "." and ".." included)
// matches `mask`, a DOS mask with "*" and "?" ("*.*", "*.TXT", "A?C").
// As in DOS, "*" fills the rest of its field, a "?" also matches a missing
// character, and a mask without a dot matches only names without an
// extension. Letters match without regard to case.
bool matches_mask(std::string_view dos_name, std::string_view mask);

// DOS full-path expansion of `name` (see DosFiles::expand_path) without
// a drive check: `current_directory_of(drive)` gives the current
// directory of a drive as "X:\DIR", or "X:\" for the root.
std::string expand_dos_path(std::string_view name, char current_drive,
                            const std::function<std::string(char)>& current_directory_of);

// The components of a full DOS path after "X:\" ("C:\A\B\" -> A, B).
std::vector<std::string> dos_path_components(std::string_view full_path);

}  // namespace pc
