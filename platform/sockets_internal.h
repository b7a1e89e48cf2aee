// What the platform's own parts see of the socket stand-in.
#pragma once

namespace plat::ws {

// The loop's waits for the network before it sleeps, so far.
void awake_waits(long& caught, long& missed);

}  // namespace plat::ws
