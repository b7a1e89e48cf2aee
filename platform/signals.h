// The signals that end a program from outside (Ctrl+C in a terminal, the
// end of a session, kill) as the main window's ordinary close request.
#pragma once

#include "platform/window.h"

namespace plat {

// From now on SIGINT, SIGTERM and SIGHUP each become a close request of
// `main`, delivered through the event loop, so its shutdown runs in full.
void close_on_signals(Win main);

// A crash of this process writes no core file: its memory can hold a site's
// password in the clear. Only the process's own limit (and its children's).
void core_files_off();

}  // namespace plat
