/*
 * Decides whether a path names the program's own terminal by comparing device numbers (st_rdev).
 * Since stat follows symlinks, the comparison works on the device itself. It checks descriptors 0,
 * 1 and 2 first, then the controlling terminal through /dev/tty. own_terminal_refusal turns a
 * match into an error line.
 */
#include "platform/posix/terminal/own_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool same_device(const struct stat& device, int fd) {
  struct stat other {};
  return isatty(fd) && fstat(fd, &other) == 0 && S_ISCHR(other.st_mode) &&
         other.st_rdev == device.st_rdev;
}

bool is_controlling_terminal(const struct stat& device) {
  struct stat tty {};
  // The first test matches when the path is /dev/tty itself; otherwise /dev/tty is opened with
  // O_NOCTTY and checked, and with no controlling terminal the open fails and the answer is false.
  if (stat("/dev/tty", &tty) == 0 && S_ISCHR(tty.st_mode) && tty.st_rdev == device.st_rdev)
    return true;
  int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool same = same_device(device, fd);
  close(fd);
  return same;
}

}  // namespace

bool is_own_terminal(const std::string& path) {
  struct stat device {};
  // An empty path, a path that does not exist or one that is not a character device is never the
  // terminal.
  if (path.empty() || stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  for (int fd : {0, 1, 2})
    if (same_device(device, fd)) return true;
  return is_controlling_terminal(device);
}

std::string own_terminal_refusal(const std::string& lpt1_path) {
  if (!is_own_terminal(lpt1_path)) return {};
  return "LPT1=" + lpt1_path +
         " is this program's own terminal: set LPT1 to the printer's device, a file or tcp:HOST";
}

}  // namespace platform
