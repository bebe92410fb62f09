// The shell escape (F9 in every menu): the command processor runs as a
// child on the normal terminal screen with a marked prompt, and the menus
// come back exactly as they were.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tuner/session.h"

namespace tuner {

// The value of `name` in an environment of "NAME=value" strings, the name
// matched without regard to case; empty when missing.
std::string environment_value(const std::vector<std::string>& environment, std::string_view name);

// The program's own view of its environment: the host's, plus
// "COMSPEC=" + $SHELL (or /bin/sh) when the host has no COMSPEC, since a
// DOS environment always names its command processor.
std::vector<std::string> program_environment(std::vector<std::string> host_environment);

// The child's environment: every string in order; one starting with
// "PROMPT=" gets `marker` appended; without one, "PROMPT=$n$g" + marker is
// added at the end.
std::vector<std::string> shell_environment(const std::vector<std::string>& environment,
                                           std::string_view marker);

// Runs the command processor named by COMSPEC with the marked environment
// and "Type EXIT to return to " + `program_name` shown; a failed start
// shows the designed messages and waits for a key. Afterwards the screen,
// cursor and menu colours are back, the cursor hidden; the caller makes its
// menu's inside the active window again.
void shell_escape(TunerSession& session, std::string_view marker, std::string_view program_name);

}  // namespace tuner
