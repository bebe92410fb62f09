// The run-time state of a running mode tuner: the console, the profile, the
// positions of every menu, the two menu flags, the five screen buffers and
// the saved printer time-outs. Every framework routine receives it; the
// profile's const tables never change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "device/console.h"
#include "platform/screen.h"
#include "tuner/profile.h"

namespace tuner {

// A copy of the whole text screen with the cursor: the 4000 bytes of
// screen memory, then the cursor column and row as `where_x` and `where_y`
// gave them (relative to the window active when it was saved).
struct ScreenSave {
  std::array<uint8_t, platform::kScreenBytes> memory{};
  uint8_t column = 1;
  uint8_t row = 1;
};
inline constexpr std::size_t kScreenSaveBytes = platform::kScreenBytes + 2;

// The five buffers, each with one role.
enum class SaveBuffer : uint8_t {
  kMenu = 1,    // the screen under an open pull-down
  kNotice = 2,  // under "Printer set" and the printer-not-ready window
  kShell = 3,   // while the command processor runs
  kEntry = 4,   // under the number-entry window
  kDos = 5,     // the screen as the program found it; put back on exit
};
inline constexpr int kSaveBufferCount = 5;

// Monochrome when the video mode is 7 (screen memory at B000h).
enum class AdapterKind : uint8_t { kColour, kMonochrome };

struct TunerSession {
  device::Console* console = nullptr;
  const TunerProfile* profile = nullptr;
  // Window w's position is menus[w - 1].
  std::vector<MenuPosition> menus;
  // A Left or Right inside a pull-down asks for the neighbour to open.
  bool auto_open = false;
  // The pull-down is to close.
  bool leave = false;
  std::array<std::unique_ptr<ScreenSave>, kSaveBufferCount> buffers{};
  AdapterKind adapter = AdapterKind::kColour;
  // The four BIOS printer time-out bytes as found at start, port 1 lowest.
  uint32_t saved_timeouts = 0;
  // Largest free heap block the start-up check sees. A POSIX host is never
  // short; tests lower it to reach the out-of-memory stop.
  std::size_t heap_free_bytes = std::numeric_limits<std::size_t>::max();

  device::Console& con() const { return *console; }
  const platform::Platform& host() const { return console->host(); }
  MenuPosition& menu(int w) { return menus[static_cast<std::size_t>(w - 1)]; }
  const MenuWindow& window(int w) const { return profile->window(w); }
  ScreenSave& buffer(SaveBuffer b) { return *buffers[static_cast<std::size_t>(b) - 1]; }
};

// Ends the program through the platform with `code`. The platform's halt
// never comes back; should one ever do so, the program still stops here.
[[noreturn]] inline void halt_program(const TunerSession& session, int code) {
  session.host().process->halt(code);
  std::abort();
}

// A session over `console` for `profile`, with every menu at its initial
// item and no buffers reserved yet.
TunerSession make_session(device::Console& console, const TunerProfile& profile);

// Every menu's current and previous item := the profile's initial values.
void reset_menu_positions(TunerSession& session);

}  // namespace tuner
