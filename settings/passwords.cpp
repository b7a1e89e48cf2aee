// Site passwords: the secret service for remembered ones, verifiers for the rest.
#include "settings/passwords.h"

#include <memory>
#include <random>
#include <vector>

#include "core/base64.h"
#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/work.h"
#include "platform/secrets.h"

namespace settings {

namespace {

const char* const options_chain = "_options_";

struct PasswordFacts {
    bool warned = false;
    int migration = 0;  // the serial of the start-up's moves under way; 0 when none
};

PasswordFacts& facts() { return core::module_facts<PasswordFacts>(); }

// A time-out is said each time, naming the site; that passwords cannot be
// remembered at all, once per run.
void note(plat::SecretStatus s, const std::string& site) {
    if (s == plat::SecretStatus::timed_out) {
        core::log_at(core::LogLevel::error, site + ": the secret service did not answer in time");
        return;
    }
    if (s != plat::SecretStatus::unavailable || facts().warned) return;
    facts().warned = true;
    core::log_at(core::LogLevel::error,
                 "No secret service answers: passwords are not remembered and are asked for at each connect");
}

std::string config(const std::string& site) { return site + "_config"; }

// 128 random bits as hex: two copies of the program never share an id.
std::string new_id() {
    std::random_device rd;
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i)
        for (unsigned v = rd(), k = 0; k < 8; ++k, v >>= 4) id += hex[v & 15];
    return id;
}

// The data file's own id, made and stored the first time it is asked for.
// Every secret of its sites is kept under it, so two data files that each
// hold a site of one name never read or overwrite each other's password.
std::string data_file_id() {
    if (auto id = core::cfg_get(options_chain, core::key::datafile_id); id && !id->empty()) return *id;
    std::string id = new_id();
    auto& d = core::data();
    d.append(options_chain, core::cfg(core::key::datafile_id, id));
    d.append(options_chain, core::cfgi(core::key::datafile_old_keys, 1));
    d.flush();
    return id;
}

// The start-up's moves run one request at a time without holding the
// program: each step goes on from its answer, with what the data file holds
// then. A new main window (a new data file) leaves the old one's steps.
struct Migration {
    int serial = 0;
    std::vector<std::string> sites;
    std::size_t next = 0;
    bool all = true;  // every old entry looked at was moved
};
using MigrationPtr = std::shared_ptr<Migration>;

bool current(const Migration& m) { return facts().migration == m.serial && core::global_facts().data; }

void base64_step(const MigrationPtr& m);
void old_entry_step(const MigrationPtr& m);

// Once per data file: the old entries of its remembered sites are done.
void old_entries_done(const MigrationPtr& m) {
    if (m->all)
        if (auto pending = core::cfgi_record(options_chain, core::key::datafile_old_keys)) {
            core::data().remove(pending->ref);
            core::data().flush();
        }
    m->next = 0;
    base64_step(m);
}

// An entry an older version kept under the bare name goes to the site's
// key; a password saved under the new key since then stays. A service that
// does not answer leaves the rest for the next start.
void old_entry_moved(const MigrationPtr& m, plat::SecretStatus s) {
    if (!current(*m)) return;
    if (s != plat::SecretStatus::ok) m->all = false;
    ++m->next;
    old_entry_step(m);
}

void old_entry_step(const MigrationPtr& m) {
    while (m->next < m->sites.size() &&
           core::cfgi_get(config(m->sites[m->next]), core::key::ftp_password_remember).value_or(1) == 0)
        ++m->next;
    if (m->next == m->sites.size()) return old_entries_done(m);
    const std::string site = m->sites[m->next];
    plat::secret_read_then(site, [m, site](const plat::SecretRead& old) {
        if (!current(*m)) return;
        note(old.status, site);
        if (old.status == plat::SecretStatus::not_found) return old_entry_moved(m, plat::SecretStatus::ok);
        if (old.status != plat::SecretStatus::ok) {
            m->all = false;
            return old_entries_done(m);
        }
        const std::string key = site_secret_key(site);
        auto drop_old = [m, site](plat::SecretStatus now) {
            if (!current(*m)) return;
            if (now != plat::SecretStatus::ok) return old_entry_moved(m, now);
            plat::secret_delete_then(site, [m](plat::SecretStatus s) { old_entry_moved(m, s); });
        };
        plat::secret_read_then(key, [m, key, password = old.password, drop_old](const plat::SecretRead& now) {
            if (!current(*m)) return;
            if (now.status != plat::SecretStatus::not_found) return drop_old(now.status);
            plat::secret_write_then(key, password, drop_old);
        });
    });
}

}  // namespace

std::string site_secret_key(const std::string& site) { return data_file_id() + "/" + site; }

namespace {

// A password is stored by a write of it; one that is empty or not to be
// remembered by a delete of the service's copy.
bool stored_by_write(const std::string& password, int remember) { return !password.empty() && remember != 0; }

// What "idc_ftp_password" holds once the store's request gave s.
std::string stored_field(const std::string& site, const std::string& password, int remember, plat::SecretStatus s) {
    note(s, site);
    if (!stored_by_write(password, remember)) return password.empty() ? std::string() : plat::password_verifier(password);
    if (s == plat::SecretStatus::ok) return std::string();
    core::log_at(core::LogLevel::error,
                 site + ": the password could not be stored in the secret service; it is asked for at connect");
    // The typed password can still be checked at connect.
    return plat::password_verifier(password);
}

// The password a record written before passwords left the data file holds
// in its "idc_ftp_password" item r: its Base64 text; text the encoder
// cannot have made is taken as the password itself.
std::optional<std::string> old_password(const plat::Store::Record& r) {
    if (!core::is_cfg(r.term, core::key::ftp_password)) return std::nullopt;
    const std::string& old = r.term.args[1].s;
    if (old.empty() || plat::is_password_verifier(old)) return std::nullopt;
    return core::base64_decode(old).value_or(old);
}

}  // namespace

std::string site_password_store(const std::string& site, const std::string& password, int remember) {
    const std::string key = site_secret_key(site);
    auto s = stored_by_write(password, remember) ? plat::secret_write(key, password) : plat::secret_delete(key);
    return stored_field(site, password, remember, s);
}

namespace {

// The secret service's copy of site's password. Beside a verifier it counts
// only when it is the password the verifier was made of: a save that the
// service refused left an older copy there, which goes, so that it is never
// sent to the server nor written back by the next OK.
plat::SecretRead remembered_copy(const std::string& site) {
    auto r = plat::secret_read(site_secret_key(site));
    note(r.status, site);
    if (r.status != plat::SecretStatus::ok) return r;
    std::string field = core::cfg_get(config(site), core::key::ftp_password).value_or("");
    if (!plat::is_password_verifier(field) || plat::password_verify(field, r.password)) return r;
    note(plat::secret_delete(site_secret_key(site)), site);
    core::log_at(core::LogLevel::info, site + ": the remembered password is older than the saved one and was removed");
    return plat::SecretRead{plat::SecretStatus::not_found, {}};
}

}  // namespace

std::optional<std::string> site_password_kept(const std::string& site, int remember) {
    const std::string chain = config(site);
    std::string field = core::cfg_get(chain, core::key::ftp_password).value_or("");
    if (remember != 0 || plat::is_password_verifier(field)) return field;
    // The empty password of a site that never remembered stays the empty one.
    if (core::cfgi_get(chain, core::key::ftp_password_remember).value_or(1) == 0) return field;
    auto r = remembered_copy(site);
    if (r.status != plat::SecretStatus::ok) return std::nullopt;
    return plat::password_verifier(r.password);
}

std::string site_password_remembered(const std::string& site) {
    auto r = remembered_copy(site);
    return r.status == plat::SecretStatus::ok ? r.password : std::string();
}

void site_password_rename(const std::string& from, const std::string& to) {
    note(plat::secret_move(site_secret_key(from), site_secret_key(to)), to);
}

void site_password_forget(const std::string& site) { note(plat::secret_delete(site_secret_key(site)), site); }

bool site_password_may_be_remembered(const std::string& site) {
    const std::string chain = config(site);
    return core::cfg_get(chain, core::key::ftp_password) == "" &&
           core::cfgi_get(chain, core::key::ftp_password_remember).value_or(1) != 0;
}

bool site_password_migrate(const std::string& site) {
    const std::string chain = config(site);
    auto& d = core::data();
    bool changed = false;
    for (const auto& r : d.walk(chain)) {
        auto password = old_password(r);
        if (!password) continue;
        int remember = int(core::cfgi_get(chain, core::key::ftp_password_remember).value_or(1));
        d.replace(r.ref, core::cfg(core::key::ftp_password, site_password_store(site, *password, remember)));
        // Committed at once: the old form must not come back after a crash
        // once the secret service holds the password.
        d.flush();
        changed = true;
    }
    return changed;
}

namespace {

// The next site whose record still holds an old password: its password goes
// to the service (or its copy there is dropped), and the record gets what
// the answer gives, unless the record changed meanwhile (a connect or the
// site dialog moved it first).
void base64_step(const MigrationPtr& m) {
    auto& d = core::data();
    for (; m->next < m->sites.size(); ++m->next) {
        const std::string site = m->sites[m->next];
        const std::string chain = config(site);
        for (const auto& r : d.walk(chain)) {
            auto password = old_password(r);
            if (!password) continue;
            int remember = int(core::cfgi_get(chain, core::key::ftp_password_remember).value_or(1));
            auto answered = [m, site, chain, old = r.term.args[1].s, password = *password,
                             remember](plat::SecretStatus s) {
                if (!current(*m)) return;
                auto& store = core::data();
                for (const auto& now : store.walk(chain)) {
                    if (!core::is_cfg(now.term, core::key::ftp_password) || now.term.args[1].s != old) continue;
                    store.replace(now.ref,
                                  core::cfg(core::key::ftp_password, stored_field(site, password, remember, s)));
                    store.flush();  // at once, as site_password_migrate does
                    break;
                }
                base64_step(m);
            };
            const std::string key = site_secret_key(site);
            if (stored_by_write(*password, remember)) plat::secret_write_then(key, *password, answered);
            else plat::secret_delete_then(key, answered);
            return;
        }
    }
    facts().migration = 0;
}

}  // namespace

void passwords_migrate_start() {
    static int serials = 0;
    auto m = std::make_shared<Migration>();
    m->serial = facts().migration = ++serials;
    m->sites = core::site_names();
    data_file_id();
    if (core::cfgi_record(options_chain, core::key::datafile_old_keys))
        old_entry_step(m);
    else base64_step(m);
}

bool passwords_migrating() { return facts().migration != 0; }

namespace {

// While the start-up's moves of old entries are not done (under way, or
// left for the next start), a connect takes the site's entry under the
// bare name itself, by their rule: the caller found no copy under the data
// file's key. Beside a verifier it counts only when it is that password, as
// a remembered copy does.
plat::SecretRead old_entry_take(const std::string& site) {
    const plat::SecretRead none{plat::SecretStatus::not_found, {}};
    if (!core::cfgi_record(options_chain, core::key::datafile_old_keys)) return none;
    auto old = plat::secret_read(site);
    note(old.status, site);
    if (old.status != plat::SecretStatus::ok) return old;
    const std::string field = core::cfg_get(config(site), core::key::ftp_password).value_or("");
    if (plat::is_password_verifier(field) && !plat::password_verify(field, old.password)) return none;
    auto moved = plat::secret_write(site_secret_key(site), old.password);
    note(moved, site);
    if (moved == plat::SecretStatus::ok) note(plat::secret_delete(site), site);
    return old;
}

}  // namespace

ConnectPassword site_password_for_connect(const std::string& site) {
    site_password_migrate(site);
    const std::string chain = config(site);
    bool remember = core::cfgi_get(chain, core::key::ftp_password_remember).value_or(1) != 0;
    std::string field = core::cfg_get(chain, core::key::ftp_password).value_or("");
    ConnectPassword out;
    auto status = plat::SecretStatus::not_found;
    if (remember) {
        auto r = remembered_copy(site);
        if (r.status == plat::SecretStatus::not_found) r = old_entry_take(site);
        if (r.status == plat::SecretStatus::ok) {
            out.password = r.password;
            return out;
        }
        status = r.status;
    }
    // Nobody is there to type it for a scheduled task.
    if (core::unattended_run()) {
        const bool no_answer = status != plat::SecretStatus::not_found;
        core::log_at(core::LogLevel::error, site + ": scheduler task ended: " +
                                                (no_answer ? "the secret service did not answer"
                                                           : "it needs a remembered password"));
        out.result = ConnectPassword::cancelled;
        return out;
    }
    out.asked = true;
    auto typed = core::ask_string(core::global_facts().main, "Enter password", "", core::edit_masked);
    if (!typed) {
        out.result = ConnectPassword::cancelled;
        return out;
    }
    bool right = plat::is_password_verifier(field) ? plat::password_verify(field, *typed)
                 : remember                       ? true  // nothing to check against: the server checks it
                                                  : typed->empty();  // the stored password is empty
    if (!right) {
        out.result = ConnectPassword::wrong;
        return out;
    }
    out.password = std::move(*typed);
    return out;
}

}  // namespace settings
