// The DOS drive view of a POSIX file system: drive C: shows a host
// directory (the root "/" in the programs, a temporary directory in
// tests), the host's names appear as 8.3 names or ~N aliases, and DOS
// paths typed by the user find the host's files without regard to case.
// No other drive exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/posix/files/folder_cache.h"

namespace platform {

class DosDrive : public DosFiles {
 public:
  // Drive C: is `host_root`; `host_current` (an absolute host path inside
  // it, else the root is taken) is the current directory. `now` is the
  // clock that tells how recently a folder changed (tests move it).
  DosDrive(std::string host_root, std::string host_current,
           FolderCache::Clock now = FolderCache::realtime_ns);

  DosPath expand_path(std::string_view name) override;
  bool file_exists(std::string_view dos_path) override;
  std::unique_ptr<DirectorySearch> start_search(std::string_view pattern) override;
  std::optional<std::string> volume_label(char drive) override;
  DriveSpace drive_space(int drive) override;
  std::string current_directory(char drive) override;
  OpenedTextFile open_text(std::string_view dos_path) override;

  // The DOS path ("C:\DOCS\MY-REP~1.TXT") of an existing host file (not a
  // directory) inside the drive's root, its host path absolute or relative
  // to the host current directory; none when it lies outside the root or
  // is no existing file.
  std::optional<std::string> dos_path_of_host_file(std::string_view host_path);

  struct Resolved {
    std::string host_path;
    int error = kDosOk;  // kDosFileNotFound, kDosPathNotFound
  };
  // The host path that a DOS path (expanded first) names on drive C:.
  // Each component names an entry by its DOS name or, where no other entry
  // shares it, by its host name in any case ("LONGDIRECTORY" for the host
  // directory "LongDirectory", whose DOS name is "LONGDI~1").
  Resolved resolve(std::string_view dos_path);

  // How many times a host folder was read so far (each is kept until it
  // changes).
  int64_t folder_reads() const { return folders_.reads(); }

 private:
  struct DosWalk {
    std::string path;       // "C:\A\B", or "C:\" for the root
    bool complete = false;  // false: it stops at a component not found
  };
  // The DOS path of host path components below the root, as far as the
  // host directories can be read.
  DosWalk dos_path_below(const std::vector<std::string>& components);

  std::string host_root_;
  std::string host_current_;
  // Every folder a lookup passes through, read once while it is unchanged;
  // a DOS name it gave out goes on naming the same entry while it exists,
  // so a path taken early still names the file when it is opened later.
  FolderCache folders_;
};

// A sender's command-line argument as the program sees it: an argument
// naming an existing host file (not a directory) as a host path, where a
// leading "~/" stands for `home`, becomes its DOS path; "?" and every other
// argument stay as they are.
std::string dos_argument(DosDrive& drive, std::string_view argument, std::string_view home);

}  // namespace platform
