// Choosing the file a text sender prints: the name is typed (or comes from
// the command line), checked against the DOS name rules and the device
// names, expanded to a full lower-case path and tested for existence; a
// missing file offers the directory browser.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/console.h"
#include "device/short_text.h"
#include "dialog/session.h"

namespace dialog {

// Asks "INPUT FILE NAME? " until a name passes the checks, starting from
// `file_name` when it is not empty (the command-line name, echoed after the
// prompt). Every non-empty answer becomes `remembered_file_name`. Returns
// true with `file_name` = the full lower-case path of an existing file, or
// false with `file_name` empty after "FILE <path> NOT FOUND" and the
// "DIRECTORY" question (yes opens the directory browser).
bool enter_file_name(Session& session, ShortText& file_name);

// The DOS name checks, in order: something after the last "\" or ":",
// allowed characters only, an extension of at most 3 and a base of at most
// 8 characters in the last part, not ".", ".." or CLOCK$. A refused name
// gets its message and a line end (no beep); the result says whether the
// name passed.
bool check_file_name(device::Console& console, std::string_view name);

// Whether `code` may stand in a file name as typed (drive and directory
// separators included).
bool is_file_name_character(uint8_t code);

// The whole name, upper-cased, is one of CON, PRN, NUL, LPT1..4, COM1..4,
// AUX, CLOCK$.
bool is_device_name(std::string_view name);

// 'A'..'Z' lowered; every other code unchanged.
ShortText lower_case(std::string_view text);

// The DOS full-path expansion of `name` (upper case).
ShortText full_path(const Session& session, std::string_view name);

// `name` is a file (not a directory) that can be opened for reading.
bool file_exists(const Session& session, std::string_view name);

}  // namespace dialog
