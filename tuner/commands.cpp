/*
 * Carries a pull-down choice to the printer: run_command_menu loops over showing the menu, taking
 * a choice, checking printer status and performing the matching action, and fixed and number
 * actions end in send_command, which reports through one of two notice windows. Each drawing
 * routine saves the screen into its own SaveBuffer slot (kMenu, kEntry, kNotice) and restores that
 * slot when done, so the routines can nest.
 */
#include "tuner/commands.h"

#include "device/printer_port.h"
#include "tuner/menus.h"
#include "tuner/windows.h"

namespace tuner {

namespace {

// The first action with matching item text wins; null when none matches.
const ItemAction* find_action(std::span<const ItemAction> actions, std::string_view item) {
  for (const ItemAction& action : actions)
    if (action.item == item) return &action;
  return nullptr;
}

// chosen is 1-based; anything outside 1..item_count gives an empty view rather than indexing out
// of range.
std::string_view chosen_text(TunerSession& session, int m) {
  int chosen = session.menu(m).chosen;
  if (chosen < 1 || chosen > session.window(m).item_count) return {};
  return session.window(m).items[static_cast<size_t>(chosen - 1)];
}

void wait_for_f5(device::Console& console) {
  for (;;) {
    // An extended key is a 0 then a scan code; the second read happens only after a 0, so plain
    // keys and other extended keys are consumed and ignored.
    if (console.read_key() == 0 && console.read_key() == kScanF5) return;
  }
}

}  // namespace

void run_command_menu(TunerSession& session, int m, std::span<const ItemAction> actions) {
  // Saved once: each pass redraws the pull-down, so only the screen beneath it needs restoring at
  // the end.
  save_screen(session, SaveBuffer::kMenu);
  for (;;) {
    show_menu(session, m);
    enter_window(session, m);
    run_pulldown(session, m);
    if (session.leave) break;
    if (device::printer_not_ready(device::printer_status(session.host()))) {
      show_not_ready(session);
      continue;
    }
    const ItemAction* action = find_action(actions, chosen_text(session, m));
    if (action == nullptr) break;
    perform_action(session, *action);
  }
  restore_screen(session, SaveBuffer::kMenu);
  // Left/Right in the pull-down moved the bar's current item without drawing; redrawing window 1
  // paints the new highlight.
  if (session.auto_open) show_menu(session, 1);
}

void perform_action(TunerSession& session, const ItemAction& action) {
  switch (action.kind) {
    case ActionKind::kFixed:
      send_command(session, action.command);
      return;
    case ActionKind::kNumber:
      number_command(session, action.low, action.high, action.build);
      return;
    case ActionKind::kCustom:
      if (action.custom != nullptr) action.custom(session);
      return;
  }
}

void send_command(TunerSession& session, std::string_view command) {
  int result = device::write_printer(session.host(), command);
  // "Printer set" only when nothing says the command went astray (a
  // network printer that hung up after taking it).
  if (result == 0) result = session.host().printer->settle();
  // One command, one job: a spooler prints it now, not after "Printer set".
  session.host().printer->end_job();
  if (result != 0)
    show_not_ready(session);
  else
    show_printer_set(session);
}

void number_command(TunerSession& session, int32_t low, int32_t high, NumberRule build) {
  save_screen(session, SaveBuffer::kEntry);
  for (;;) {
    NumberEntry entry = read_number(session, session.profile->number_window());
    if (entry.cancelled) break;
    // Example: with low 1 and high 10, typing 12 beeps and reads again, while typing 7 sends
    // build(7) and stops.
    if (entry.value >= low && entry.value <= high) {
      send_command(session, build(entry.value));
      break;
    }
    session.con().beep();
  }
  restore_screen(session, SaveBuffer::kEntry);
}

void show_printer_set(TunerSession& session) {
  device::Console& console = session.con();
  save_screen(session, SaveBuffer::kNotice);
  console.set_background(7);
  console.set_window(20, 10, 34, 12);
  console.clear_window();
  console.set_foreground(1);
  draw_box(console, 2, 1, 14, 3);
  console.goto_xy(3, 2);
  console.set_foreground(129);  // blue, blinking
  console.write("Printer set");
  console.delay_ms(2000);
  // Colours are reset before restoring so later drawing does not inherit the notice's colours.
  menu_colours(console);
  restore_screen(session, SaveBuffer::kNotice);
}

void show_not_ready(TunerSession& session) {
  device::Console& console = session.con();
  save_screen(session, SaveBuffer::kNotice);
  console.beep();
  console.set_foreground(14);
  console.set_background(4);
  console.set_window(20, 10, 47, 14);
  console.clear_window();
  console.goto_xy(3, 2);
  console.write("Error: Printer not ready");
  console.goto_xy(3, 3);
  console.write("Press F5 when ready");
  console.goto_xy(3, 4);
  console.write("Then select again");
  console.flush_keyboard();
  wait_for_f5(console);
  menu_colours(console);
  restore_screen(session, SaveBuffer::kNotice);
}

}  // namespace tuner
