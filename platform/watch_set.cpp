// The posting rules of asynchronous select over one epoll set.
#include "platform/watch_set_internal.h"

#include <QObject>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/loop.h"
#include "platform/loop_internal.h"
#include "platform/socket_errors_internal.h"

namespace plat::ws {

WatchSet::WatchSet(std::function<void()> answered) : answered_(std::move(answered)) {}

WatchSet::~WatchSet() = default;

Rec* WatchSet::find(Socket s) {
    auto it = recs_.find(s);
    return it == recs_.end() ? nullptr : &it->second;
}

Rec& WatchSet::add(Socket s, Rec r) { return recs_[s] = std::move(r); }

void WatchSet::remove(Socket s) {
    auto it = recs_.find(s);
    if (it == recs_.end()) return;
    int fd = it->second.fd;
    // Out of the set before the descriptor goes: a copy of it held
    // elsewhere (a child process) would keep it there.
    if (it->second.watched != 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    recs_.erase(it);
    ::close(fd);
}

void WatchSet::post(Socket s, const Rec& r, long event, int error) {
    plat::post_native(r.win, r.msg, s, make_lparam(static_cast<int>(event), error));
}

void WatchSet::connect_done(Socket s, Rec& r, int error) {
    r.kind = error ? Kind::failed : Kind::connected;
    r.write_armed = error == 0;
    r.write_fresh = error == 0;
    r.connect_error = error;
    r.connect_due = true;
    post_connect(s, r);
    post_fresh_write(s, r);
    update(s, r);
}

void WatchSet::selected(Socket s, Rec& r) {
    r.read_pending = false;
    r.accept_pending = false;
    post_connect(s, r);
    post_fresh_write(s, r);
    post_waiting_accept(s, r);
    update(s, r);
}

void WatchSet::post_connect(Socket s, Rec& r) {
    if (!r.connect_due || r.win == no_win || !(r.mask & fd_connect)) return;
    r.connect_due = false;
    post(s, r, fd_connect, r.connect_error);
}

// A fresh connection has all its send buffer free: FD_WRITE goes out
// with FD_CONNECT (or when an accepted socket is selected), as the
// classic API records it, without a round through the epoll set first.
void WatchSet::post_fresh_write(Socket s, Rec& r) {
    if (!r.write_fresh || r.kind != Kind::connected || r.win == no_win || !(r.mask & fd_write)) return;
    r.write_fresh = false;
    r.write_armed = false;
    post(s, r, fd_write, 0);
}

// A connection that waits already when FD_ACCEPT is selected is told at
// once, without a round through the epoll set.
void WatchSet::post_waiting_accept(Socket s, Rec& r) {
    if (r.kind != Kind::listening || r.win == no_win || !(r.mask & fd_accept)) return;
    pollfd p{r.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return;
    r.accept_pending = true;
    post(s, r, fd_accept, 0);
}

void WatchSet::read_taken(Socket s, const Rec& r) {
    if (r.fin_seen && !r.peer_closed) close_due_.push_back(s);
}

// The peer closed behind bytes that waited: once the reads have taken
// the last of them, FD_CLOSE is told in the same round, after all that
// the bytes led to, instead of in a round of its own. A read outside a
// round leaves it to the next one, which finds the close as before.
void WatchSet::post_due_closes() {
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

// FD_CLOSE with the reset's error, unless a close was reported already.
// Once the system has told of it, the read side would see only an orderly
// end of the stream.
void WatchSet::learn_reset(Socket s, Rec& r) {
    if (r.reset) return;
    r.reset = true;
    if (r.peer_closed) return;
    r.peer_closed = true;
    update(s, r);
    if (r.mask & fd_close) post(s, r, fd_close, wsaeconnreset);
}

void WatchSet::accepted_from(Socket listener) {
    // A listener closed after its one connection never enters the set.
    listeners_due_.push_back(listener);
}

// What the epoll set should report: exactly where an event is due and
// may be reported.
WatchSet::Wants WatchSet::wants(const Rec& r) {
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
void WatchSet::update(Socket s, Rec& r) {
    std::uint32_t want = events_of(wants(r));
    if ((want & ~r.watched) == 0) {
        if (r.watched & ~want) idle_due_ = true;
        return;
    }
    // The set changes anyway: what is no longer wanted leaves with it.
    watch(s, r, want);
}

// With a read, the peer's close: readable without it means bytes wait.
std::uint32_t WatchSet::events_of(Wants w) {
    return (w.read ? EPOLLIN | EPOLLRDHUP : 0u) | (w.write ? EPOLLOUT : 0u);
}

void WatchSet::watch(Socket s, Rec& r, std::uint32_t events) {
    if (!epoll_notifier_ && !start_epoll()) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.u32 = s;
    int op = events == 0 ? EPOLL_CTL_DEL : r.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (::epoll_ctl(epoll_fd_, op, r.fd, &ev) == 0 || op == EPOLL_CTL_DEL) r.watched = events;
}

bool WatchSet::start_epoll() {
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) return false;
    epoll_notifier_ = std::make_unique<QSocketNotifier>(epoll_fd_, QSocketNotifier::Read);
    QObject::connect(epoll_notifier_.get(), &QSocketNotifier::activated, [this] { on_ready(); });
    return true;
}

// What the set reports, in its order; per socket the write side first (a
// connect completing), each socket's posts delivered at once.
void WatchSet::on_ready() {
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

void WatchSet::before_sleep() {
    watch_due_listeners();
    switch_off_unwanted();
}

void WatchSet::watch_due_listeners() {
    auto due = std::move(listeners_due_);
    listeners_due_.clear();
    for (Socket s : due)
        if (Rec* r = find(s)) update(s, *r);
}

void WatchSet::switch_off_unwanted() {
    if (!idle_due_) return;
    idle_due_ = false;
    for (auto& [s, r] : recs_) {
        std::uint32_t want = events_of(wants(r));
        if (r.watched & ~want) watch(s, r, r.watched & want);
    }
}

void WatchSet::on_read(Socket s, bool bytes_wait) {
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
        if (answered_) answered_();
        r->read_pending = true;
        update(s, *r);
        if (r->mask & fd_read) post(s, *r, fd_read, 0);
        return;
    }
    r->peer_closed = true;
    update(s, *r);
    if (r->mask & fd_close) post(s, *r, fd_close, error);
}

void WatchSet::on_write(Socket s) {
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

}  // namespace plat::ws
