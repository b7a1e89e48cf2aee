// Site passwords: the secret service for remembered ones, verifiers for the rest.
#include "settings/passwords.h"

#include <random>

#include "core/base64.h"
#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/work.h"
#include "platform/secrets.h"

namespace settings {

namespace {

const char* const password_key = "idc_ftp_password";
const char* const remember_key = "idc_ftp_password_remember";
const char* const options_chain = "_options_";
const char* const id_key = "idc_datafile_id";
// 1 while entries that older versions kept under the bare site name still
// wait to be moved to this data file's keys.
const char* const old_keys_key = "idc_datafile_old_keys";

struct PasswordFacts {
    bool warned = false;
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
    if (auto id = core::cfg_get(options_chain, id_key); id && !id->empty()) return *id;
    std::string id = new_id();
    auto& d = core::data();
    d.append(options_chain, core::cfg(id_key, id));
    d.append(options_chain, core::cfgi(old_keys_key, 1));
    d.flush();
    return id;
}

// An entry an older version kept under the bare name goes to the site's
// key; a password saved under the new key since then stays. False when the
// service did not answer.
bool move_old_entry(const std::string& site) {
    auto old = plat::secret_read(site);
    note(old.status, site);
    if (old.status == plat::SecretStatus::not_found) return true;
    if (old.status != plat::SecretStatus::ok) return false;
    const std::string key = site_secret_key(site);
    auto now = plat::secret_read(key).status;
    if (now == plat::SecretStatus::not_found) now = plat::secret_write(key, old.password);
    return now == plat::SecretStatus::ok && plat::secret_delete(site) == plat::SecretStatus::ok;
}

// Once per data file: the old entries of its remembered sites move to its
// own keys. Tried again at the next start while the service did not answer.
void move_old_entries() {
    data_file_id();
    auto pending = core::cfgi_record(options_chain, old_keys_key);
    if (!pending) return;
    bool all = true;
    for (const auto& site : core::site_names())
        if (core::cfgi_get(config(site), remember_key).value_or(1) != 0) all = move_old_entry(site) && all;
    if (!all) return;
    core::data().remove(pending->ref);
    core::data().flush();
}

}  // namespace

std::string site_secret_key(const std::string& site) { return data_file_id() + "/" + site; }

std::string site_password_store(const std::string& site, const std::string& password, int remember) {
    if (password.empty() || remember == 0) {
        note(plat::secret_delete(site_secret_key(site)), site);
        return password.empty() ? std::string() : plat::password_verifier(password);
    }
    auto s = plat::secret_write(site_secret_key(site), password);
    note(s, site);
    if (s == plat::SecretStatus::ok) return std::string();
    core::log_at(core::LogLevel::error,
                 site + ": the password could not be stored in the secret service; it is asked for at connect");
    // The typed password can still be checked at connect.
    return plat::password_verifier(password);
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
    std::string field = core::cfg_get(config(site), password_key).value_or("");
    if (!plat::is_password_verifier(field) || plat::password_verify(field, r.password)) return r;
    note(plat::secret_delete(site_secret_key(site)), site);
    core::log_at(core::LogLevel::info, site + ": the remembered password is older than the saved one and was removed");
    return plat::SecretRead{plat::SecretStatus::not_found, {}};
}

}  // namespace

std::optional<std::string> site_password_kept(const std::string& site, int remember) {
    const std::string chain = config(site);
    std::string field = core::cfg_get(chain, password_key).value_or("");
    if (remember != 0 || plat::is_password_verifier(field)) return field;
    // The empty password of a site that never remembered stays the empty one.
    if (core::cfgi_get(chain, remember_key).value_or(1) == 0) return field;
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
    return core::cfg_get(chain, password_key) == "" && core::cfgi_get(chain, remember_key).value_or(1) != 0;
}

bool site_password_migrate(const std::string& site) {
    const std::string chain = config(site);
    auto& d = core::data();
    bool changed = false;
    for (const auto& r : d.walk(chain)) {
        if (!core::is_cfg(r.term, password_key)) continue;
        const std::string& old = r.term.args[1].s;
        if (old.empty() || plat::is_password_verifier(old)) continue;
        // Text the encoder cannot have made is taken as the password itself.
        std::string password = core::base64_decode(old).value_or(old);
        int remember = int(core::cfgi_get(chain, remember_key).value_or(1));
        d.replace(r.ref, core::cfg(password_key, site_password_store(site, password, remember)));
        // Committed at once: the old form must not come back after a crash
        // once the secret service holds the password.
        d.flush();
        changed = true;
    }
    return changed;
}

void passwords_migrate_all() {
    move_old_entries();
    for (const auto& site : core::site_names()) site_password_migrate(site);
}

ConnectPassword site_password_for_connect(const std::string& site) {
    site_password_migrate(site);
    const std::string chain = config(site);
    bool remember = core::cfgi_get(chain, remember_key).value_or(1) != 0;
    std::string field = core::cfg_get(chain, password_key).value_or("");
    ConnectPassword out;
    if (remember) {
        auto r = remembered_copy(site);
        if (r.status == plat::SecretStatus::ok) {
            out.password = r.password;
            return out;
        }
    }
    // Nobody is there to type it for a scheduled task.
    if (core::unattended_run()) {
        core::log_at(core::LogLevel::error, site + ": scheduler task ended: it needs a remembered password");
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
