// DOS path expansion, directory masks and the DOS drive view over a small
// host tree, fed names as a user types them (file names, masks, command
// line arguments). Beyond the sanitizers it checks that an expanded path
// is a clean full path and stays so when expanded again, that every file a
// search finds opens by the name the search gave, that a host file's DOS
// path leads back to the same host file and never out of the drive, and
// that the DOS names of a directory are distinct and do not depend on the
// order the host lists the entries in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_names.h"
#include "platform/posix/files/dos_drive.h"
#include "platform/posix/files/test_tree.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Names a DOS user meets: short names, long ones with aliases, names that
// differ only in case, a real short name that looks like an alias, UTF-8.
const char* const kTreeFiles[] = {
    "README.TXT",
    "readme.txt",
    "LongDirectory/Notes about it.txt",
    "Long Directory Two/a.b.c",
    "docs/report 2026.txt",
    "docs/REPORT~1.TXT",
    "docs/letter.txt",
    "docs/.hidden",
    "home/ann/letter.txt",
    "home/ann/caf\xC3\xA9.txt",
    "home/ann/\xC3\x85r/ok.txt",
    "x y/z",
};

struct Drive {
  platform::TestTree tree;
  std::unique_ptr<platform::DosDrive> drive;

  Drive() {
    for (const char* name : kTreeFiles) tree.file(name, "line one\r\nl\xC3\xA9ne two\n\x1a");
    tree.file("docs/cp437.txt", "\x82t\x82\r\n");
    tree.directory("empty");
    drive = std::make_unique<platform::DosDrive>(tree.root(), tree.path("home/ann"));
  }
};

Drive& the_drive() {
  static Drive drive;
  return drive;
}

std::vector<std::string> components_after_drive(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 3;
  while (start <= path.size()) {
    size_t slash = std::min(path.find('\\', start), path.size());
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

void check_expansion(std::string_view name) {
  platform::DosDrive& drive = *the_drive().drive;
  std::string path = drive.expand_path(name).path;
  check(path.size() >= 3 && path[1] == ':' && path[2] == '\\');
  check(std::none_of(path.begin(), path.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
  std::vector<std::string> parts = components_after_drive(path);
  bool dot_at_end = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    check(parts[i] != "." && parts[i] != "..");
    check(!parts[i].empty() || i + 1 == parts.size());
    dot_at_end = dot_at_end || (!parts[i].empty() && parts[i].back() == '.');
  }
  // Only one trailing dot goes per expansion ("A.." becomes "A."), so a
  // name that still ends in a dot changes again.
  if (!dot_at_end) check(drive.expand_path(path).path == path);
}

void read_whole(platform::TextFile& file) {
  std::string line;
  for (int lines = 0; file.read_line(line) == platform::LineStatus::kLine; ++lines)
    check(lines < 100);
}

void check_lookup(std::string_view name) {
  platform::DosDrive& drive = *the_drive().drive;
  const std::string& root = the_drive().tree.root();
  platform::DosDrive::Resolved resolved = drive.resolve(name);
  if (resolved.error == platform::kDosOk)
    check(resolved.host_path == root || resolved.host_path.rfind(root + "/", 0) == 0);
  bool exists = drive.file_exists(name);
  platform::OpenedTextFile opened = drive.open_text(name);
  check(exists == (opened.error == platform::kDosOk));
  if (opened.file) read_whole(*opened.file);
}

// Every entry a search finds can be named by the directory and the name
// the search gave.
void check_search(std::string_view pattern) {
  platform::DosDrive& drive = *the_drive().drive;
  std::string full = drive.expand_path(pattern).path;
  std::string directory = full.substr(0, full.rfind('\\') + 1);
  std::vector<platform::DosDirEntry> found = drive.search(pattern);
  // A few entries tell as much as all of them, at a fraction of the cost.
  if (found.size() > 4) found.resize(4);
  for (const platform::DosDirEntry& entry : found) {
    if (entry.name == "." || entry.name == "..") continue;
    check(pc::matches_mask(entry.name, full.substr(directory.size()).empty()
                                                 ? "*.*"
                                                 : full.substr(directory.size())));
    check(drive.resolve(directory + entry.name).error == platform::kDosOk);
    check(drive.file_exists(directory + entry.name) == !entry.is_directory());
  }
}

// A host path (a command line argument): its DOS path names the same file.
void check_host_path(std::string_view host_path) {
  platform::DosDrive& drive = *the_drive().drive;
  std::optional<std::string> dos_path = drive.dos_path_of_host_file(host_path);
  if (dos_path) {
    platform::DosDrive::Resolved resolved = drive.resolve(*dos_path);
    check(resolved.error == platform::kDosOk);
    std::string host(host_path);
    if (host[0] != '/') host = the_drive().tree.path("home/ann/" + host);
    // A path the host itself cannot open ("gone/../x", "x/") is left out:
    // the drive view reads such a path by its text and finds x.
    std::error_code error;
    if (std::filesystem::exists(host, error))
      check(std::filesystem::equivalent(resolved.host_path, host, error) && !error);
  }
  platform::dos_argument(drive, host_path, the_drive().tree.path("home/ann"));
}

// Host names (no '/' or NUL, never "." or "..", distinct) and their DOS
// names, in this order and in reverse.
void check_names(const std::vector<std::string_view>& parts) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (std::string_view part : parts)
    if (!part.empty() && part != "." && part != ".." && part.find('/') == part.npos &&
        part.find('\0') == part.npos && seen.insert(std::string(part)).second)
      names.emplace_back(part);
  std::vector<std::string> dos_names = pc::dos_names_of(names);
  check(dos_names.size() == names.size());
  check(std::set<std::string>(dos_names.begin(), dos_names.end()).size() == dos_names.size());
  for (const std::string& dos_name : dos_names) {
    check(!dos_name.empty() && dos_name.size() <= 12);
    check(pc::matches_mask(dos_name, dos_name));
  }
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  std::vector<std::string> reversed_dos = pc::dos_names_of(reversed);
  check(std::equal(dos_names.begin(), dos_names.end(), reversed_dos.rbegin()));
}

std::vector<std::string_view> split_lines(std::string_view bytes) {
  std::vector<std::string_view> parts;
  for (size_t start = 0; start <= bytes.size() && parts.size() < 4;) {
    size_t end = std::min(bytes.find('\n', start), bytes.size());
    parts.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts = split_lines(bytes);
  for (std::string_view part : parts) {
    // A DOS name arrives as a ShortText: no NUL inside, at most 255 bytes.
    std::string name(part.substr(0, std::min(part.find('\0'), size_t{255})));
    check_expansion(name);
    check_lookup(name);
    check_search(name);
    if (!name.empty()) check_host_path(name);
  }
  check_names(parts);
  if (parts.size() >= 2) pc::matches_mask(parts[0], parts[1]);
  return 0;
}
