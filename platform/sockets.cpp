// The socket stand-in over non-blocking POSIX sockets. Readiness comes from
// one epoll set, watched by one Qt socket notifier: a socket's events join
// and leave the set without waking the loop. Each event posts the window
// message and stays off until the call that re-arms it (recv for read,
// accept for accept, a would-block send for write). While a server answers
// quickly, the loop waits for its answers awake for a moment before it
// sleeps (wait_awake_for_the_network). Everything but the name
// look-up runs on the GUI thread; a look-up runs getaddrinfo on a worker
// thread and hands its answer back to the GUI thread as a posted event.
#include "platform/sockets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files_internal.h"
#include "platform/loop_internal.h"
#include "platform/sockets_internal.h"

// The system headers may define these as macros; ours are functions.
#undef htons
#undef ntohs
#undef htonl
#undef ntohl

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

sockaddr_in to_posix(const SockAddrIn& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = a.port;
    sa.sin_addr.s_addr = a.addr;
    return sa;
}

SockAddrIn from_posix(const sockaddr_in& sa) {
    SockAddrIn a;
    a.family = af_inet;
    a.port = sa.sin_port;
    a.addr = sa.sin_addr.s_addr;
    return a;
}

enum class Kind { fresh, listening, connecting, connected, failed };

struct Rec {
    int fd = -1;
    Kind kind = Kind::fresh;
    Win win = no_win;
    std::uint32_t msg = 0;
    long mask = 0;
    bool read_pending = false;    // FD_READ reported, waiting for a recv
    bool accept_pending = false;  // FD_ACCEPT reported, waiting for an accept
    bool write_armed = false;     // connected or would-blocked since the last FD_WRITE
    bool write_fresh = false;     // connected or accepted, no FD_WRITE told yet: room is certain
    bool fin_seen = false;        // the peer's close is in, behind bytes still to be read
    bool peer_closed = false;     // FD_CLOSE reported (once)
    bool reset = false;           // the peer reset the connection
    bool connect_due = false;     // FD_CONNECT not yet reported
    int connect_error = 0;
    std::optional<int> sndbuf, rcvbuf;  // as set, since Linux reports them doubled
    std::uint32_t watched = 0;          // the events the epoll set holds for it (0: not in the set)
};

struct LookupDone : QEvent {
    static constexpr QEvent::Type kind = static_cast<QEvent::Type>(QEvent::User + 140);
    LookupDone(AsyncHandle h, HostEnt r, int e) : QEvent(kind), handle(h), result(std::move(r)), error(e) {}
    AsyncHandle handle;
    HostEnt result;
    int error;
};

class Real;

class Receiver : public QObject {
public:
    explicit Receiver(Real* r) : real_(r) {}
    void customEvent(QEvent* e) override;

private:
    Real* real_;
};

// What a look-up thread may touch: a receiver on the GUI thread, or none
// once the program is ending.
struct Bridge {
    std::mutex m;
    QObject* receiver = nullptr;
};

void resolve(const std::shared_ptr<Bridge>& bridge, AsyncHandle h, const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
    int saved = errno;
    HostEnt he;
    int err = 0;
    if (rc != 0) {
        err = from_gai(rc, saved);
    } else {
        he.name = res->ai_canonname ? res->ai_canonname : name;
        for (addrinfo* p = res; p; p = p->ai_next)
            if (p->ai_family == AF_INET)
                he.addrs.push_back(reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
        ::freeaddrinfo(res);
        if (he.addrs.empty()) err = wsano_data;
    }
    std::lock_guard lock(bridge->m);
    if (bridge->receiver) QCoreApplication::postEvent(bridge->receiver, new LookupDone(h, std::move(he), err));
}

class Real final : public Api {
public:
    Real() : bridge_(std::make_shared<Bridge>()) {
        bridge_->receiver = new Receiver(this);
        // Look-ups still running when the program ends post nothing.
        static struct Closer {
            std::shared_ptr<Bridge> b;
            ~Closer() {
                std::lock_guard lock(b->m);
                b->receiver = nullptr;
            }
        } closer{bridge_};
        on_idle_before_block([this] {
            watch_due_listeners();
            switch_off_unwanted();
            wait_awake_for_the_network();
        });
    }

    static constexpr std::optional<int> no_value{};

    void awake_waits(long& caught, long& missed) const {
        caught = awake_caught_;
        missed = awake_missed_;
    }

    int startup(std::uint16_t version) override {
        int major = version & 0xFF, minor = version >> 8;
        if (major < 1 || (major == 1 && minor < 1)) return wsavernotsupported;
        app_init();
        ++started_;
        return 0;
    }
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
        recs_[h].fd = fd;
        return h;
    }

    int bind(Socket s, const SockAddrIn& a) override {
        Rec* r = find(s);
        if (!r) return fail(wsaenotsock);
        if (a.family != af_inet) return fail(wsaeafnosupport);
        sockaddr_in sa = to_posix(a);
        if (::bind(r->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return fail(from_errno(errno));
        return 0;
    }

    int listen(Socket s, int backlog) override {
        Rec* r = find(s);
        if (!r) return fail(wsaenotsock);
        if (r->kind != Kind::fresh && r->kind != Kind::listening) return fail(wsaeisconn);
        if (::listen(r->fd, backlog) != 0) return fail(from_errno(errno));
        r->kind = Kind::listening;
        update(s, *r);
        return 0;
    }

    Socket accept(Socket s, SockAddrIn* peer) override {
        Rec* r = find(s);
        if (!r) return fail_socket(wsaenotsock);
        if (r->kind != Kind::listening) return fail_socket(wsaeinval);
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        int fd = ::accept4(r->fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        int e = errno;
        r->accept_pending = false;
        if (fd < 0) {
            update(s, *r);
            return fail_socket(from_errno(e));
        }
        // The next connection is watched for once the loop would sleep: a
        // listener closed after its one connection never enters the set.
        listeners_due_.push_back(s);
        if (peer) *peer = from_posix(sa);
        Rec n;
        n.fd = fd;
        n.kind = Kind::connected;
        n.win = r->win;
        n.msg = r->msg;
        n.mask = r->mask;
        n.write_armed = true;
        n.write_fresh = true;
        // The system gives the connection the listener's buffer sizes.
        n.sndbuf = r->sndbuf;
        n.rcvbuf = r->rcvbuf;
        Socket h = next_++;
        Rec& added = recs_[h] = std::move(n);
        update(h, added);
        return h;
    }

    int connect(Socket s, const SockAddrIn& a) override {
        Rec* r = find(s);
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
        if (rc == 0 || e == EINPROGRESS || e == EINTR) {
            // Even a connection made at once is reported by FD_CONNECT.
            r->kind = Kind::connecting;
            update(s, *r);
            return fail(wsaewouldblock);
        }
        if (e == ECONNREFUSED || e == ETIMEDOUT || e == EHOSTUNREACH || e == ENETUNREACH) {
            // Loopback can refuse inside the call; report it the classic way.
            connect_done(s, *r, from_errno(e));
            return fail(wsaewouldblock);
        }
        return fail(from_errno(e));
    }

    int async_select(Socket s, Win w, std::uint32_t msg, long events) override {
        Rec* r = find(s);
        if (!r) return fail(wsaenotsock);
        r->win = w;
        r->msg = msg;
        r->mask = events;
        r->read_pending = false;
        r->accept_pending = false;
        post_connect(s, *r);
        post_fresh_write(s, *r);
        post_waiting_accept(s, *r);
        update(s, *r);
        return 0;
    }

    AsyncHandle async_get_host_by_name(Win w, std::uint32_t msg, const std::string& name) override {
        if (started_ == 0) {
            last_ = wsanotinitialised;
            return 0;
        }
        AsyncHandle h = next_req_++;
        reqs_[h] = Req{w, msg, false, {}, 0};
        try {
            std::thread([b = bridge_, h, name] { resolve(b, h, name); }).detach();
        } catch (const std::system_error&) {
            reqs_.erase(h);
            last_ = wsaenobufs;
            return 0;
        }
        return h;
    }

    std::optional<HostEnt> take_host_result(AsyncHandle h) override {
        auto it = reqs_.find(h);
        if (it == reqs_.end() || !it->second.done) {
            last_ = wsaeinval;
            return std::nullopt;
        }
        Req q = std::move(it->second);
        reqs_.erase(it);
        if (q.error) {
            last_ = q.error;
            return std::nullopt;
        }
        return std::move(q.result);
    }

    int cancel_async_request(AsyncHandle h) override {
        if (reqs_.erase(h) == 0) return fail(wsaeinval);
        return 0;
    }

    std::optional<std::string> gethostbyaddr(std::uint32_t addr) override {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = addr;
        char host[NI_MAXHOST];
        int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                               NI_NAMEREQD);
        if (rc != 0) {
            last_ = wsahost_not_found;
            return std::nullopt;
        }
        return std::string(host);
    }

    int getpeername(Socket s, SockAddrIn& a) override { return name_of(s, a, ::getpeername); }
    int getsockname(Socket s, SockAddrIn& a) override { return name_of(s, a, ::getsockname); }

    int ioctlsocket(Socket s, long cmd, std::uint32_t& arg) override {
        Rec* r = find(s);
        if (!r) return fail(wsaenotsock);
        if (cmd != fionread) return fail(wsaeinval);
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
        Rec* r = find(s);
        if (!r) return fail(wsaenotsock);
        if (r->kind != Kind::connected) return fail(wsaenotconn);
        if (len < 0 || (flags & ~2)) return fail(wsaeinval);
        ssize_t k = ::recv(r->fd, buf, static_cast<std::size_t>(len), MSG_DONTWAIT | ((flags & 2) ? MSG_PEEK : 0));
        int e = errno;
        r->read_pending = false;
        update(s, *r);
        if (k < 0) {
            if (e == ECONNRESET) learn_reset(s, *r);
            return fail(from_errno(e));
        }
        if (!(flags & 2) && r->fin_seen && !r->peer_closed) close_due_.push_back(s);
        return static_cast<int>(k);
    }

    int send(Socket s, const void* buf, int len, int flags) override {
        Rec* r = find(s);
        if (!r) return fail(wsaenotsock);
        if (r->kind != Kind::connected) return fail(wsaenotconn);
        if (len < 0) return fail(wsaeinval);
        if (flags != 0) return fail(wsaeopnotsupp);
        ssize_t k = ::send(r->fd, buf, static_cast<std::size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent_or_failed(s, *r, k, errno);
    }

    int send_file(Socket s, const BinFile& file, std::uint64_t offset, int len) override {
        Rec* r = find(s);
        if (!r) return fail(wsaenotsock);
        if (r->kind != Kind::connected) return fail(wsaenotconn);
        if (len < 0) return fail(wsaeinval);
        // sendfile has no MSG_NOSIGNAL: a broken connection's SIGPIPE is
        // held back for the call and taken, as send would never raise it.
        sigset_t pipe_only, before;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
        off_t at = static_cast<off_t>(offset);
        ssize_t k = ::sendfile(r->fd, descriptor_of(file), &at, static_cast<std::size_t>(len));
        int e = errno;
        if (k < 0 && e == EPIPE && !sigismember(&before, SIGPIPE)) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return sent_or_failed(s, *r, k, e);
    }

    int closesocket(Socket s) override {
        auto it = recs_.find(s);
        if (it == recs_.end()) return fail(wsaenotsock);
        int fd = it->second.fd;
        // Out of the set before the descriptor goes: a copy of it held
        // elsewhere (a child process) would keep it there.
        if (it->second.watched != 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
        recs_.erase(it);
        ::close(fd);
        return 0;
    }

    int setsockopt(Socket s, int level, int name, int value) override {
        Rec* r = find(s);
        if (!r) return fail(wsaenotsock);
        if (level != sol_socket) return fail(wsaenoprotoopt);
        if (name == so_linger) {
            ::linger l{1, value};
            if (::setsockopt(r->fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return fail(from_errno(errno));
            return 0;
        }
        int pname = posix_option(name);
        if (pname < 0) return fail(wsaenoprotoopt);
        if (::setsockopt(r->fd, SOL_SOCKET, pname, &value, sizeof value) != 0) return fail(from_errno(errno));
        if (name == so_sndbuf) r->sndbuf = value;
        if (name == so_rcvbuf) r->rcvbuf = value;
        return 0;
    }

    int getsockopt(Socket s, int level, int name, int& value) override {
        Rec* r = find(s);
        if (!r) return fail(wsaenotsock);
        if (level != sol_socket) return fail(wsaenoprotoopt);
        int pname = posix_option(name);
        if (pname < 0) return fail(wsaenoprotoopt);
        const std::optional<int>& as_set = name == so_sndbuf ? r->sndbuf : name == so_rcvbuf ? r->rcvbuf : no_value;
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

    // A look-up ended (GUI thread): keep the answer and tell the window.
    void lookup_done(AsyncHandle h, HostEnt result, int error) {
        auto it = reqs_.find(h);
        if (it == reqs_.end()) return;  // cancelled meanwhile
        Req& q = it->second;
        q.done = true;
        q.result = std::move(result);
        q.error = error;
        plat::post_native(q.w, q.msg, h, make_lparam(0, error));
    }

private:
    struct Req {
        Win w = no_win;
        std::uint32_t msg = 0;
        bool done = false;
        HostEnt result;
        int error = 0;
    };

    Rec* find(Socket s) {
        auto it = recs_.find(s);
        return it == recs_.end() ? nullptr : &it->second;
    }
    int fail(int code) {
        last_ = code;
        return socket_error;
    }
    Socket fail_socket(int code) {
        last_ = code;
        return invalid_socket;
    }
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
        Rec* r = find(s);
        if (!r) return fail(wsaenotsock);
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        if (call(r->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return fail(from_errno(errno));
        a = from_posix(sa);
        return 0;
    }

    void post(Socket s, const Rec& r, long event, int error) {
        plat::post_native(r.win, r.msg, s, make_lparam(static_cast<int>(event), error));
    }

    void connect_done(Socket s, Rec& r, int error) {
        r.kind = error ? Kind::failed : Kind::connected;
        r.write_armed = error == 0;
        r.write_fresh = error == 0;
        r.connect_error = error;
        r.connect_due = true;
        post_connect(s, r);
        post_fresh_write(s, r);
        update(s, r);
    }
    void post_connect(Socket s, Rec& r) {
        if (!r.connect_due || r.win == no_win || !(r.mask & fd_connect)) return;
        r.connect_due = false;
        post(s, r, fd_connect, r.connect_error);
    }

    // A fresh connection has all its send buffer free: FD_WRITE goes out
    // with FD_CONNECT (or when an accepted socket is selected), as the
    // classic API records it, without a round through the epoll set first.
    void post_fresh_write(Socket s, Rec& r) {
        if (!r.write_fresh || r.kind != Kind::connected || r.win == no_win || !(r.mask & fd_write)) return;
        r.write_fresh = false;
        r.write_armed = false;
        post(s, r, fd_write, 0);
    }

    // A connection that waits already when FD_ACCEPT is selected is told at
    // once, without a round through the epoll set.
    void post_waiting_accept(Socket s, Rec& r) {
        if (r.kind != Kind::listening || r.win == no_win || !(r.mask & fd_accept)) return;
        pollfd p{r.fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return;
        r.accept_pending = true;
        post(s, r, fd_accept, 0);
    }

    // The peer closed behind bytes that waited: once the reads have taken
    // the last of them, FD_CLOSE is told in the same round, after all that
    // the bytes led to, instead of in a round of its own. A read outside a
    // round leaves it to the next one, which finds the close as before.
    void post_due_closes() {
        auto due = std::move(close_due_);
        close_due_.clear();
        for (Socket s : due) {
            Rec* r = find(s);
            int n = 0;
            if (!r || r->peer_closed || ::ioctl(r->fd, FIONREAD, &n) != 0 || n > 0) continue;
            r->peer_closed = true;
            update(s, *r);
            DeliverAfter at_once;
            if (r->mask & fd_close) post(s, *r, fd_close, 0);
        }
    }

    // What a send call gives for what the system did: the count, or the
    // error with the write notice armed for a full buffer.
    int sent_or_failed(Socket s, Rec& r, ssize_t k, int e) {
        if (k >= 0) return static_cast<int>(k);
        if (e == EAGAIN || e == EWOULDBLOCK) {
            r.write_armed = true;
            update(s, r);
        }
        // The system tells of a reset only once, to whichever call comes
        // first, and EPIPE afterwards.
        if (e == ECONNRESET || e == EPIPE) learn_reset(s, r);
        return fail(from_errno(e));
    }

    // A reset learnt by a send or a recv: FD_CLOSE with the reset's error,
    // unless a close was reported already. Once the system has told of it,
    // the read side would see only an orderly end of the stream.
    void learn_reset(Socket s, Rec& r) {
        if (r.reset) return;
        r.reset = true;
        if (r.peer_closed) return;
        r.peer_closed = true;
        update(s, r);
        if (r.mask & fd_close) post(s, r, fd_close, wsaeconnreset);
    }

    // What the epoll set should report: exactly where an event is due and
    // may be reported.
    struct Wants {
        bool read = false, write = false;
    };
    static Wants wants(const Rec& r) {
        bool selected = r.win != no_win;
        Wants w;
        switch (r.kind) {
            case Kind::listening:
                w.read = selected && (r.mask & fd_accept) && !r.accept_pending;
                break;
            case Kind::connecting:
                w.write = true;
                break;
            case Kind::connected:
                w.read = selected && !r.peer_closed && !r.read_pending && (r.mask & (fd_read | fd_close));
                w.write = selected && r.write_armed && (r.mask & fd_write);
                break;
            default:
                break;
        }
        return w;
    }

    // Adds the events that are wanted to the epoll set. One no longer wanted
    // stays there until the loop would sleep (switch_off_unwanted) or the set
    // changes for another: most are wanted again within the same turn (a read
    // re-arms at its recv).
    void update(Socket s, Rec& r) {
        std::uint32_t want = events_of(wants(r));
        if ((want & ~r.watched) == 0) {
            if (r.watched & ~want) idle_due_ = true;
            return;
        }
        // The set changes anyway: what is no longer wanted leaves with it.
        watch(s, r, want);
    }

    // With a read, the peer's close: readable without it means bytes wait.
    static std::uint32_t events_of(Wants w) {
        return (w.read ? EPOLLIN | EPOLLRDHUP : 0u) | (w.write ? EPOLLOUT : 0u);
    }

    void watch(Socket s, Rec& r, std::uint32_t events) {
        if (!epoll_notifier_ && !start_epoll()) return;
        epoll_event ev{};
        ev.events = events;
        ev.data.u32 = s;
        int op = events == 0 ? EPOLL_CTL_DEL : r.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
        if (::epoll_ctl(epoll_fd_, op, r.fd, &ev) == 0 || op == EPOLL_CTL_DEL) r.watched = events;
    }

    bool start_epoll() {
        epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (epoll_fd_ < 0) return false;
        epoll_notifier_ = std::make_unique<QSocketNotifier>(epoll_fd_, QSocketNotifier::Read);
        QObject::connect(epoll_notifier_.get(), &QSocketNotifier::activated, [this] { on_ready(); });
        return true;
    }

    // What the set reports, in its order; per socket the write side first (a
    // connect completing), each socket's posts delivered at once.
    void on_ready() {
        if (asleep_since_) {
            quick_ = Clock::now() - *asleep_since_ <= quick_answer;
            asleep_since_.reset();
        }
        epoll_event evs[64];
        int n = ::epoll_wait(epoll_fd_, evs, 64, 0);
        for (int i = 0; i < n; ++i) {
            const Socket s = evs[i].data.u32;
            const std::uint32_t ev = evs[i].events;
            Rec* r = find(s);
            if (!r) continue;  // closed by an earlier socket's handler
            if ((ev & (EPOLLOUT | EPOLLERR | EPOLLHUP)) && wants(*r).write) {
                DeliverAfter at_once;
                on_write(s);
            }
            r = find(s);
            if (r && r->kind == Kind::connected && (ev & EPOLLRDHUP) && !(ev & (EPOLLERR | EPOLLHUP)))
                r->fin_seen = true;
            if (r && (ev & (EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLRDHUP)) && wants(*r).read) {
                DeliverAfter at_once;
                on_read(s, (ev & EPOLLIN) && !(ev & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)));
            }
            post_due_closes();
        }
    }

    // A server on this machine or next door answers within a fraction of a
    // millisecond, and a processor that went to sleep takes a good part of
    // that to wake up again: a small file's transfer waits three times or
    // more. While the answers come that quickly, the loop about to sleep
    // waits for the next one awake, for a short time. A wait that runs out,
    // or an answer that was slower still, sends the loop straight to sleep
    // until an answer is quick again: a far server, or a program at rest,
    // costs no more than one such wait. An answer that just missed the wait
    // still counts as quick: a server that connects back for a transfer takes
    // a little longer with that one, and answers the next at once. Never with
    // a single processor to run on, where waiting awake would keep the server
    // itself from answering.
    void wait_awake_for_the_network() {
        if (epoll_fd_ < 0) return;
        const Clock::time_point since = Clock::now();
        if (quick_ && several_processors()) {
            pollfd p{epoll_fd_, POLLIN, 0};
            do {
                if (::poll(&p, 1, 0) == 1) {
                    ++awake_caught_;
                    return;
                }
            } while (Clock::now() - since < awake_budget);
            ++awake_missed_;
            quick_ = false;
        }
        // How quick the answer is counts from the start of the wait.
        asleep_since_ = since;
    }
    static bool several_processors() {
        cpu_set_t set;
        return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
    }

    void watch_due_listeners() {
        auto due = std::move(listeners_due_);
        listeners_due_.clear();
        for (Socket s : due)
            if (Rec* r = find(s)) update(s, *r);
    }

    void switch_off_unwanted() {
        if (!idle_due_) return;
        idle_due_ = false;
        for (auto& [s, r] : recs_) {
            std::uint32_t want = events_of(wants(r));
            if (r.watched & ~want) watch(s, r, r.watched & want);
        }
    }

    void on_read(Socket s, bool bytes_wait) {
        Rec* r = find(s);
        if (!r) return;
        if (r->kind == Kind::listening) {
            r->accept_pending = true;
            update(s, *r);
            if (r->mask & fd_accept) post(s, *r, fd_accept, 0);
            return;
        }
        if (r->kind != Kind::connected) {
            update(s, *r);
            return;
        }
        int n = 0;
        bool data = bytes_wait || (::ioctl(r->fd, FIONREAD, &n) == 0 && n > 0);
        int error = 0;
        if (!data) {
            // Readable with nothing to read: the peer closed or reset.
            char c;
            ssize_t k = ::recv(r->fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            if (k > 0) {
                data = true;
            } else if (k < 0) {
                int e = errno;
                if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) return;
                error = from_errno(e);
                r->reset = e == ECONNRESET;
            }
        }
        if (data) {
            r->read_pending = true;
            update(s, *r);
            if (r->mask & fd_read) post(s, *r, fd_read, 0);
            return;
        }
        r->peer_closed = true;
        update(s, *r);
        if (r->mask & fd_close) post(s, *r, fd_close, error);
    }

    void on_write(Socket s) {
        Rec* r = find(s);
        if (!r) return;
        if (r->kind == Kind::connecting) {
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(r->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            if (err == EINPROGRESS || err == EALREADY) return;
            connect_done(s, *r, err ? from_errno(err) : 0);
            return;
        }
        if (r->kind == Kind::connected) {
            r->write_armed = false;
            r->write_fresh = false;
            update(s, *r);
            if (r->mask & fd_write) post(s, *r, fd_write, 0);
            return;
        }
        update(s, *r);
    }

    std::unordered_map<Socket, Rec> recs_;
    std::unordered_map<AsyncHandle, Req> reqs_;
    Socket next_ = 0x100;
    AsyncHandle next_req_ = 1;
    int started_ = 0;
    int last_ = 0;
    std::vector<Socket> close_due_;  // read to the peer's close in this round
    std::vector<Socket> listeners_due_;  // accepted from: watched again before the loop sleeps
    bool idle_due_ = false;  // an event no longer wanted waits to leave the epoll set
    int epoll_fd_ = -1;
    std::unique_ptr<QSocketNotifier> epoll_notifier_;
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds awake_budget{600};   // the longest wait awake
    static constexpr std::chrono::microseconds quick_answer{1500};  // an answer as quick as that
    bool quick_ = true;                             // the last answer was quick
    std::optional<Clock::time_point> asleep_since_;  // the loop went to sleep waiting
    long awake_caught_ = 0, awake_missed_ = 0;  // answers caught awake, waits that ran out
    std::shared_ptr<Bridge> bridge_;
};

void Receiver::customEvent(QEvent* e) {
    if (e->type() != LookupDone::kind) return;
    auto* d = static_cast<LookupDone*>(e);
    real_->lookup_done(d->handle, std::move(d->result), d->error);
}

Real& real() {
    static Real* r = new Real;  // lives as long as the program
    return *r;
}

Api* installed = nullptr;

}  // namespace

std::uint32_t inet_addr(const std::string& text) { return ::inet_addr(text.c_str()); }

std::string inet_ntoa(std::uint32_t addr) {
    const auto* b = reinterpret_cast<const unsigned char*>(&addr);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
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

Api& api() { return installed ? *installed : real(); }
void install(Api* a) { installed = a; }

void awake_waits(long& caught, long& missed) { real().awake_waits(caught, missed); }

}  // namespace plat::ws
