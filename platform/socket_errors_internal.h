// The classic socket error numbers of the system's errors, for the socket
// stand-in's own parts.
#pragma once

namespace plat::ws {

// The socket error number of a system error number; wsaeinval for one that
// names none.
int from_errno(int e);
// The socket error number of a failed name look-up (getaddrinfo's answer
// and the errno it left).
int from_gai(int rc, int saved_errno);

}  // namespace plat::ws
