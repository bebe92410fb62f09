#include "platform/posix/files/dos_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "pc/dos_names.h"
#include "platform/shared/text_file.h"

namespace platform {
namespace {

constexpr char kDrive = 'C';
constexpr int kDriveNumber = 3;  // A = 1

// An absolute host path without "." or ".." parts and without a trailing
// slash (except for the root itself).
std::string normal_host_path(std::string_view path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal.empty() ? "/" : normal;
}

std::string join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path != "/") path.push_back('/');
  path.append(name);
  return path;
}

// The host components of `path` below `root`; false when it is not inside.
bool components_below(const std::string& root, const std::string& path,
                      std::vector<std::string>& components) {
  if (path != root && root != "/" && path.rfind(root + "/", 0) != 0) return false;
  if (path.rfind(root, 0) != 0) return false;
  std::string_view rest = std::string_view(path).substr(root.size());
  components.clear();
  for (const auto& part : std::filesystem::path(rest))
    if (part != "/" && !part.empty()) components.push_back(part.string());
  return true;
}

bool is_directory(const std::string& host_path) {
  struct stat info {};
  return ::stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "Not writable by the user". The superuser may write anything, so for it
// a file counts as read-only only when nobody has the write permission.
bool read_only(const std::string& host_path, const struct stat& info) {
  if (::geteuid() == 0) return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return ::faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) != 0;
}

DosDateTime dos_time(time_t seconds) {
  struct tm local {};
  ::localtime_r(&seconds, &local);
  return DosDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
}

DosDirEntry entry_of(const std::string& dos_name, const std::string& host_name,
                     const std::string& host_path) {
  DosDirEntry entry;
  entry.name = dos_name;
  struct stat info {};
  // A link that leads nowhere is still listed, as a file of its own.
  if (::stat(host_path.c_str(), &info) != 0 && ::lstat(host_path.c_str(), &info) != 0) return entry;
  if (S_ISDIR(info.st_mode))
    entry.attributes |= kAttrDirectory;
  else
    entry.size = info.st_size;
  if (host_name.size() > 1 && host_name[0] == '.' && host_name != "..")
    entry.attributes |= kAttrHidden;
  if (read_only(host_path, info)) entry.attributes |= kAttrReadOnly;
  entry.modified = dos_time(info.st_mtime);
  return entry;
}

int dos_error_of(int error_number) {
  switch (error_number) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    default:
      return kDosAccessDenied;
  }
}

// The bytes of an open file descriptor, which it owns when `owns` is set.
class FileSource : public ByteSource {
 public:
  FileSource(int fd, bool owns) : fd_(fd), owns_(owns) {}
  ~FileSource() override {
    if (owns_) ::close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  long read(uint8_t* buffer, size_t size) override {
    for (;;) {
      ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
  }

 private:
  int fd_ = -1;
  bool owns_ = false;
};

// A file opened for reading. A named pipe is read as it is written, so
// the open waits for its writer, as a reader of a pipe does; anything else
// is opened without waiting (a device that waits for a line or a carrier),
// its reads then wait as usual.
int open_for_reading(const std::string& host_path) {
  struct stat info {};
  if (::stat(host_path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
    for (;;) {
      int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0 || errno != EINTR) return fd;
    }
  }
  return ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// The entry a typed path component names: its DOS name, or else its host
// name without regard to case when no other entry has that name too (a
// user may type the name of a long host directory as the host shows it).
std::optional<size_t> find_entry(const FolderListing& folder, const std::string& component) {
  std::optional<size_t> found = folder.find_dos_name(component);
  return found ? found : folder.find_unique_upper_host_name(component);
}

// The entries of one folder that match a mask, in the order of their DOS
// names after "." and "..", each looked at on the host when it is taken.
class FolderSearch : public DirectorySearch {
 public:
  FolderSearch(std::shared_ptr<const FolderListing> folder, std::string host_folder,
               std::string mask, bool with_dots)
      : folder_(std::move(folder)),
        host_folder_(std::move(host_folder)),
        mask_(std::move(mask)),
        dot_(with_dots ? 0 : 2) {}

  bool next(DosDirEntry& entry) override {
    for (; dot_ < 2; ++dot_) {
      const char* dot = dot_ == 0 ? "." : "..";
      if (!pc::matches_mask(dot, mask_)) continue;
      ++dot_;
      entry = entry_of(dot, dot, join(host_folder_, dot));
      return true;
    }
    const std::vector<uint32_t>& order = folder_->by_dos_name();
    for (; next_ < order.size(); ++next_) {
      uint32_t i = order[next_];
      std::string dos_name(folder_->dos_name(i));
      if (!pc::matches_mask(dos_name, mask_)) continue;
      ++next_;
      std::string host_name(folder_->host_name(i));
      entry = entry_of(dos_name, host_name, join(host_folder_, host_name));
      return true;
    }
    return false;
  }

 private:
  std::shared_ptr<const FolderListing> folder_;
  std::string host_folder_;
  std::string mask_;
  int dot_ = 0;  // 0: "." next, 1: ".." next, 2: the folder's entries
  size_t next_ = 0;
};

}  // namespace

DosDrive::DosDrive(std::string host_root, std::string host_current, FolderCache::Clock now)
    : host_root_(normal_host_path(host_root)),
      host_current_(normal_host_path(host_current)),
      folders_(now) {
  std::vector<std::string> unused;
  if (!components_below(host_root_, host_current_, unused)) host_current_ = host_root_;
}

std::string DosDrive::current_directory(char drive) {
  if (pc::dos_upper(std::string(1, drive))[0] != kDrive) return std::string(1, drive) + ":\\";
  std::vector<std::string> components;
  components_below(host_root_, host_current_, components);
  return dos_path_below(components).path;
}

DosDrive::DosWalk DosDrive::dos_path_below(const std::vector<std::string>& components) {
  DosWalk walk{"C:", true};
  std::string host_path = host_root_;
  for (const std::string& component : components) {
    std::shared_ptr<const FolderListing> folder = folders_.listing(host_path);
    std::optional<size_t> found = folder ? folder->find_host_name(component) : std::nullopt;
    if (!found) {
      walk.complete = false;
      break;
    }
    walk.path += "\\";
    walk.path += folder->dos_name(*found);
    host_path = join(host_path, component);
  }
  if (walk.path.size() == 2) walk.path = "C:\\";
  return walk;
}

DosPath DosDrive::expand_path(std::string_view name) {
  DosPath result;
  result.path =
      pc::expand_dos_path(name, kDrive, [this](char drive) { return current_directory(drive); });
  if (result.path[0] != kDrive) result.error = kDosInvalidDrive;
  return result;
}

DosDrive::Resolved DosDrive::resolve(std::string_view dos_path) {
  std::string full = expand_path(dos_path).path;
  if (full[0] != kDrive) return Resolved{"", kDosPathNotFound};
  std::vector<std::string> components = pc::dos_path_components(full);
  std::string host_path = host_root_;
  for (size_t i = 0; i < components.size(); ++i) {
    std::shared_ptr<const FolderListing> folder = folders_.listing(host_path);
    std::optional<size_t> found = folder ? find_entry(*folder, components[i]) : std::nullopt;
    if (!found) {
      bool last = i + 1 == components.size();
      bool parent_is_directory = is_directory(host_path);
      return Resolved{"", last && parent_is_directory ? kDosFileNotFound : kDosPathNotFound};
    }
    host_path = join(host_path, folder->host_name(*found));
  }
  return Resolved{host_path, kDosOk};
}

bool DosDrive::file_exists(std::string_view dos_path) {
  Resolved resolved = resolve(dos_path);
  struct stat info {};
  if (resolved.error != kDosOk || ::stat(resolved.host_path.c_str(), &info) != 0 ||
      S_ISDIR(info.st_mode))
    return false;
  // A named pipe is never opened to be tested: its writer would take the
  // open for the reader it waits for, write to it and lose what it wrote
  // when the test closes it.
  if (S_ISFIFO(info.st_mode))
    return ::faccessat(AT_FDCWD, resolved.host_path.c_str(), R_OK, AT_EACCESS) == 0;
  // Non-blocking, so that a device answers at once.
  int fd = ::open(resolved.host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

std::unique_ptr<DirectorySearch> DosDrive::start_search(std::string_view pattern) {
  std::string full = expand_path(pattern).path;
  size_t slash = full.rfind('\\');
  std::string mask = full.substr(slash + 1);
  if (mask.empty()) mask = "*.*";
  Resolved directory = resolve(full.substr(0, slash + 1));
  std::shared_ptr<const FolderListing> folder;
  if (directory.error == kDosOk) folder = folders_.listing(directory.host_path);
  if (!folder) return std::make_unique<ListedSearch>(std::vector<DosDirEntry>{});
  bool with_dots = directory.host_path != host_root_;
  return std::make_unique<FolderSearch>(std::move(folder), directory.host_path, std::move(mask),
                                        with_dots);
}

std::optional<std::string> DosDrive::volume_label(char /*drive*/) {
  // Host file systems have no DOS volume label.
  return std::nullopt;
}

DriveSpace DosDrive::drive_space(int drive) {
  struct statvfs info {};
  if (drive != kDriveNumber || ::statvfs(host_root_.c_str(), &info) != 0) return DriveSpace{};
  auto block = static_cast<int64_t>(info.f_frsize);
  return DriveSpace{static_cast<int64_t>(info.f_bavail) * block,
                    static_cast<int64_t>(info.f_blocks) * block};
}

OpenedTextFile DosDrive::open_text(std::string_view dos_path) {
  Resolved resolved = resolve(dos_path);
  if (resolved.error != kDosOk) return OpenedTextFile{nullptr, resolved.error};
  int fd = open_for_reading(resolved.host_path);
  if (fd < 0) return OpenedTextFile{nullptr, dos_error_of(errno)};
  auto source = std::make_unique<FileSource>(fd, true);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return OpenedTextFile{nullptr, kDosAccessDenied};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
    return OpenedTextFile{nullptr, kDosAccessDenied};

  TextEncoding encoding = TextEncoding::kBytes;
  // Only a regular file can be read twice; anything else is taken as bytes.
  if (S_ISREG(info.st_mode)) {
    FileSource scan_source(fd, false);
    EncodingScan scan = scan_text_encoding(scan_source);
    if (!scan.ok || ::lseek(fd, 0, SEEK_SET) != 0) return OpenedTextFile{nullptr, kDosReadFault};
    encoding = scan.encoding;
  }
  return OpenedTextFile{std::make_unique<TextLineReader>(std::move(source), encoding), kDosOk};
}

std::optional<std::string> DosDrive::dos_path_of_host_file(std::string_view host_path) {
  std::string typed(host_path);
  if (typed.empty()) return std::nullopt;
  if (typed[0] != '/') typed = join(host_current_, typed);
  // The host decides which file the path names: `..` after a link goes back
  // from where the link led, and a path through a missing folder or with a
  // slash after a file names nothing. So the path is checked as typed and
  // its folder resolved by the host; only the last name is kept as given (a
  // link there is a name in its folder like any other).
  struct stat info {};
  if (::stat(typed.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  size_t slash = typed.rfind('/');
  std::unique_ptr<char, decltype(&std::free)> folder(
      ::realpath(slash == 0 ? "/" : typed.substr(0, slash).c_str(), nullptr), &std::free);
  if (!folder) return std::nullopt;
  std::string absolute = normal_host_path(join(folder.get(), typed.substr(slash + 1)));
  std::vector<std::string> components;
  if (!components_below(host_root_, absolute, components)) return std::nullopt;
  DosWalk walk = dos_path_below(components);
  if (!walk.complete) return std::nullopt;
  return walk.path;
}

std::string dos_argument(DosDrive& drive, std::string_view argument, std::string_view home) {
  std::string host_path(argument);
  if (argument == "?" || argument.empty()) return host_path;
  if (!home.empty() && argument.rfind("~/", 0) == 0)
    host_path = std::string(home) + "/" + std::string(argument.substr(2));
  std::optional<std::string> dos_path = drive.dos_path_of_host_file(host_path);
  // A path too long for a DOS name buffer would arrive cut; the argument
  // as typed at least says what the user meant.
  if (!dos_path || dos_path->size() > 255) return std::string(argument);
  return *dos_path;
}

}  // namespace platform
