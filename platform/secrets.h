// Site passwords in the desktop's secret service, each under the key the
// caller names (the settings make it of the data file's id and the site), and
// the salted verifier kept for a password that is not remembered. Neither
// ever reaches the data file or the log in the clear.
#pragma once

#include <functional>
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
// posted event). A close signal ends the wait at once, as a time-out does
// (timed_out). A time-out ends only that request: the next one asks the
// service again.
SecretRead secret_read(const std::string& site);
SecretStatus secret_write(const std::string& site, const std::string& password);
// ok also when nothing was stored under site.
SecretStatus secret_delete(const std::string& site);

// The same requests without a wait: each returns at once, and `done` runs
// later from the loop, in order with posted events (never inside a window's
// creation), with the service's answer or, once the time-out has passed,
// timed_out. Requests reach the service in the order they are made.
void secret_read_then(const std::string& site, std::function<void(const SecretRead&)> done);
void secret_write_then(const std::string& site, const std::string& password, std::function<void(SecretStatus)> done);
void secret_delete_then(const std::string& site, std::function<void(SecretStatus)> done);
// Moves the password of from to to; ok also when from had none.
SecretStatus secret_move(const std::string& from, const std::string& to);

void secret_set_timeout_ms(int ms);
// Undoes what a test set (set_secret_delay_ms, set_secret_handed_hook).
void secret_reset();

// A one-way, salted verifier of password (a printable text of its own form,
// never valid Base64), and the check of a typed password against it.
std::string password_verifier(const std::string& password);
bool password_verify(const std::string& verifier, const std::string& typed);
bool is_password_verifier(const std::string& text);

}  // namespace plat
