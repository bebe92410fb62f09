/*
 * Strips terminfo delay marks from strings and judges whether a terminal type can show the grid.
 * without_padding scans with padding_at, dropping only well-formed marks. terminal_refusal loads
 * the type's description with setupterm, checks for cursor addressing and the hardcopy and generic
 * flags, then deletes that description and restores the one current before the call.
 */
#include "platform/posix/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <cctype>

namespace platform {
namespace {

constexpr char kNeeded[] =
    ": this program needs a terminal with cursor addressing (such as TERM=xterm or "
    "TERM=linux)";

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A delay mark at `at`: "$<", digits with an optional point, then "*"
// and "/" in any order, then ">". Its end goes to `end`.
bool padding_at(std::string_view bytes, size_t at, size_t* end) {
  if (bytes.substr(at, 2) != "$<") return false;
  size_t i = at + 2;
  bool digit = false;
  while (i < bytes.size() &&
         (is_digit(bytes[i]) || bytes[i] == '.' || bytes[i] == '*' || bytes[i] == '/')) {
    digit = digit || is_digit(bytes[i]);
    ++i;
  }
  // A mark needs at least one digit and a closing '>': "$<*>" and "$<5" stay as text.
  if (!digit || i >= bytes.size() || bytes[i] != '>') return false;
  *end = i + 1;
  return true;
}

bool has_string(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr gives -1 for a name that is not a string capability; an empty string counts as
  // missing too.
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

}  // namespace

std::string without_padding(std::string_view bytes) {
  std::string result;
  result.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t end = 0;
    if (padding_at(bytes, i, &end)) {
      i = end;
    } else {
      result += bytes[i++];
    }
  }
  return result;
}

std::string terminal_refusal(const char* type) {
  std::string name = std::string("TERM=") + type;
  TERMINAL* previous = cur_term;
  int error = 0;
  // Only the description is read; no terminal is touched.
  int result = setupterm(type, -1, &error);
  std::string refusal;
  // A failed setupterm with error 0 or -1 means the type or the database was not found.
  if (result != OK && error <= 0) {
    refusal = name + " is not in the terminal database" + kNeeded;
  } else if (result != OK || !has_string("cup") || tigetflag("hc") > 0 || tigetflag("gn") > 0) {
    refusal = name + " cannot place the cursor" + kNeeded;
  }
  // setupterm made the probed description current; restoring the previous one leaves an ncurses
  // session already running untouched.
  if (cur_term != previous) {
    del_curterm(cur_term);
    set_curterm(previous);
  }
  return refusal;
}

}  // namespace platform
