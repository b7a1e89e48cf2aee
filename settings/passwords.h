// Site passwords. The record's "idc_ftp_password" never holds one: a
// remembered password lives in the secret service under the data file's
// id and the site's name (site_secret_key), and the record keeps the empty text; a password that is not remembered
// (or that the secret service could not take) is kept only as a salted
// verifier in "idc_ftp_password", which a typed password is checked against.
#pragma once

#include <optional>
#include <string>

namespace settings {

// The secret service's key of site: the data file's own id (made once and
// kept in "_options_") and the site's name.
std::string site_secret_key(const std::string& site);

// Stores password for site and gives what "idc_ftp_password" is to hold.
// Remembered: into the secret service (the field stays empty); when no
// service answers, a verifier instead. Not remembered: the service's copy
// is dropped and a verifier given. An empty password gives the empty field.
std::string site_password_store(const std::string& site, const std::string& password, int remember);
// What "idc_ftp_password" is to hold when an edit of site leaves the
// password field empty: what the site has now, under the new remember
// setting (a verifier, or the empty text beside a remembered copy, which
// the caller moves or drops). Empty when nothing can be kept: the password
// is no longer to be remembered and there is neither a verifier nor a
// remembered copy to make one of.
std::optional<std::string> site_password_kept(const std::string& site, int remember);
// The remembered password of site, empty when there is none or no service.
std::string site_password_remembered(const std::string& site);
// Moves the remembered password with a renamed site; drops it with a deleted one.
void site_password_rename(const std::string& from, const std::string& to);
void site_password_forget(const std::string& site);
// Whether site's record can have a password in the secret service: saved
// remembered and without a verifier. Read before the record is deleted, so
// that deleting a site asks the service only when there can be something.
bool site_password_may_be_remembered(const std::string& site);

// A record written before passwords left the data file holds the Base64
// text of the password: it is moved (into the secret service, or to a
// verifier), the item replaced in place and the data file flushed. True
// when the record was rewritten.
bool site_password_migrate(const std::string& site);
// The start-up's moves: once per data file, the entries an older version
// kept under the bare site name go to this data file's keys (retried at the
// next start while the service does not answer); then the Base64 passwords
// of every site as above. Started here and carried on from the loop as the
// service answers: nothing waits for them.
void passwords_migrate_start();
// The start-up's moves are still under way.
bool passwords_migrating();

// The password for connecting to site. A site that does not remember its
// password, or whose remembered one the secret service cannot give, asks
// for it ("Enter password", masked) and checks it against the stored
// verifier, if any.
struct ConnectPassword {
    enum Result { ok, cancelled, wrong } result = ok;
    std::string password;
    bool asked = false;
};
ConnectPassword site_password_for_connect(const std::string& site);

}  // namespace settings
