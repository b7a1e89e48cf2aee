// Asynchronous sockets in the classic vocabulary the message layer is
// written against: numbered handles, readiness reported to a window as a
// posted native message, asynchronous host look-ups, classic error numbers.
// The real implementation runs over non-blocking POSIX sockets; tests can
// install a scripted one in its place.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui.h"

namespace plat {
class BinFile;
}

namespace plat::ws {

// Handles come from a counter: never 0, never reused within a run, never a
// descriptor of the system.
using Socket = std::uint32_t;
constexpr Socket invalid_socket = ~Socket{0};
constexpr int socket_error = -1;

// A pending look-up; 0 means the request was refused.
using AsyncHandle = std::uint32_t;

constexpr int af_inet = 2;
constexpr int sock_stream = 1;
constexpr int ipproto_tcp = 6;

constexpr int sol_socket = 0xFFFF;
constexpr int so_reuseaddr = 0x0004;
constexpr int so_sndbuf = 0x1001;
constexpr int so_rcvbuf = 0x1002;
// The value is the linger time in seconds; 0 makes a close reset the connection.
constexpr int so_linger = 0x0080;

constexpr long fionread = 0x4004667F;

constexpr std::uint32_t inaddr_any = 0;
constexpr std::uint32_t inaddr_none = 0xFFFFFFFFu;

// Network events of asynchronous select.
enum NetEvent : long {
    fd_read = 1,
    fd_write = 2,
    fd_oob = 4,
    fd_accept = 8,
    fd_connect = 16,
    fd_close = 32,
};

// The classic error numbers.
enum Error : int {
    wsaeintr = 10004,
    wsaebadf = 10009,
    wsaeacces = 10013,
    wsaefault = 10014,
    wsaeinval = 10022,
    wsaemfile = 10024,
    wsaewouldblock = 10035,
    wsaeinprogress = 10036,
    wsaealready = 10037,
    wsaenotsock = 10038,
    wsaedestaddrreq = 10039,
    wsaemsgsize = 10040,
    wsaeprototype = 10041,
    wsaenoprotoopt = 10042,
    wsaeprotonosupport = 10043,
    wsaesocktnosupport = 10044,
    wsaeopnotsupp = 10045,
    wsaepfnosupport = 10046,
    wsaeafnosupport = 10047,
    wsaeaddrinuse = 10048,
    wsaeaddrnotavail = 10049,
    wsaenetdown = 10050,
    wsaenetunreach = 10051,
    wsaenetreset = 10052,
    wsaeconnaborted = 10053,
    wsaeconnreset = 10054,
    wsaenobufs = 10055,
    wsaeisconn = 10056,
    wsaenotconn = 10057,
    wsaeshutdown = 10058,
    wsaetimedout = 10060,
    wsaeconnrefused = 10061,
    wsaeloop = 10062,
    wsaenametoolong = 10063,
    wsaehostdown = 10064,
    wsaehostunreach = 10065,
    wsasysnotready = 10091,
    wsavernotsupported = 10092,
    wsanotinitialised = 10093,
    wsahost_not_found = 11001,
    wsatry_again = 11002,
    wsano_recovery = 11003,
    wsano_data = 11004,
};

// IPv4 socket address, 16 bytes; port and address in network byte order.
struct SockAddrIn {
    std::uint16_t family = af_inet;
    std::uint16_t port = 0;
    std::uint32_t addr = 0;
    std::uint8_t zero[8] = {};
};
static_assert(sizeof(SockAddrIn) == 16);

// The answer of a host look-up; addresses in network byte order.
struct HostEnt {
    std::string name;
    std::vector<std::uint32_t> addrs;
};

// lParam of a socket or look-up message: the event (or buffer length) in the
// low word, the error in the high word.
constexpr std::intptr_t make_lparam(int low, int high) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                                      static_cast<std::uint32_t>(low & 0xFFFF));
}
constexpr int lparam_event(std::intptr_t lp) { return static_cast<int>(lp & 0xFFFF); }
constexpr int lparam_error(std::intptr_t lp) { return static_cast<int>((lp >> 16) & 0xFFFF); }

constexpr std::uint16_t htons(std::uint16_t v) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::uint16_t>((v >> 8) | (v << 8));
    else
        return v;
}
constexpr std::uint16_t ntohs(std::uint16_t v) { return htons(v); }
constexpr std::uint32_t htonl(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little)
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    else
        return v;
}
constexpr std::uint32_t ntohl(std::uint32_t v) { return htonl(v); }

// Dotted text to an address in network byte order; inaddr_none when the
// text is no address (so "255.255.255.255" gives inaddr_none too).
// The system's reason for a socket error number, in words; empty for a
// number that names none.
std::string error_words(int code);

std::uint32_t inet_addr(const std::string& text);
std::string inet_ntoa(std::uint32_t addr);

// Every call of the API. Calls that fail return socket_error (or
// invalid_socket, or 0 for a look-up) and set the last error.
class Api {
public:
    virtual ~Api() = default;

    virtual int startup(std::uint16_t version) = 0;  // 0 or an error number
    virtual int cleanup() = 0;
    virtual int last_error() = 0;
    virtual void set_last_error(int code) = 0;

    virtual Socket socket(int af, int type, int protocol) = 0;
    virtual int bind(Socket s, const SockAddrIn& addr) = 0;
    virtual int listen(Socket s, int backlog) = 0;
    virtual Socket accept(Socket s, SockAddrIn* peer) = 0;
    virtual int connect(Socket s, const SockAddrIn& addr) = 0;
    // Reports the events of `events` to `w` as posted native messages
    // (msg, wParam = socket, lParam = make_lparam(event, error)).
    virtual int async_select(Socket s, Win w, std::uint32_t msg, long events) = 0;
    // Starts a look-up; its end is posted to `w` as (msg, wParam = handle,
    // lParam = make_lparam(0, error)). The answer is then taken once.
    virtual AsyncHandle async_get_host_by_name(Win w, std::uint32_t msg, const std::string& name) = 0;
    virtual std::optional<HostEnt> take_host_result(AsyncHandle h) = 0;
    virtual int cancel_async_request(AsyncHandle h) = 0;
    // Blocking reverse look-up; nullopt when the address has no name.
    virtual std::optional<std::string> gethostbyaddr(std::uint32_t addr) = 0;
    virtual int getpeername(Socket s, SockAddrIn& addr) = 0;
    virtual int getsockname(Socket s, SockAddrIn& addr) = 0;
    virtual int ioctlsocket(Socket s, long cmd, std::uint32_t& arg) = 0;
    virtual int recv(Socket s, void* buf, int len, int flags) = 0;
    virtual int send(Socket s, const void* buf, int len, int flags) = 0;
    // Sends up to len bytes of file from offset as send would, taken from
    // the file by the system; 0 when the file ends before them. A stand-in
    // that cannot refuses it (wsaeopnotsupp), and the caller reads and sends.
    virtual int send_file(Socket, const BinFile&, std::uint64_t, int) {
        set_last_error(wsaeopnotsupp);
        return socket_error;
    }
    // Sends the pieces, in order, as one send of their bytes would: the
    // count taken, which may end inside any piece. A stand-in without it
    // sends the first piece alone.
    struct Piece {
        const void* data;
        int len;
    };
    static constexpr int max_pieces = 64;  // the most one call takes
    virtual int send_pieces(Socket s, const Piece* pieces, int count) {
        return count > 0 ? send(s, pieces[0].data, pieces[0].len, 0) : 0;
    }
    virtual int closesocket(Socket s) = 0;
    virtual int setsockopt(Socket s, int level, int name, int value) = 0;
    virtual int getsockopt(Socket s, int level, int name, int& value) = 0;
};

// The implementation in use: the real one unless a test installed another.
Api& api();
// Installs `a` in place of the real implementation; nullptr restores it.
void install(Api* a);

inline int startup(std::uint16_t version) { return api().startup(version); }
inline int cleanup() { return api().cleanup(); }
inline int last_error() { return api().last_error(); }
inline Socket socket(int af, int type, int protocol) { return api().socket(af, type, protocol); }
inline int bind(Socket s, const SockAddrIn& a) { return api().bind(s, a); }
inline int listen(Socket s, int backlog) { return api().listen(s, backlog); }
inline Socket accept(Socket s, SockAddrIn* peer) { return api().accept(s, peer); }
inline int connect(Socket s, const SockAddrIn& a) { return api().connect(s, a); }
inline int async_select(Socket s, Win w, std::uint32_t msg, long events) {
    return api().async_select(s, w, msg, events);
}
inline AsyncHandle async_get_host_by_name(Win w, std::uint32_t msg, const std::string& name) {
    return api().async_get_host_by_name(w, msg, name);
}
inline std::optional<HostEnt> take_host_result(AsyncHandle h) { return api().take_host_result(h); }
inline int cancel_async_request(AsyncHandle h) { return api().cancel_async_request(h); }
inline std::optional<std::string> gethostbyaddr(std::uint32_t addr) { return api().gethostbyaddr(addr); }
inline int getpeername(Socket s, SockAddrIn& a) { return api().getpeername(s, a); }
inline int getsockname(Socket s, SockAddrIn& a) { return api().getsockname(s, a); }
inline int ioctlsocket(Socket s, long cmd, std::uint32_t& arg) { return api().ioctlsocket(s, cmd, arg); }
inline int recv(Socket s, void* buf, int len, int flags) { return api().recv(s, buf, len, flags); }
inline int send(Socket s, const void* buf, int len, int flags) { return api().send(s, buf, len, flags); }
inline int send_file(Socket s, const BinFile& file, std::uint64_t offset, int len) {
    return api().send_file(s, file, offset, len);
}
inline int send_pieces(Socket s, const Api::Piece* pieces, int count) { return api().send_pieces(s, pieces, count); }
inline int closesocket(Socket s) { return api().closesocket(s); }
inline int setsockopt(Socket s, int level, int name, int value) { return api().setsockopt(s, level, name, value); }
inline int getsockopt(Socket s, int level, int name, int& value) { return api().getsockopt(s, level, name, value); }

}  // namespace plat::ws
