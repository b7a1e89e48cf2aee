// The secret service through QtKeychain; the verifier through libsodium.
#include "platform/secrets.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <array>
#include <map>
#include <memory>

#include "platform/error.h"
#include "platform/gui.h"

namespace plat {
namespace {

constexpr const char* k_verifier_prefix = "$argon2";

struct SecretFacts {
    std::string service = "Brisklane";
    int timeout_ms = 30000;  // long enough for the user to answer an unlock prompt
    bool timed_out = false;
};

SecretFacts& facts() {
    static SecretFacts f;
    return f;
}

// What a job reported. Shared with the job's finished handler, which may run
// after the wait gave up.
struct Outcome {
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
    QEventLoop* loop = nullptr;
};

// Runs one job until it finishes or the time-out passes. The job deletes
// itself once finished, also when nobody waits for it any more.
std::shared_ptr<Outcome> run(QKeychain::Job* job, const std::string& site) {
    auto out = std::make_shared<Outcome>();
    if (facts().timed_out) {
        delete job;
        out->done = true;
        out->error = QKeychain::NoBackendAvailable;
        return out;
    }
    app_init();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never a plain-text file in place of the service
    job->setKey(QString::fromStdString(site));
    QObject::connect(job, &QKeychain::Job::finished, job, [out](QKeychain::Job* j) {
        out->done = true;
        out->error = j->error();
        if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) out->data = r->binaryData();
        if (out->loop) out->loop->quit();
    });
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    out->loop = &loop;
    job->start();
    if (!out->done) {
        limit.start(facts().timeout_ms);
        loop.exec();
    }
    out->loop = nullptr;
    if (!out->done) facts().timed_out = true;
    return out;
}

SecretStatus status_of(const Outcome& o) {
    if (!o.done) return SecretStatus::unavailable;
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

SecretRead secret_read(const std::string& site) {
    auto o = run(new QKeychain::ReadPasswordJob(QString::fromStdString(facts().service)), site);
    SecretRead r;
    r.status = status_of(*o);
    if (r.status == SecretStatus::ok) r.password.assign(o->data.constData(), std::size_t(o->data.size()));
    return r;
}

SecretStatus secret_write(const std::string& site, const std::string& password) {
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(facts().service));
    job->setBinaryData(QByteArray(password.data(), qsizetype(password.size())));
    return status_of(*run(job, site));
}

SecretStatus secret_delete(const std::string& site) {
    SecretStatus s = status_of(*run(new QKeychain::DeletePasswordJob(QString::fromStdString(facts().service)), site));
    return s == SecretStatus::not_found ? SecretStatus::ok : s;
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

void secret_reset() { facts().timed_out = false; }

void set_secret_service_name(const std::string& name) { facts().service = name; }

std::string password_verifier(const std::string& password) {
    sodium_ready();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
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
