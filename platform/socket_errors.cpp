// The classic socket error numbers and the system's errors they stand for,
// both ways: the socket calls report system errors by them, and the log
// shows their words.
#include "platform/socket_errors_internal.h"
// Before the system headers, which may make its byte-order functions macros.
#include "platform/sockets.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace plat::ws {

namespace {

// The system's error numbers and the socket numbers they stand for; where
// several share one socket number, the first is the one that names it.
struct ErrnoPair {
    int sys;
    int wsa;
};
constexpr ErrnoPair errno_pairs[] = {
    {EINTR, wsaeintr},
    {EACCES, wsaeacces},
    {EPERM, wsaeacces},
    {EFAULT, wsaefault},
    {EINVAL, wsaeinval},
    {EMFILE, wsaemfile},
    {ENFILE, wsaemfile},
    {EAGAIN, wsaewouldblock},
    {EINPROGRESS, wsaewouldblock},
    {EALREADY, wsaealready},
    {ENOTSOCK, wsaenotsock},
    {EBADF, wsaenotsock},
    {EDESTADDRREQ, wsaedestaddrreq},
    {EMSGSIZE, wsaemsgsize},
    {EPROTOTYPE, wsaeprototype},
    {ENOPROTOOPT, wsaenoprotoopt},
    {EPROTONOSUPPORT, wsaeprotonosupport},
    {ESOCKTNOSUPPORT, wsaesocktnosupport},
    {EOPNOTSUPP, wsaeopnotsupp},
    {EPFNOSUPPORT, wsaepfnosupport},
    {EAFNOSUPPORT, wsaeafnosupport},
    {EADDRINUSE, wsaeaddrinuse},
    {EADDRNOTAVAIL, wsaeaddrnotavail},
    {ENETDOWN, wsaenetdown},
    {ENETUNREACH, wsaenetunreach},
    {ENETRESET, wsaenetreset},
    {ECONNABORTED, wsaeconnaborted},
    {ECONNRESET, wsaeconnreset},
    {EPIPE, wsaeconnreset},
    {ENOBUFS, wsaenobufs},
    {ENOMEM, wsaenobufs},
    {EISCONN, wsaeisconn},
    {ENOTCONN, wsaenotconn},
    {ESHUTDOWN, wsaeshutdown},
    {ETIMEDOUT, wsaetimedout},
    {ECONNREFUSED, wsaeconnrefused},
    {ELOOP, wsaeloop},
    {ENAMETOOLONG, wsaenametoolong},
    {EHOSTDOWN, wsaehostdown},
    {EHOSTUNREACH, wsaehostunreach},
};

}  // namespace

int from_errno(int e) {
    for (const auto& p : errno_pairs)
        if (p.sys == e) return p.wsa;
    return wsaeinval;
}

int from_gai(int rc, int saved_errno) {
    switch (rc) {
        case EAI_NONAME: return wsahost_not_found;
        case EAI_AGAIN: return wsatry_again;
        case EAI_NODATA: case EAI_ADDRFAMILY: return wsano_data;
        case EAI_MEMORY: return wsaenobufs;
        case EAI_SYSTEM: return from_errno(saved_errno);
        default: return wsano_recovery;
    }
}

std::string error_words(int code) {
    switch (code) {
        case wsahost_not_found: return ::gai_strerror(EAI_NONAME);
        case wsatry_again: return ::gai_strerror(EAI_AGAIN);
        case wsano_recovery: return ::gai_strerror(EAI_FAIL);
        case wsano_data: return ::gai_strerror(EAI_NODATA);
        default: break;
    }
    for (const auto& p : errno_pairs)
        if (p.wsa == code) return std::strerror(p.sys);
    return {};
}

}  // namespace plat::ws
