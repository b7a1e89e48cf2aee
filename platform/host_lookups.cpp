// Each look-up runs getaddrinfo on a worker thread and hands its answer back
// to the GUI thread as a posted event; the rest runs on the GUI thread.
#include "platform/host_lookups_internal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/loop.h"
#include "platform/socket_errors_internal.h"

namespace plat::ws {

// What a look-up thread may touch: a receiver on the GUI thread, or none
// once the program is ending.
struct HostLookups::Bridge {
    // Guards `receiver`, which worker threads read and the end of the program clears.
    std::mutex m;
    QObject* receiver = nullptr;
};

namespace {

struct LookupDone : QEvent {
    static constexpr QEvent::Type kind = static_cast<QEvent::Type>(QEvent::User + 140);
    LookupDone(AsyncHandle h, HostEnt r, int e) : QEvent(kind), handle(h), result(std::move(r)), error(e) {}
    AsyncHandle handle;
    HostEnt result;
    int error;
};

// Lives on the thread that made the HostLookups. Qt delivers posted events on the receiver's
// thread, so done() and the request table are used there and need no lock.
class Receiver : public QObject {
public:
    explicit Receiver(HostLookups* l) : lookups_(l) {}
    void customEvent(QEvent* e) override {
        if (e->type() != LookupDone::kind) return;
        auto* d = static_cast<LookupDone*>(e);
        lookups_->done(d->handle, std::move(d->result), d->error);
    }

private:
    HostLookups* lookups_;
};

// Runs on the worker thread and touches only the bridge, which its shared_ptr keeps alive; the
// request table is left to the receiver's thread.
void resolve(const std::shared_ptr<HostLookups::Bridge>& bridge, AsyncHandle h, const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo may return the same address once for each type, and the
    // list would hold duplicates.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
    // Kept at once, before another call can overwrite errno; some getaddrinfo failures give their
    // real cause only there.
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
    // The lock is held across the post, so the receiver cannot be cleared between the test and the
    // use. Qt owns the event once it is posted.
    std::lock_guard lock(bridge->m);
    if (bridge->receiver) QCoreApplication::postEvent(bridge->receiver, new LookupDone(h, std::move(he), err));
}

}  // namespace

HostLookups::HostLookups() : bridge_(std::make_shared<Bridge>()) {
    bridge_->receiver = new Receiver(this);
    // Look-ups still running when the program ends post nothing.
    static struct Closer {
        std::shared_ptr<Bridge> b;
        ~Closer() {
            std::lock_guard lock(b->m);
            b->receiver = nullptr;
        }
    } closer{bridge_};
}

AsyncHandle HostLookups::start(Win w, std::uint32_t msg, const std::string& name, int& error) {
    // Handles count up from 1, which leaves 0 free to mean that nothing was started.
    AsyncHandle h = next_++;
    reqs_[h] = Req{w, msg, false, {}, 0};
    try {
        // The thread gets its own copies of the name and the bridge pointer, as it outlives this
        // call. It is detached because getaddrinfo can block for long and cannot be interrupted.
        std::thread([b = bridge_, h, name] { resolve(b, h, name); }).detach();
    } catch (const std::system_error&) {
        reqs_.erase(h);
        error = wsaenobufs;
        return 0;
    }
    return h;
}

std::optional<HostEnt> HostLookups::take(AsyncHandle h, int& error) {
    auto it = reqs_.find(h);
    // An unknown handle and a look-up still running give the same error, but the running one keeps
    // its request and can be taken later.
    if (it == reqs_.end() || !it->second.done) {
        error = wsaeinval;
        return std::nullopt;
    }
    Req q = std::move(it->second);
    // The request goes before its error is looked at, so a failed look-up is also reported once; a
    // second take gives wsaeinval.
    reqs_.erase(it);
    if (q.error) {
        error = q.error;
        return std::nullopt;
    }
    return std::move(q.result);
}

// The thread itself runs on; done() later finds no request for the handle and drops the answer.
bool HostLookups::cancel(AsyncHandle h) { return reqs_.erase(h) != 0; }

std::optional<std::string> HostLookups::name_of(std::uint32_t addr) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    char host[NI_MAXHOST];
    int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                           NI_NAMEREQD);
    if (rc != 0) return std::nullopt;
    return std::string(host);
}

void HostLookups::done(AsyncHandle h, HostEnt result, int error) {
    auto it = reqs_.find(h);
    if (it == reqs_.end()) return;  // cancelled meanwhile
    Req& q = it->second;
    // The answer is stored before the message is posted, so the window can call take() as soon as
    // it receives it.
    q.done = true;
    q.result = std::move(result);
    q.error = error;
    plat::post_native(q.w, q.msg, h, make_lparam(0, error));
}

}  // namespace plat::ws
