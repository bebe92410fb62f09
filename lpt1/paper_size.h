// The system's paper size for the virtual printer (pdf:, paper:, PRNVIEW's
// default), as libpaper gives it: PAPERSIZE, PAPERCONF, /etc/papersize.
#pragma once

#include <string>

#include "render/page.h"

namespace platform {

// libpaper's name of the system's paper, in lower case ("a4", "letter");
// "letter" when libpaper names none.
std::string system_paper_name();

// A4 when the system's paper is A4, Letter otherwise (the emulated
// printers knew no other sizes).
render::Paper system_paper();

}  // namespace platform
