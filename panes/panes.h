// The local and remote folder panes.
#pragma once

#include <optional>

#include "core/globals.h"
#include "platform/gui.h"

namespace panes {

// Handler of the two folder panes (20000 local, 20500 remote).
plat::Answer treewin_eh(plat::Win w, const plat::Event& e);
// The items with their enabled and checked flags recomputed for the present state.
plat::Menu menu_items_state(const plat::Menu& items);

// The session facts as the panes and the engine read them.
std::optional<core::FtpSessionFact> ftp_session_find();
bool ftp_session_is_confused();
// The keep-alive timer on the local pane; a new one replaces the last.
void noop_timer_start(int seconds);
int noop_timer_id();
// A tick of that timer: NOOP on the open session, none during a run, and
// the timer's end when no session is left.
std::optional<plat::Answer> noop_tick(plat::Win w, const plat::Event& e);
// Gives the engine the calls above; the local pane does it when it starts.
void session_link_install();

}  // namespace panes
