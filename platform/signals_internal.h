// What the platform's own waits need of the close signals.
#pragma once

namespace plat {

// Readable from the moment a close signal comes until the loop has turned it
// into the close request; -1 before close_on_signals. A wait that does not
// run the loop watches it, so that the close is never held behind it.
int close_signal_fd();

}  // namespace plat
