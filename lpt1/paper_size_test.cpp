/*
 * Checks, for four PAPERSIZE values, the lower-cased name libpaper gives and that only A4 yields
 * the A4 height, with "legal" falling to Letter.
 */
#include "lpt1/paper_size.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

// PAPERSIZE is libpaper's first word; anything but A4 prints on Letter.
TEST(SystemPaper, FromPaperSize) {
  // PAPERSIZE is saved and restored afterwards, or unset again if it was unset, so these cases
  // leave no setting behind for other tests.
  const char* old = std::getenv("PAPERSIZE");
  const std::string saved = old ? old : "";
  const struct {
    const char* papersize;
    const char* name;
    double height_pt;
  } cases[] = {{"a4", "a4", render::kA4.height_pt},
               {"A4", "a4", render::kA4.height_pt},
               {"letter", "letter", render::kLetter.height_pt},
               {"legal", "legal", render::kLetter.height_pt}};
  for (const auto& c : cases) {
    setenv("PAPERSIZE", c.papersize, 1);
    EXPECT_EQ(system_paper_name(), c.name) << c.papersize;
    EXPECT_DOUBLE_EQ(system_paper().height_pt, c.height_pt) << c.papersize;
  }
  if (old) setenv("PAPERSIZE", saved.c_str(), 1); else unsetenv("PAPERSIZE");
}

}  // namespace
}  // namespace platform
