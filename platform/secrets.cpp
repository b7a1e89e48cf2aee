// The secret service through QtKeychain; the verifier through libsodium.
#include "platform/secrets.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/error.h"
#include "platform/gui.h"
#include "platform/loop_internal.h"
#include "platform/signals_internal.h"

namespace plat {
namespace {

constexpr const char* k_verifier_prefix = "$argon2";

struct SecretFacts {
    std::string service = "Brisklane";
    int timeout_ms = 30000;  // long enough for the user to answer an unlock prompt
    int delay_ms = 0;        // tests: the service answers this much later
    bool writes_refused = false;  // a test's stand-in for a locked service
    std::function<void()> handed;  // tests: a request went to the service
};

SecretFacts& facts() {
    static SecretFacts f;
    return f;
}

// What a job reported, shared between the caller and the service's
// thread; the job may finish after the caller gave up.
struct Outcome {
    std::mutex m;
    bool done = false;
    bool abandoned = false;  // the caller gave up: a job not yet begun is not begun
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
    std::function<void()> tell;  // called on the service's thread when done
    Outcome() = default;
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;
};

// The service's jobs run on a thread of their own, with its own event loop
// that sees only their replies. A waiting caller waits without running the
// program's loop, so no timer, input, socket or posted event of the program
// can run in the middle of a request.
struct ServiceThread {
    QThread thread;
    QObject* home = nullptr;  // lives in the thread; jobs are started from it

    ServiceThread() {
        thread.setObjectName("secret service");
        thread.start();
        home = new QObject;
        home->moveToThread(&thread);
    }
};

ServiceThread& service_thread() {
    static ServiceThread* t = [] {
        auto* made = new ServiceThread;
        // The thread ends before the program does; a job still out is left.
        std::atexit([] {
            service_thread().thread.quit();
            service_thread().thread.wait(2000);
        });
        return made;
    }();
    return *t;
}

using MakeJob = std::function<QKeychain::Job*()>;

// Hands one job to the service's thread; out->tell runs there when it is
// done. Each request asks the service afresh. The job deletes itself once
// finished.
void hand_over(MakeJob make, const std::string& site, const std::shared_ptr<Outcome>& out) {
    app_init();
    ServiceThread& st = service_thread();
    QString key = QString::fromStdString(site);
    auto begin = [out, make, key] {
        {
            std::lock_guard<std::mutex> lock(out->m);
            if (out->abandoned) return;
        }
        QKeychain::Job* job = make();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);  // never a plain-text file in place of the service
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, job, [out](QKeychain::Job* j) {
            {
                std::lock_guard<std::mutex> lock(out->m);
                out->done = true;
                out->error = j->error();
                if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) out->data = r->binaryData();
            }
            out->tell();
        });
        job->start();
    };
    int delay = facts().delay_ms;
    QObject* home = st.home;
    QMetaObject::invokeMethod(
        home,
        [home, begin, delay] {
            if (delay > 0) QTimer::singleShot(delay, home, begin);
            else begin();
        },
        Qt::QueuedConnection);
    if (facts().handed) facts().handed();
}

// Runs one job and waits for it, at most the time-out, and never past a
// close signal: the close goes on at once, and the request ends as one the
// service did not answer.
std::shared_ptr<Outcome> run(MakeJob make, const std::string& site) {
    auto out = std::make_shared<Outcome>();
    auto wake = std::shared_ptr<int>(new int(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), [](int* fd) {
        if (*fd >= 0) ::close(*fd);
        delete fd;
    });
    if (*wake < 0) throw RunError(err_unknown, "the secret service cannot be waited for");
    out->tell = [wake] {
        std::uint64_t one = 1;
        (void)!::write(*wake, &one, sizeof one);
    };
    hand_over(std::move(make), site, out);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max(0, facts().timeout_ms));
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(out->m);
            if (out->done) break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p[2] = {{*wake, POLLIN, 0}, {close_signal_fd(), POLLIN, 0}};
        int n = left <= 0 ? 0 : ::poll(p, p[1].fd >= 0 ? 2 : 1, int(std::min<long long>(left, 3600000)));
        if (n < 0 && errno == EINTR) continue;
        if (left <= 0 || n < 0 || (p[1].revents & POLLIN)) {
            std::lock_guard<std::mutex> lock(out->m);
            if (!out->done) out->abandoned = true;
            break;
        }
    }
    return out;
}

// Runs one job without waiting: done gets its outcome from the program's
// loop, at the answer or at the time-out, whichever comes first.
void run_then(MakeJob make, const std::string& site, std::function<void(Outcome&)> done) {
    auto out = std::make_shared<Outcome>();
    auto reported = std::make_shared<bool>(false);  // the program's thread only
    auto report = [out, reported, done] {
        if (*reported) return;
        *reported = true;
        {
            std::lock_guard<std::mutex> lock(out->m);
            if (!out->done) out->abandoned = true;
        }
        post_call([out, done] { done(*out); });
    };
    out->tell = [report] { QMetaObject::invokeMethod(qApp, report, Qt::QueuedConnection); };
    hand_over(std::move(make), site, out);
    QTimer::singleShot(std::max(0, facts().timeout_ms), qApp, report);
}

SecretStatus status_of(Outcome& o) {
    std::lock_guard<std::mutex> lock(o.m);
    if (!o.done) return SecretStatus::timed_out;
    switch (o.error) {
        case QKeychain::NoError: return SecretStatus::ok;
        case QKeychain::EntryNotFound: return SecretStatus::not_found;
        default: return SecretStatus::unavailable;
    }
}

void sodium_ready() {
    if (sodium_init() < 0) throw RunError(err_unknown, "the password verifier cannot start");
}

}  // namespace

namespace {

MakeJob read_job() {
    QString service = QString::fromStdString(facts().service);
    return [service] { return new QKeychain::ReadPasswordJob(service); };
}

MakeJob write_job(const std::string& password) {
    QString service = QString::fromStdString(facts().service);
    QByteArray bytes(password.data(), qsizetype(password.size()));
    return [service, bytes] {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setBinaryData(bytes);
        return job;
    };
}

MakeJob delete_job() {
    QString service = QString::fromStdString(facts().service);
    return [service] { return new QKeychain::DeletePasswordJob(service); };
}

SecretRead read_of(Outcome& o) {
    SecretRead r;
    r.status = status_of(o);
    std::lock_guard<std::mutex> lock(o.m);
    if (r.status == SecretStatus::ok) r.password.assign(o.data.constData(), std::size_t(o.data.size()));
    return r;
}

SecretStatus deleted_of(Outcome& o) {
    SecretStatus s = status_of(o);
    return s == SecretStatus::not_found ? SecretStatus::ok : s;
}

}  // namespace

SecretRead secret_read(const std::string& site) { return read_of(*run(read_job(), site)); }

SecretStatus secret_write(const std::string& site, const std::string& password) {
    if (facts().writes_refused) return SecretStatus::unavailable;
    return status_of(*run(write_job(password), site));
}

SecretStatus secret_delete(const std::string& site) { return deleted_of(*run(delete_job(), site)); }

void secret_read_then(const std::string& site, std::function<void(const SecretRead&)> done) {
    run_then(read_job(), site, [done](Outcome& o) { done(read_of(o)); });
}

void secret_write_then(const std::string& site, const std::string& password, std::function<void(SecretStatus)> done) {
    if (facts().writes_refused) return post_call([done] { done(SecretStatus::unavailable); });
    run_then(write_job(password), site, [done](Outcome& o) { done(status_of(o)); });
}

void secret_delete_then(const std::string& site, std::function<void(SecretStatus)> done) {
    run_then(delete_job(), site, [done](Outcome& o) { done(deleted_of(o)); });
}

SecretStatus secret_move(const std::string& from, const std::string& to) {
    if (from == to) return SecretStatus::ok;
    SecretRead r = secret_read(from);
    if (r.status == SecretStatus::not_found) return secret_delete(to);
    if (r.status != SecretStatus::ok) return r.status;
    SecretStatus w = secret_write(to, r.password);
    if (w != SecretStatus::ok) return w;
    return secret_delete(from);
}

void secret_set_timeout_ms(int ms) { facts().timeout_ms = ms; }

void secret_reset() {
    facts().delay_ms = 0;
    facts().handed = nullptr;
}

void set_secret_delay_ms(int ms) { facts().delay_ms = ms; }

void set_secret_service_name(const std::string& name) { facts().service = name; }

void set_secret_writes_refused(bool on) { facts().writes_refused = on; }

void set_secret_handed_hook(std::function<void()> hook) { facts().handed = std::move(hook); }

// argon2id with 7 MiB and five passes: of the usual floors for stored
// password hashes (19 MiB and two passes, 12 and three, 9 and four, 7 and
// five; each costs a guesser about the same), the one whose memory stays in
// the processor's caches: about half the time of the 19 MiB check here, and
// 12 MiB less memory at each connect that asks for the password. Verifiers
// made with other settings still verify.
constexpr unsigned long long k_verifier_passes = 5;
constexpr std::size_t k_verifier_memory = 7u * 1024u * 1024u;

std::string password_verifier(const std::string& password) {
    sodium_ready();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), k_verifier_passes, k_verifier_memory) != 0)
        throw RunError(err_unknown, "out of memory making a password verifier");
    return out;
}

namespace {

// Passwords already found right in this run of the program, as a keyed hash
// under a key that lives only in memory: typing the right password again
// (each Update of a site whose password is not remembered) costs no second
// slow check. A wrong password is always checked the slow way.
using Digest = std::array<unsigned char, crypto_generichash_BYTES>;
struct Verified {
    std::array<unsigned char, crypto_generichash_KEYBYTES> key{};
    std::map<std::string, Digest> by_verifier;
};
Verified& verified() {
    static Verified* v = [] {
        auto* made = new Verified;
        randombytes_buf(made->key.data(), made->key.size());
        return made;
    }();
    return *v;
}
Digest digest_of(const std::string& typed) {
    Digest d{};
    crypto_generichash(d.data(), d.size(), reinterpret_cast<const unsigned char*>(typed.data()), typed.size(),
                       verified().key.data(), verified().key.size());
    return d;
}

}  // namespace

bool password_verify(const std::string& verifier, const std::string& typed) {
    if (!is_password_verifier(verifier)) return false;
    sodium_ready();
    Digest d = digest_of(typed);
    auto& known = verified().by_verifier;
    auto it = known.find(verifier);
    if (it != known.end() && sodium_memcmp(it->second.data(), d.data(), d.size()) == 0) return true;
    if (crypto_pwhash_str_verify(verifier.c_str(), typed.data(), typed.size()) != 0) return false;
    known[verifier] = d;
    return true;
}

bool is_password_verifier(const std::string& text) { return text.rfind(k_verifier_prefix, 0) == 0; }

}  // namespace plat
