// Whether a device path is the program's own terminal, so that LPT1 can
// never turn the user's terminal into a printer line (whose settings the
// printer port changes) behind the program's screen.
#pragma once

#include <string>

namespace platform {

// True when `path`, symlinks followed, is the same terminal device as the
// program's standard input, output or error (those that are terminals) or
// its controlling terminal; /dev/tty itself counts.
bool is_own_terminal(const std::string& path);

// The line for standard error when LPT1 (`lpt1_path`, the device or file
// it names) is the program's own terminal; empty otherwise.
std::string own_terminal_refusal(const std::string& lpt1_path);

}  // namespace platform
