// The numeric addresses of a connection, read without a name look-up.
#include "net/layer.h"

namespace net {

namespace ws = plat::ws;

namespace {

std::optional<msglay_address> numeric(Socket s, int (*get)(Socket, ws::SockAddrIn&)) {
    ws::SockAddrIn a;
    if (get(s, a) == ws::socket_error) {
        detail::record_error(s, ws::last_error());
        return std::nullopt;
    }
    return msglay_address{ws::inet_ntoa(a.addr), ws::ntohs(a.port)};
}

}  // namespace

std::optional<msglay_address> msglay_peer_address_numeric(Socket s) { return numeric(s, ws::getpeername); }
std::optional<msglay_address> msglay_local_address_numeric(Socket s) { return numeric(s, ws::getsockname); }

}  // namespace net
