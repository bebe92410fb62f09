// Test support for the tuners: a whole tuner run in-process on the fake
// platform, its console kept alive after the run so the screen can be
// looked at where the script ran out.
#pragma once

#include <string>
#include <string_view>

#include "device/console.h"
#include "platform/fake/fake_platform.h"
#include "tuner/menus.h"
#include "tuner/session.h"
#include "tuner/tuner.h"

namespace tuner::testing {

// `run` result when the program was still waiting for a key at the end of
// the script.
inline constexpr int kStillRunning = -100;

struct TunerHarness {
  platform::FakePlatform fake;
  device::Console console{fake.platform()};
  TunerSession session;

  // Starts `profile` and runs it over the scripted keys. Returns the exit
  // code, or kStillRunning when the script ran out first.
  int run(const TunerProfile& profile, const TunerOptions& options = {}) {
    session = make_session(console, profile);
    session.heap_free_bytes = options.heap_free_bytes;
    try {
      start_tuner(session);
      run_main_loop(session);
    } catch (const platform::Halt& halt) {
      return halt.code;
    } catch (const platform::ScriptEnded&) {
      return kStillRunning;
    }
  }

  // Script helpers.
  TunerHarness& keys(std::string_view codes) {
    fake.terminal.type(codes);
    return *this;
  }
  TunerHarness& key(uint8_t scan) {
    fake.terminal.press_extended(scan);
    return *this;
  }
  TunerHarness& enter() { return keys("\r"); }
  TunerHarness& esc() { return keys("\x1b"); }
  TunerHarness& alt_x() { return key(kScanAltX); }

  std::string row(int r) const { return fake.terminal.row_text(r); }
  std::string dump() const { return fake.terminal.dump(); }
  uint8_t attribute(int column, int r) const { return console.screen().attribute_at(column, r); }
  // True when `length` cells from (column, row) are blue on light grey.
  bool selected(int column, int r, int length) const {
    for (int x = column; x < column + length; ++x)
      if (attribute(x, r) != 0x71) return false;
    return true;
  }
  std::string printed() const { return fake.printer.bytes(); }
};

}  // namespace tuner::testing
