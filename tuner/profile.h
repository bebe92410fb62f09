// What a mode tuner is made of: a `TunerProfile` of const data (titles, the
// menu table, the dispatch of the menu bar, the actions of every pull-down
// item) plus a few action functions. The framework (tuner/tuner.h) owns all
// key handling, drawing and printer access; a profile only describes.
//
// How a profile is written (tuner/printers/deskjet/deskjet.cpp is a whole
// example):
//
//   namespace {
//   using namespace std::literals;  // "..."sv keeps bytes 0 inside commands
//   constexpr tuner::ItemAction kSpacing[] = {
//       tuner::fixed_command("100 ", "\x1b" "2"sv),
//       ...
//   };
//   constexpr tuner::MenuWindow kWindows[] = {
//       {{1, 1, 80, 3}, 3, {"Spacing", "Misc", "Quit"}, 1},   // 1: the bar
//       {{1, 4, 7, 15}, 10, {" 60 ", ...}, 5},                  // 2..N-1
//       ...
//       {{30, 11, 36, 13}, 0, {}, 0},                           // N: number entry
//   };
//   constexpr tuner::DispatchEntry kDispatch[] = {
//       {"Spacing", 2, kSpacing}, ..., tuner::quit_entry(),
//   };
//   static_assert(tuner::valid_menu_table(kWindows));
//   }  // namespace
//   const tuner::TunerProfile kMyProfile{"Mode tuner for ...", "1.4",
//       "20-Jun-92", "TUNEXXX", kWindows, kDispatch, {}};
//
// Rules the framework relies on:
// - Windows are numbered from 1: window w is `windows[w - 1]`. Window 1 is
//   the menu bar; windows 2..N-1 are the pull-downs in the order of their bar
//   items; window N (the last) is the number-entry window, of which only the
//   frame is used.
// - The last bar item is "Quit". Every other bar text has a dispatch entry.
// - Command bytes are sent exactly as given: no prefix, no line end. Hex
//   escapes swallow following hex digits ("\x1b2" is one byte), so split
//   the literal ("\x1b" "2"). Write commands with the `sv` suffix whenever
//   they may hold a byte 0.
// - Profiles are plain constants; nothing registers itself at start-up.
//
// Around a profile:
// - Its folder tuner/printers/<name>/ holds <name>.h declaring the profile
//   (`extern const tuner::TunerProfile kDiconixProfile;`), <name>.cpp, and a
//   CMakeLists.txt with `platen_library(tuner_<name> DEPS tuner)`; its
//   *_test.cpp files join the `tuner_tests` binary.
// - A program runs it with `tuner::run_tuner(platform, profile)` of
//   tuner/tuner.h (never returns). In tests:
//   `platform::run_to_halt([&] { tuner::run_tuner(fake.platform(), kProfile); })`
//   with keys scripted on fake.terminal and bytes read from fake.printer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "device/short_text.h"

namespace tuner {

// The run-time state of a running tuner (console, printer, menu positions,
// screen buffers); defined in tuner/session.h. Custom actions receive it and
// hand it to `send_command` / `number_command` of tuner/commands.h.
struct TunerSession;

// The outer border of a window, 1-based screen coordinates, border
// included; the inside is (left+1, top+1) to (right-1, bottom-1).
struct WindowFrame {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
};

inline constexpr int kMaxMenuItems = 10;
inline constexpr std::size_t kMaxItemLength = 17;

// One window of a `MenuTable`: fixed program data.
struct MenuWindow {
  WindowFrame frame{};
  // 0..10 (the number-entry window has 0).
  int16_t item_count = 0;
  // The texts exactly as drawn, blanks included; a pull-down's texts carry
  // their own leading or trailing blanks. Only the first `item_count` count.
  std::array<std::string_view, kMaxMenuItems> items{};
  // The item highlighted when the program starts, 1..item_count (0 for the
  // number-entry window).
  int16_t initial_item = 0;
};

// A program's menu table: window w is element w - 1.
using MenuTable = std::span<const MenuWindow>;

// The mutable position of one menu, kept for the whole run in the session
// (so a pull-down opens on the item last highlighted in it). Starts as
// current = previous = the window's `initial_item`, chosen = 0.
struct MenuPosition {
  int16_t current = 0;   // the highlighted item
  int16_t previous = 0;  // the item highlighted before the last move
  int16_t chosen = 0;    // the item last taken with Enter
};

// Builds the command of a number item from an accepted value (low..high).
using NumberRule = device::ShortText (*)(int32_t value);
// An action that is neither a fixed command nor a number command, e.g. the
// DeskJet test page. Runs after the printer check has passed; it ends,
// like every action, in `send_command` (or sends nothing).
using CustomAction = void (*)(TunerSession& session);

enum class ActionKind : uint8_t {
  kFixed,   // `command` is sent as it is
  kNumber,  // a number low..high is read in the number-entry window, then
            // `build(value)` is sent; Esc sends nothing
  kCustom,  // `custom(session)` runs
};

// The action of one pull-down item, found by the item's text.
struct ItemAction {
  std::string_view item{};  // equal to the item text in the MenuWindow
  ActionKind kind = ActionKind::kFixed;
  std::string_view command{};
  int32_t low = 0;
  int32_t high = 0;
  NumberRule build = nullptr;
  CustomAction custom = nullptr;
};

constexpr ItemAction fixed_command(std::string_view item, std::string_view bytes) {
  return ItemAction{item, ActionKind::kFixed, bytes, 0, 0, nullptr, nullptr};
}
constexpr ItemAction number_item(std::string_view item, int32_t low, int32_t high,
                                 NumberRule build) {
  return ItemAction{item, ActionKind::kNumber, {}, low, high, build, nullptr};
}
constexpr ItemAction custom_item(std::string_view item, CustomAction custom) {
  return ItemAction{item, ActionKind::kCustom, {}, 0, 0, nullptr, custom};
}

// Bar text -> what choosing it does. `window` 0 means "end the program"
// (quick exit); otherwise `run_command_menu` runs on pull-down `window`
// with `actions`.
struct DispatchEntry {
  std::string_view bar_item{};
  int16_t window = 0;
  std::span<const ItemAction> actions{};
};

constexpr DispatchEntry quit_entry() { return DispatchEntry{"Quit", 0, {}}; }

// How `read_number` treats the keyboard. The default is TUNEDJ's and
// TUNEINK's; TUNEBUB sets both to false (no flush before the entry, and an
// extended key only beeps, whatever its scan code).
struct ReadNumberRules {
  bool flush_first = true;           // discard typed-ahead keys before reading
  bool extended_key_cancels = true;  // an extended key with scan code 27 cancels
};

// Everything that differs between the tuners.
struct TunerProfile {
  std::string_view title{};         // title line, e.g. "Mode tuner for Daisy"
  std::string_view version{};       // e.g. "1.4"
  std::string_view date{};          // e.g. "20-Jun-92"
  std::string_view program_name{};  // "Type EXIT to return to " + this
  MenuTable windows{};
  std::span<const DispatchEntry> dispatch{};
  ReadNumberRules read_number{};

  int16_t window_count() const { return static_cast<int16_t>(windows.size()); }
  // The number-entry window: always the last.
  int16_t number_window() const { return window_count(); }
  const MenuWindow& window(int w) const { return windows[static_cast<std::size_t>(w - 1)]; }
};

// Compile-time check of a menu table's shape, for a static_assert beside
// the table: at least a bar, a pull-down and the number window; item counts
// 0..10 with non-empty texts of at most 17 characters; the initial item
// inside 1..count (or 0 for a window without items); the bar's last item is
// "Quit"; the number window has no items.
constexpr bool valid_menu_table(std::span<const MenuWindow> windows) {
  if (windows.size() < 3) return false;
  for (const MenuWindow& w : windows) {
    if (w.item_count < 0 || w.item_count > kMaxMenuItems) return false;
    for (int i = 0; i < w.item_count; ++i) {
      std::string_view text = w.items[static_cast<std::size_t>(i)];
      if (text.empty() || text.size() > kMaxItemLength) return false;
    }
    if (w.item_count == 0 ? w.initial_item != 0
                          : (w.initial_item < 1 || w.initial_item > w.item_count))
      return false;
  }
  const MenuWindow& bar = windows.front();
  if (bar.item_count < 1 || bar.items[static_cast<std::size_t>(bar.item_count - 1)] != "Quit")
    return false;
  return windows.back().item_count == 0;
}

}  // namespace tuner
