/*
 * Checks every code from 128 to 255: the ten listed codes map to their letters and every other
 * code maps to '#'.
 */
#include "sender/printers/gabriele/gabriele_char.h"

#include <gtest/gtest.h>

namespace sender {
namespace {

TEST(GabrieleChar, TenNationalLettersAndHashForTheRest) {
  struct Case {
    uint8_t code;
    uint8_t sent;
  } letters[] = {
      {132, '{'},  {134, '}'}, {148, '|'}, {142, ']'}, {143, '['},
      {153, '\\'}, {154, '~'}, {129, '~'}, {130, 'e'}, {144, 'E'},
  };
  int found = 0;
  for (int code = 128; code <= 255; ++code) {
    SCOPED_TRACE(code);
    uint8_t expected = '#';
    for (const Case& c : letters)
      if (c.code == code) expected = c.sent, ++found;
    EXPECT_EQ(gabriele_char(static_cast<uint8_t>(code)), expected);
  }
  // A count of 10 shows that each listed code lies in 128 to 255 and was matched exactly once.
  EXPECT_EQ(found, 10);
}

}  // namespace
}  // namespace sender
