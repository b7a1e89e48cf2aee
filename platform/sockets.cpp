// The socket stand-in over non-blocking POSIX sockets: the calls of the
// API. Their readiness comes from the watch set (watch_set.cpp), the host
// look-ups from host_lookups.cpp and the error numbers from
// socket_errors.cpp, and how the loop waits for the network from
// network_wait.cpp. Everything but a look-up's getaddrinfo runs on the GUI
// thread.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/files_internal.h"
#include "platform/host_lookups_internal.h"
#include "platform/loop.h"
#include "platform/loop_internal.h"
#include "platform/network_wait_internal.h"
#include "platform/socket_errors_internal.h"
#include "platform/watch_set_internal.h"

// The system headers may define these as macros; ours are functions.
#undef htons
#undef ntohs
#undef htonl
#undef ntohl

namespace plat::ws {

namespace {

// Carries an IPv4 TCP socket API over POSIX descriptors, giving out its own handle numbers and
// keeping a record for each in the watch set. A typical call finds the record, checks its kind,
// makes the system call and then tells the watch set what changed. Failures return a sentinel and
// leave their code in last_. startup must come before socket and the asynchronous look-ups, and
// async_select ties a handle to a window, a message and an event mask. api() gives this
// implementation unless install has put another in its place.
sockaddr_in to_posix(const SockAddrIn& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = a.port;
    sa.sin_addr.s_addr = a.addr;
    return sa;
}

// Port and address are copied without swapping in both directions, so SockAddrIn holds them in
// network byte order.
SockAddrIn from_posix(const sockaddr_in& sa) {
    SockAddrIn a;
    a.family = af_inet;
    a.port = sa.sin_port;
    a.addr = sa.sin_addr.s_addr;
    return a;
}

class PosixSockets final : public Api {
public:
    // Both callbacks capture this and the idle one is not unregistered here, so the object has to
    // outlive the loop.
    PosixSockets() : set_([this] { wait_.answered(); }) {
        on_idle_before_block([this] {
            set_.before_sleep();
            wait_.before_sleep(set_.fd());
        });
    }

    // An lvalue for the conditional in getsockopt, so that as_set can refer to a stored option
    // without a temporary.
    static constexpr std::optional<int> no_value{};

    int startup(std::uint16_t version) override {
        // The low byte is the major version and the high byte the minor: 0x0101 is 1.1, the lowest
        // accepted, 0x0001 (1.0) is refused and 0x0002 (2.0) passes. A refusal is returned
        // directly and leaves last_ alone.
        int major = version & 0xFF, minor = version >> 8;
        if (major < 1 || (major == 1 && minor < 1)) return wsavernotsupported;
        app_init();
        ++started_;
        return 0;
    }
    // Balances one startup. Reaching zero stops new socket calls and asynchronous look-ups, but
    // closes no socket that is already open.
    int cleanup() override {
        if (started_ == 0) return fail(wsanotinitialised);
        --started_;
        return 0;
    }
    int last_error() override { return last_; }
    void set_last_error(int code) override { last_ = code; }

    Socket socket(int af, int type, int protocol) override {
        if (started_ == 0) return fail_socket(wsanotinitialised);
        if (af != af_inet) return fail_socket(wsaeafnosupport);
        if (type != sock_stream) return fail_socket(wsaesocktnosupport);
        if (protocol != 0 && protocol != ipproto_tcp) return fail_socket(wsaeprotonosupport);
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) return fail_socket(from_errno(errno));
        Socket h = next_++;
        Rec r;
        r.fd = fd;
        set_.add(h, std::move(r));
        return h;
    }

    int bind(Socket s, const SockAddrIn& a) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        if (a.family != af_inet) return fail(wsaeafnosupport);
        sockaddr_in sa = to_posix(a);
        if (::bind(r->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return fail(from_errno(errno));
        return 0;
    }

    int listen(Socket s, int backlog) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        // Listening again goes through to the system, which can take a new backlog. Other kinds
        // get wsaeisconn, a connecting socket included.
        if (r->kind != Kind::fresh && r->kind != Kind::listening) return fail(wsaeisconn);
        if (::listen(r->fd, backlog) != 0) return fail(from_errno(errno));
        r->kind = Kind::listening;
        set_.update(s, *r);
        return 0;
    }

    Socket accept(Socket s, SockAddrIn* peer) override {
        Rec* r = set_.find(s);
        if (!r) return fail_socket(wsaenotsock);
        if (r->kind != Kind::listening) return fail_socket(wsaeinval);
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        int fd = ::accept4(r->fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Saved at once, because the watch set calls below may change errno. accept_pending is
        // cleared before the result is looked at, so an accept that finds no connection clears it
        // too.
        int e = errno;
        r->accept_pending = false;
        if (fd < 0) {
            set_.update(s, *r);
            return fail_socket(from_errno(e));
        }
        // The next connection is watched for once the loop would sleep.
        set_.accepted_from(s);
        if (peer) *peer = from_posix(sa);
        Rec n;
        n.fd = fd;
        n.kind = Kind::connected;
        // The connection takes over the listener's window, message and mask, so it can report
        // events without an async_select of its own. Writing starts armed, as a new connection can
        // normally take data straight away.
        n.win = r->win;
        n.msg = r->msg;
        n.mask = r->mask;
        n.write_armed = true;
        n.write_fresh = true;
        // The system gives the connection the listener's buffer sizes.
        n.sndbuf = r->sndbuf;
        n.rcvbuf = r->rcvbuf;
        Socket h = next_++;
        Rec& added = set_.add(h, std::move(n));
        set_.update(h, added);
        return h;
    }

    int connect(Socket s, const SockAddrIn& a) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        switch (r->kind) {
            case Kind::connecting: return fail(wsaealready);
            case Kind::connected: return fail(wsaeisconn);
            case Kind::listening: return fail(wsaeinval);
            default: break;
        }
        if (a.family != af_inet) return fail(wsaeafnosupport);
        sockaddr_in sa = to_posix(a);
        int rc = ::connect(r->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        int e = rc == 0 ? 0 : errno;
        // An interrupted connect goes on in the background just as EINPROGRESS does, so EINTR is
        // not a failure here. The caller sees wsaewouldblock in all three cases and learns the
        // outcome later.
        if (rc == 0 || e == EINPROGRESS || e == EINTR) {
            // Even a connection made at once is reported by FD_CONNECT.
            r->kind = Kind::connecting;
            set_.update(s, *r);
            return fail(wsaewouldblock);
        }
        if (e == ECONNREFUSED || e == ETIMEDOUT || e == EHOSTUNREACH || e == ENETUNREACH) {
            // Loopback can refuse inside the call; report it the classic way.
            set_.connect_done(s, *r, from_errno(e));
            return fail(wsaewouldblock);
        }
        // Other errors are returned directly instead of as a later result; kind is unchanged, so
        // connect may be tried again.
        return fail(from_errno(e));
    }

    int async_select(Socket s, Win w, std::uint32_t msg, long events) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        // The new choice replaces the old one whole: asking only for reads drops a write event
        // asked for earlier. The fields are set before selected gets the record, so it sees the
        // new choice.
        r->win = w;
        r->msg = msg;
        r->mask = events;
        set_.selected(s, *r);
        return 0;
    }

    AsyncHandle async_get_host_by_name(Win w, std::uint32_t msg, const std::string& name) override {
        if (started_ == 0) {
            // Failure is handle 0 here, so fail(), which returns socket_error, does not fit.
            last_ = wsanotinitialised;
            return 0;
        }
        return lookups_.start(w, msg, name, last_);
    }

    std::optional<HostEnt> take_host_result(AsyncHandle h) override { return lookups_.take(h, last_); }

    int cancel_async_request(AsyncHandle h) override {
        if (!lookups_.cancel(h)) return fail(wsaeinval);
        return 0;
    }

    std::optional<std::string> gethostbyaddr(std::uint32_t addr) override {
        std::optional<std::string> name = HostLookups::name_of(addr);
        // Whatever kept the name from being found, the caller gets this one code.
        if (!name) last_ = wsahost_not_found;
        return name;
    }

    int getpeername(Socket s, SockAddrIn& a) override { return name_of(s, a, ::getpeername); }
    int getsockname(Socket s, SockAddrIn& a) override { return name_of(s, a, ::getsockname); }

    int ioctlsocket(Socket s, long cmd, std::uint32_t& arg) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        if (cmd != fionread) return fail(wsaeinval);
        // Without a connection the answer is zero bytes and success. Linux would refuse FIONREAD
        // on a listening socket with EINVAL.
        if (r->kind != Kind::connected) {
            arg = 0;
            return 0;
        }
        int n = 0;
        if (::ioctl(r->fd, FIONREAD, &n) != 0) return fail(from_errno(errno));
        arg = static_cast<std::uint32_t>(n);
        return 0;
    }

    int recv(Socket s, void* buf, int len, int flags) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        if (r->kind != Kind::connected) return fail(wsaenotconn);
        // Only the peek bit is known: flags 0 and 2 pass, while 1 and 3 leave a bit over and are
        // refused.
        if (len < 0 || (flags & ~2)) return fail(wsaeinval);
        ssize_t k = ::recv(r->fd, buf, static_cast<std::size_t>(len), MSG_DONTWAIT | ((flags & 2) ? MSG_PEEK : 0));
        int e = errno;
        // Cleared whatever recv gave, and before update, so the watch set judges the socket by its
        // new state.
        r->read_pending = false;
        set_.update(s, *r);
        if (k < 0) {
            if (e == ECONNRESET) set_.learn_reset(s, *r);
            return fail(from_errno(e));
        }
        // A peek leaves the data in the system's buffer, so only a real read is reported as taken.
        // A result of 0, the peer's end of stream, is reported too.
        if (!(flags & 2)) set_.read_taken(s, *r);
        return static_cast<int>(k);
    }

    int send(Socket s, const void* buf, int len, int flags) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        if (r->kind != Kind::connected) return fail(wsaenotconn);
        if (len < 0) return fail(wsaeinval);
        if (flags != 0) return fail(wsaeopnotsupp);
        // The count may be less than len; the caller has to send the rest itself.
        ssize_t k = ::send(r->fd, buf, static_cast<std::size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent_or_failed(s, *r, k, errno);
    }

    int send_pieces(Socket s, const Piece* pieces, int count) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        if (r->kind != Kind::connected) return fail(wsaenotconn);
        if (count < 0) return fail(wsaeinval);
        iovec io[max_pieces];
        int n = 0;
        std::size_t total = 0;
        // Pieces beyond max_pieces are left for a later call, and the returned count shows how far
        // this one got. The total is capped at INT_MAX: after a piece of 2,000,000,000 bytes, one
        // of 1,000,000,000 is cut to 147,483,647, and those after it shrink to nothing, so no
        // later data overtakes the cut.
        for (int k = 0; k < count && n < max_pieces; ++k) {
            // Checked while the list is built, so a negative length refuses the call before any
            // byte is sent.
            if (pieces[k].len < 0) return fail(wsaeinval);
            // What one call can report stays an int.
            std::size_t len = std::min<std::size_t>(std::size_t(pieces[k].len), std::size_t(INT_MAX) - total);
            // An empty piece uses up no slot of io.
            if (len == 0) continue;
            io[n++] = iovec{const_cast<void*>(pieces[k].data), len};
            total += len;
        }
        msghdr m{};
        m.msg_iov = io;
        m.msg_iovlen = static_cast<std::size_t>(n);
        ssize_t k = ::sendmsg(r->fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent_or_failed(s, *r, k, errno);
    }

    int send_file(Socket s, const BinFile& file, std::uint64_t offset, int len) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        if (r->kind != Kind::connected) return fail(wsaenotconn);
        if (len < 0) return fail(wsaeinval);
        // sendfile has no MSG_NOSIGNAL: a broken connection's SIGPIPE is
        // held back for the call and taken, as send would never raise it.
        sigset_t pipe_only, before;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
        // sendfile advances this local copy and leaves the file's own position where it was.
        off_t at = static_cast<off_t>(offset);
        ssize_t k = ::sendfile(r->fd, descriptor_of(file), &at, static_cast<std::size_t>(len));
        // Kept because the signal calls below can overwrite errno before sent_or_failed needs it.
        int e = errno;
        // If SIGPIPE was already blocked on entry, a pending one may be the caller's and is left
        // alone. Otherwise the zero time-out takes the pending signal without waiting, and only an
        // interruption repeats the attempt.
        if (k < 0 && e == EPIPE && !sigismember(&before, SIGPIPE)) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        // Restored only after the signal is taken; unblocking earlier would deliver it.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return sent_or_failed(s, *r, k, e);
    }

    int closesocket(Socket s) override {
        if (!set_.find(s)) return fail(wsaenotsock);
        set_.remove(s);
        return 0;
    }

    int setsockopt(Socket s, int level, int name, int value) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        if (level != sol_socket) return fail(wsaenoprotoopt);
        // value is the linger time in seconds, with lingering always switched on. 0 makes the
        // close drop unsent data and reset the connection.
        if (name == so_linger) {
            ::linger l{1, value};
            if (::setsockopt(r->fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return fail(from_errno(errno));
            return 0;
        }
        int pname = posix_option(name);
        if (pname < 0) return fail(wsaenoprotoopt);
        if (::setsockopt(r->fd, SOL_SOCKET, pname, &value, sizeof value) != 0) return fail(from_errno(errno));
        // Linux doubles a buffer size when storing it, so 65536 would read back as 131072. The
        // size asked for is kept, once the system has accepted the call, for getsockopt to return.
        if (name == so_sndbuf) r->sndbuf = value;
        if (name == so_rcvbuf) r->rcvbuf = value;
        return 0;
    }

    int getsockopt(Socket s, int level, int name, int& value) override {
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        if (level != sol_socket) return fail(wsaenoprotoopt);
        int pname = posix_option(name);
        if (pname < 0) return fail(wsaenoprotoopt);
        const std::optional<int>& as_set = name == so_sndbuf ? r->sndbuf : name == so_rcvbuf ? r->rcvbuf : no_value;
        // A size set here or inherited from the listener is answered as it was given. Without one,
        // and for so_reuseaddr, the system is asked.
        if (as_set) {
            value = *as_set;
            return 0;
        }
        int v = 0;
        socklen_t len = sizeof v;
        if (::getsockopt(r->fd, SOL_SOCKET, pname, &v, &len) != 0) return fail(from_errno(errno));
        value = v;
        return 0;
    }

private:
    int fail(int code) {
        last_ = code;
        return socket_error;
    }
    Socket fail_socket(int code) {
        last_ = code;
        return invalid_socket;
    }
    // so_linger is absent because setsockopt handles it earlier with a struct of its own, so
    // getsockopt refuses it with wsaenoprotoopt.
    static int posix_option(int name) {
        switch (name) {
            case so_reuseaddr: return SO_REUSEADDR;
            case so_sndbuf: return SO_SNDBUF;
            case so_rcvbuf: return SO_RCVBUF;
            default: return -1;
        }
    }
    template <class F>
    int name_of(Socket s, SockAddrIn& a, F call) {
        // Serves both getpeername and getsockname, which differ only in the system call passed in;
        // a is written only on success.
        Rec* r = set_.find(s);
        if (!r) return fail(wsaenotsock);
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        if (call(r->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return fail(from_errno(errno));
        a = from_posix(sa);
        return 0;
    }

    // What a send call gives for what the system did: the count, or the
    // error with the write notice armed for a full buffer.
    int sent_or_failed(Socket s, Rec& r, ssize_t k, int e) {
        if (k >= 0) {
            wait_.sent();
            return static_cast<int>(k);
        }
        // Only a refused send arms the notice, not a short count. A caller must therefore keep
        // sending until wsaewouldblock before it waits for room.
        if (e == EAGAIN || e == EWOULDBLOCK) {
            r.write_armed = true;
            set_.update(s, r);
        }
        // The system tells of a reset only once, to whichever call comes
        // first, and EPIPE afterwards.
        if (e == ECONNRESET || e == EPIPE) set_.learn_reset(s, r);
        // EPIPE and ECONNRESET both reach the caller as wsaeconnreset.
        return fail(from_errno(e));
    }

    // Declared before set_, whose callback uses it: members are built in declaration order.
    NetworkWait wait_;
    WatchSet set_;
    HostLookups lookups_;
    // Handles count up and are separate from descriptors, so an old handle is not mistaken for a
    // new socket when the system reuses a descriptor number.
    Socket next_ = 0x100;
    int started_ = 0;
    int last_ = 0;
};

// Built on the first api() call with nothing installed, so installing another Api before that
// keeps the idle callback from being registered.
PosixSockets& posix_sockets() {
    static PosixSockets* p = new PosixSockets;  // lives as long as the program
    return *p;
}

// Not owned: whoever installs an Api keeps it alive until it is replaced. nullptr brings back the
// POSIX one.
Api* installed = nullptr;

}  // namespace

// The result is in network byte order. Malformed text gives INADDR_NONE, the same value as
// 255.255.255.255.
std::uint32_t inet_addr(const std::string& text) { return ::inet_addr(text.c_str()); }

std::string inet_ntoa(std::uint32_t addr) {
    const auto* b = reinterpret_cast<const unsigned char*>(&addr);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

Api& api() { return installed ? *installed : posix_sockets(); }
void install(Api* a) { installed = a; }

}  // namespace plat::ws
