// Character devices: the parallel and USB printer class (/dev/lpN,
// /dev/usb/lpN) with the status register of LPGETSTATUS, and any other
// device (/dev/null, /dev/full, ...) written as it is. A device that is
// missing stays missing: nothing is ever created here.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "lpt1/backend.h"

#if defined(__linux__)
#include <linux/lp.h>
#endif

namespace platform {

uint8_t bios_status_from_lp(int lp_status, bool usb) {
  if (usb) return static_cast<uint8_t>(((lp_status & 0x38) ^ 0x08) | 0x80);
  return static_cast<uint8_t>((lp_status & 0xF8) ^ 0x48);
}

namespace {

class DeviceBackend : public FdBackend {
 public:
  DeviceBackend(const PrinterTarget& target, const BackendHost* host)
      : FdBackend(host),
        path_(target.path),
        line_printer_(target.backend == PrinterBackend::kLinePrinter) {}

  std::string describe() override {
    return (line_printer_ ? "parallel/USB printer " : "character device ") + path_;
  }

 protected:
  int open_fd() override {
    return ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_APPEND);
  }

  void after_open() override {
    struct stat st {};
    usb_ = false;
    printer_class_ = false;
    if (fstat(fd(), &st) == 0 && S_ISCHR(st.st_mode)) {
      // Major 6 is the parallel lp driver, 180 the USB printer class.
      printer_class_ = major(st.st_rdev) == 6 || major(st.st_rdev) == 180 || line_printer_;
      usb_ = major(st.st_rdev) == 180 || path_.rfind("/dev/usb/", 0) == 0;
    }
  }

  // ENOSPC is out of paper on a printer class device (the lp drivers say so).
  int result_of(int err) override { return printer_result_from_errno(err, printer_class_); }

  uint8_t open_status() override {
    uint8_t from_device = 0;
    if (isatty(fd())) {
      if (serial_lines_say_off(fd())) return kStatusOffline;
    } else if (lp_status(&from_device)) {
      return from_device;
    }
    return FdBackend::open_status();
  }

 private:
  bool lp_status(uint8_t* bios_status) {
#if defined(__linux__)
    int value = 0;
    if (ioctl(fd(), LPGETSTATUS, &value) == 0) {
      *bios_status = bios_status_from_lp(value, usb_);
      return true;
    }
#else
    (void)bios_status;
#endif
    return false;
  }

  std::string path_;
  bool line_printer_;
  bool usb_ = false;
  bool printer_class_ = false;
};

}  // namespace

std::unique_ptr<PrinterBackendPosix> make_device_backend(const PrinterTarget& target,
                                                         const BackendHost* host) {
  return std::make_unique<DeviceBackend>(target, host);
}

}  // namespace platform
