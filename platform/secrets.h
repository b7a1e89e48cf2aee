// Site passwords in the desktop's secret service, each under the key the
// caller names (the settings make it of the data file's id and the site), and
// the salted verifier kept for a password that is not remembered. Neither
// ever reaches the data file or the log in the clear.
#pragma once

#include <string>

namespace plat {

enum class SecretStatus {
    ok,
    not_found,    // the service answered: nothing stored under that site
    unavailable,  // no secret service answered (no session bus, no daemon, locked)
    timed_out,    // the service gave no answer within the time-out
};

struct SecretRead {
    SecretStatus status = SecretStatus::unavailable;
    std::string password;
};

// Each request waits, at most the time-out, for the service's answer;
// nothing else of the program runs meanwhile (no timer, input, socket or
// posted event). A time-out ends only that request: the next one asks the
// service again.
SecretRead secret_read(const std::string& site);
SecretStatus secret_write(const std::string& site, const std::string& password);
// ok also when nothing was stored under site.
SecretStatus secret_delete(const std::string& site);
// Moves the password of from to to; ok also when from had none.
SecretStatus secret_move(const std::string& from, const std::string& to);

void secret_set_timeout_ms(int ms);
// Undoes what a test set (set_secret_delay_ms).
void secret_reset();

// A one-way, salted verifier of password (a printable text of its own form,
// never valid Base64), and the check of a typed password against it.
std::string password_verifier(const std::string& password);
bool password_verify(const std::string& verifier, const std::string& typed);
bool is_password_verifier(const std::string& text);

}  // namespace plat
