#include "platform/posix_host.h"

#include <signal.h>

namespace platform {

PosixHost::PosixHost() {
  signal(SIGPIPE, SIG_IGN);
  process_.set_before_exit([this] { terminal_.restore(); });
  // A pause sends the screen while the terminal takes it, never longer.
  clock_.set_before_sleep([this](int64_t deadline_ns) { terminal_.send_until(deadline_ns); });
}

Platform PosixHost::platform() {
  return Platform{&terminal_, nullptr, &bios_, &clock_, nullptr, &process_};
}

}  // namespace platform
