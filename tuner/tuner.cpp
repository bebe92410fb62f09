/*
 * Carries a tuner from start to end: run_tuner builds the console and session, start_tuner
 * prepares the printer, the buffers and the first screen, and run_main_loop reads the bar forever
 * and passes the chosen text to dispatch. Pull-downs run through run_command_menu; a dispatch
 * entry with window 0 leads to quick_exit, which puts back the screen saved at start and the
 * printer time-outs.
 */
#include "tuner/tuner.h"

#include "device/console.h"
#include "device/printer_port.h"
#include "tuner/commands.h"
#include "tuner/menus.h"
#include "tuner/windows.h"

namespace tuner {

namespace {

constexpr int kBar = 1;

void whole_screen(device::Console& console) {
  console.set_window(1, 1, platform::kScreenColumns, platform::kScreenRows);
}

// False when the bar text has no entry: nothing is done.
bool dispatch(TunerSession& session, int choice) {
  // choice is 1-based, as the bar's items are counted.
  std::string_view text = session.window(kBar).items[static_cast<size_t>(choice - 1)];
  for (const DispatchEntry& entry : session.profile->dispatch) {
    if (entry.bar_item != text) continue;
    // quick_exit never returns, so a window-0 entry never reaches run_command_menu.
    if (entry.window == 0) quick_exit(session);
    run_command_menu(session, entry.window, entry.actions);
    return true;
  }
  return false;
}

}  // namespace

void run_tuner(const platform::Platform& host, const TunerProfile& profile,
               const TunerOptions& options) {
  device::Console console(host);
  TunerSession session = make_session(console, profile);
  session.heap_free_bytes = options.heap_free_bytes;
  start_tuner(session);
  run_main_loop(session);
}

void start_tuner(TunerSession& session) {
  device::Console& console = session.con();
  const platform::Platform& host = session.host();
  const TunerProfile& profile = *session.profile;
  device::open_printer(host);
  // The time-outs are saved before being set, so quick_exit can put back the values found.
  session.saved_timeouts = device::save_printer_timeouts(host);
  device::set_printer_timeouts(host);
  // buffer() dereferences the pointer, so the buffers must exist before the DOS screen is saved
  // into one.
  reserve_screen_buffers(session);
  detect_adapter(session);
  save_screen(session, SaveBuffer::kDos);
  hide_cursor(console);
  menu_colours(console);
  whole_screen(console);
  console.clear_window();
  show_title_line(console, profile.title, profile.version, profile.date);
  show_help_line(console);
  menu_colours(console);
  reset_menu_positions(session);
  show_menu(session, kBar);
}

void run_main_loop(TunerSession& session) {
  session.auto_open = false;
  // The last bar item, which valid_menu_table requires to be "Quit".
  const int quit = session.window(kBar).item_count;
  for (;;) {
    enter_window(session, kBar);
    int current = session.menu(kBar).current;
    // After Right in pull-down 2, for example, current is 3 and auto_open is set, so item 3 is
    // dispatched without reading a key; on Quit the bar reads instead, so Quit is never chosen
    // automatically.
    int choice = session.auto_open && current != quit ? current : run_menu_bar(session);
    // A bar item without a pull-down cannot be opened by `auto_open`: the
    // bar reads keys again instead of choosing it over and over.
    if (!dispatch(session, choice)) session.auto_open = false;
  }
}

void reserve_screen_buffers(TunerSession& session) {
  // Five buffers of 4002 bytes plus 8192 give 28202; a free block of exactly that size also stops.
  if (session.heap_free_bytes <= kScreenBufferNeed) {
    device::Console& console = session.con();
    whole_screen(console);
    console.clear_window();
    console.beep();
    console.write_line("OUT OF MEMORY");
    stop_with_message(session, "OUT OF MEMORY");
  }
  for (auto& buffer : session.buffers) buffer = std::make_unique<ScreenSave>();
}

void release_screen_buffers(TunerSession& session) {
  // Freed from buffer 5 down to buffer 1.
  for (auto it = session.buffers.rbegin(); it != session.buffers.rend(); ++it) it->reset();
}

void quick_exit(TunerSession& session) {
  device::Console& console = session.con();
  whole_screen(console);
  console.clear_window();
  // Restoring the DOS buffer also puts back the cursor position saved at start.
  restore_screen(session, SaveBuffer::kDos);
  release_screen_buffers(session);
  show_cursor(console);
  device::restore_printer_timeouts(session.host(), session.saved_timeouts);
  halt_program(session, 0);
}

}  // namespace tuner
