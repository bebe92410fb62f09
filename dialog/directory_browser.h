// The directory browser of the file name entry: it asks for a mask, lists
// the matching entries five to a row with their marks (d directory,
// h hidden, r read-only), and closes each listing with the counts and the
// free space of the drive, until the user types "0". It only shows names.
#pragma once

#include <string_view>

#include "device/short_text.h"
#include "dialog/session.h"

namespace dialog {

struct BrowserLook {
  int page_size = 80;  // entries between "Return to continue " stops
  Colours normal = kNormalColours;
  Colours highlight = kHighlightColours;
  int right_column = 79;
};

// Mask after mask until "0": the volume label row (where the drive has a
// label), "Directory using mask " + the mask as expanded, the listing.
void browse_directory(Session& session, const BrowserLook& look = {});

// Writes the explanation row (with "Enter 0 " highlighted) and reads a
// mask with EDREABLN, recalling `remembered_mask`; Ctrl-C asks for a TAB
// confirmation. A non-empty answer other than "0" becomes the remembered
// mask as typed. Returns the answer without codes up to 32, upper case.
ShortText ask_directory_mask(Session& session, const BrowserLook& look = {});

struct MaskParts {
  ShortText directory;  // a full path ending in a backslash
  ShortText name;       // the name part; "*.*" when the mask named none
};

// Splits the full-path expansion of `mask` at its last backslash. An empty
// mask or a lone drive gives that drive's current directory.
MaskParts split_mask(const Session& session, std::string_view mask);

// "Volume in drive X is LABEL  (d=directory, h=hidden, r=readonly)" and a
// line end when the drive has a label; nothing otherwise.
void show_volume_label(Session& session, char drive);

// The entries of `directory` matching `name`, each name with its marks in
// 15 columns, five to a row, a "Return to continue " stop after every
// `page_size` entries; then the counts row with the free space of the
// drive (left out for a missing drive).
void list_directory(Session& session, std::string_view directory, std::string_view name,
                    int page_size);

}  // namespace dialog
