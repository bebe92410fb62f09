/*
 * Builds a session over a console and profile, then sets every menu's position from the profile's
 * initial items.
 */
#include "tuner/session.h"

namespace tuner {

TunerSession make_session(device::Console& console, const TunerProfile& profile) {
  TunerSession session;
  session.console = &console;
  session.profile = &profile;
  reset_menu_positions(session);
  return session;
}

void reset_menu_positions(TunerSession& session) {
  // Sizing the vector first to one position per window keeps menu(w) in range for every w from 1
  // to window_count.
  session.menus.assign(session.profile->windows.size(), MenuPosition{});
  for (int w = 1; w <= session.profile->window_count(); ++w) {
    int16_t initial = session.window(w).initial_item;
    session.menu(w) = MenuPosition{initial, initial, 0};
  }
}

}  // namespace tuner
