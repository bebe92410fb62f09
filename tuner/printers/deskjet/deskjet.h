// TUNEDJ: the mode tuner for the HP DeskJet 500, which sets the printer up
// for the next job by sending PCL commands chosen from pull-down menus.
#pragma once

#include <span>
#include <string_view>

#include "device/short_text.h"
#include "tuner/profile.h"

namespace tuner {

extern const TunerProfile kDeskJetProfile;

// The four text lines of the test page, after the ruler.
inline constexpr std::string_view kDeskJetTestLines[] = {
    "Platen - mode tuner for the HP DeskJet 500",
    "Published with the Platen sources",
    "The Platen project: old printers, new hosts",
    "Contact: see the README of the Platen project",
};

// The test page: a ruler of 66 full stops, then each line, every one ended
// by CR LF; whatever lies beyond 255 characters is cut off, its last CR LF
// included.
device::ShortText deskjet_test_page(std::span<const std::string_view> lines);

}  // namespace tuner
