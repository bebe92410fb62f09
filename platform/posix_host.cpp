#include "platform/posix_host.h"

#include <signal.h>

namespace platform {

PosixHost::PosixHost() {
  signal(SIGPIPE, SIG_IGN);
  process_.set_before_exit([this] {
    if (printer_) printer_->end_job();
    terminal_.restore();
  });
  clock_.set_before_sleep([this] { terminal_.flush(); });
}

Platform PosixHost::platform() {
  return Platform{&terminal_, nullptr, &bios_, &clock_, nullptr, &process_};
}

}  // namespace platform
