/*
 * Asks libpaper for the system paper's name between paperinit and paperdone, frees it, lowers it,
 * and maps "a4" to A4, anything else to Letter.
 */
#include "lpt1/paper_size.h"

#include <paper.h>

#include <cctype>
#include <cstdlib>

namespace platform {

std::string system_paper_name() {
  paperinit();
  std::string name;
  if (char* found = systempapername()) {
    name = found;
    std::free(found);
  }
  paperdone();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.empty() ? "letter" : name;
}

render::Paper system_paper() { return system_paper_name() == "a4" ? render::kA4 : render::kLetter; }

}  // namespace platform
