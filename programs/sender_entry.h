// The host side of a text sender's main: the POSIX terminal (which leaves
// the final screen on the normal screen at the end), LPT1 as the
// environment says, drive C: over the host's file system, and the
// command-line arguments that name host files turned into DOS paths.
#pragma once

#include "sender/sender_program.h"

// Runs `program` with the words of `argv` after the program name. Returns
// only after answering --help, --version or an unknown --option (see
// programs/program_options.h), with the exit code; a run ends inside.
int run_sender_on_host(const sender::SenderProgram& program, int argc, char** argv);
