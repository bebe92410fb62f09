// What the terminfo description of a terminal type allows: whether the
// grid can be drawn on it at all, and its strings made fit for writing
// without tputs (from a signal handler).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `bytes` (a terminfo string) without its delay marks ("$<5>", "$<2*/>"),
// which only tputs understands: what a signal handler writes itself must
// not show them. A "$<" that is not a well-formed mark stays.
std::string without_padding(std::string_view bytes);

// Why the terminal type `type` cannot show the grid, as one line for
// standard error (naming TERM and what is needed); empty when it can. The
// grid needs cursor addressing, so unknown types, generic and hardcopy
// ones (TERM=dumb, printing terminals) are refused.
std::string terminal_refusal(const char* type);

}  // namespace platform
