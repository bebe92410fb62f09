#include "platform/posix/terminal/terminfo.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(WithoutPadding, DelayMarksGoAndEverythingElseStays) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"\x1b[m", "\x1b[m"},
      {"\x1b[?1049l$<2>", "\x1b[?1049l"},  // vt100-style trailing delay
      {"$<5>\x1b[H$<50>x", "\x1b[Hx"},     // leading and inner
      {"\x1b[J$<2.5*/>", "\x1b[J"},        // fraction, per line, mandatory
      {"a$<10/*>b", "ab"},                 // flags in either order
      {"$<>", "$<>"},                      // no digits: not a mark
      {"$<*>", "$<*>"},
      {"$<5", "$<5"},      // never closed
      {"$<5x>", "$<5x>"},  // a stranger inside
      {"$$<3>", "$"},      // a dollar before a mark
      {"cost $<", "cost $<"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_padding(c.input), c.expected) << c.input;
}

TEST(TerminalRefusal, OnlyTypesWithCursorAddressingDraw) {
  struct Case {
    const char* type;
    std::string expected;
  };
  const std::string needed =
      ": this program needs a terminal with cursor addressing (such as TERM=xterm or "
      "TERM=linux)";
  const Case cases[] = {
      {"xterm", ""},
      {"vt100", ""},
      {"linux", ""},
      {"dumb", "TERM=dumb cannot place the cursor" + needed},
      {"no-such-terminal-type",
       "TERM=no-such-terminal-type is not in the terminal database" + needed},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_refusal(c.type), c.expected) << c.type;
}

}  // namespace
}  // namespace platform
