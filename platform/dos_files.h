// What the programs get of DOS's file services: full-path expansion,
// existence tests, directory search, drive space and text files read line
// by line. All paths here are DOS paths ("C:\TEXTS\LETTER.TXT") in code
// page 437; how they reach a host file system is the implementation's
// business (the DOS drive view, platform/posix/files/dos_drive.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// DOS error numbers, the results of the file services. A checked file
// operation that fails ends the program with one of them as its exit code.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidDrive = 15,
  // A file that opened but could not be read ("disk read error").
  kDosReadFault = 100,
};

// Attribute bits of a directory entry, as DOS stores them.
enum DosAttribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolumeLabel = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct DosDateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// One entry of a directory search.
struct DosDirEntry {
  std::string name;        // the DOS name, upper case: 8.3 or a ~N alias
  uint8_t attributes = 0;  // DosAttribute bits
  int64_t size = 0;        // bytes; 0 for directories
  DosDateTime modified;

  bool is_directory() const { return (attributes & kAttrDirectory) != 0; }
};

// The result of a full-path expansion. `path` is always filled: a drive
// that does not exist is expanded as if its current directory were its
// root, so a caller that only shows or splits the path can still do so;
// `error` then says kDosInvalidDrive.
struct DosPath {
  std::string path;
  int error = kDosOk;
};

// Free and total bytes of a drive; -1 for both when the drive is missing.
struct DriveSpace {
  int64_t free_bytes = -1;
  int64_t total_bytes = -1;
};

// The result of reading one line of a text file.
enum class LineStatus {
  kLine,   // `line` holds the next line (without its line end)
  kEnd,    // the end of the file (or character 26) was reached; no line
  kError,  // the file could not be read; `error()` says why
};

// A text file open for reading, line by line. Lines end at CR, CR LF or a
// lone LF; character 26 ends the file; a line longer than 255 characters
// is cut and the rest up to its line end skipped. A file that is valid
// UTF-8 and holds non-ASCII text is decoded to code page 437 (a character
// the code page lacks becomes "?"); any other file is taken byte for byte.
// Memory use does not depend on the size of the file.
class TextFile {
 public:
  virtual ~TextFile() = default;
  virtual LineStatus read_line(std::string& line) = 0;
  // The DOS error of the last kError (kDosReadFault), else kDosOk.
  virtual int error() const = 0;
};

struct OpenedTextFile {
  std::unique_ptr<TextFile> file;  // null when `error` is not kDosOk
  int error = kDosOk;
};

// A directory search under way, as DOS's find-first and find-next: the
// matching entries one at a time, in the order `DosFiles::search` gives.
// An entry's details (attributes, size, time) are read when it is taken,
// so a long listing holds no more than its names.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  // The next entry into `entry`; false when none is left.
  virtual bool next(DosDirEntry& entry) = 0;
};

// A search over entries already at hand (fakes and tests).
class ListedSearch : public DirectorySearch {
 public:
  explicit ListedSearch(std::vector<DosDirEntry> entries) : entries_(std::move(entries)) {}
  bool next(DosDirEntry& entry) override {
    if (next_ == entries_.size()) return false;
    entry = entries_[next_++];
    return true;
  }

 private:
  std::vector<DosDirEntry> entries_;
  size_t next_ = 0;
};

class DosFiles {
 public:
  virtual ~DosFiles() = default;

  // DOS full-path expansion of `name`: a name without drive gets the
  // current drive; a path not starting with a backslash goes behind the
  // current directory of its drive; "/" counts as a backslash; "." is
  // dropped and ".." removes the directory before it (never past the
  // root); a name's trailing dot is dropped ("README." is README). The
  // result is upper case ('a'..'z' only). It ends in a
  // backslash when it names a directory by its form: an empty name, a lone
  // drive, a name ending in a backslash or in a "." or ".." component.
  virtual DosPath expand_path(std::string_view name) = 0;

  // True when `dos_path` names a file (not a directory) that can be opened
  // for reading and closed again. Read-only files count.
  virtual bool file_exists(std::string_view dos_path) = 0;

  // The entries of a directory matching a mask: `pattern` is a full DOS
  // path whose last part may hold the wildcards "*" and "?" ("C:\TEXTS\*.*",
  // "C:\*.TXT"). "." and ".." come first (never in the root), then the
  // entries in the order of their DOS names. A missing drive or directory,
  // or no match, gives no entries. Never null.
  virtual std::unique_ptr<DirectorySearch> start_search(std::string_view pattern) = 0;

  // All the entries `start_search` gives, at once.
  std::vector<DosDirEntry> search(std::string_view pattern) {
    std::vector<DosDirEntry> found;
    std::unique_ptr<DirectorySearch> cursor = start_search(pattern);
    for (DosDirEntry entry; cursor->next(entry);) found.push_back(entry);
    return found;
  }

  // The volume label of `drive` ('A'..'Z'), if the drive has one.
  virtual std::optional<std::string> volume_label(char drive) = 0;

  // `drive`: 1 = A, 2 = B, 3 = C, ...
  virtual DriveSpace drive_space(int drive) = 0;

  // The current directory of `drive` ('A'..'Z') as a full DOS path
  // ("C:\HOME\ANN"), without a trailing backslash except for the root.
  virtual std::string current_directory(char drive) = 0;

  // Opens a text file by its DOS path. The error is kDosFileNotFound,
  // kDosPathNotFound, kDosAccessDenied (also for a directory) or
  // kDosTooManyOpenFiles.
  virtual OpenedTextFile open_text(std::string_view dos_path) = 0;
};

}  // namespace platform
