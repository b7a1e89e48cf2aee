// The signals that end a program from outside (Ctrl+C in a terminal, the
// end of a session, kill) as the main window's ordinary close request.
#pragma once

#include "platform/window.h"

namespace plat {

// From now on SIGINT, SIGTERM and SIGHUP each become a close request of
// `main`, delivered through the event loop, so its shutdown runs in full.
void close_on_signals(Win main);

}  // namespace plat
