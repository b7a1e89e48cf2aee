// The Internet-connection stand-in: whether the machine is on line, the
// dial-up accounts (the peers of pppd) and dialling and hanging up with
// pon and poff. Programs are started with argument lists, never a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

// On line by modem: the routing table has a route that is up on a ppp link.
bool internet_connected();
// The peer names in the peers folder, sorted; plain file names only. Empty
// when the folder is missing (the normal case).
std::vector<std::string> dialup_accounts();
// "pon NAME" and "poff NAME"; false when name is not a plain peer name
// (empty, with "/", leading "-" or "." or a control character) or the
// program does not run to a zero exit status.
bool dialup_dial(const std::string& name);
bool dialup_hangup(const std::string& name);

// Where the facts come from, changeable for tests.
struct DialupSources {
    std::string peers_folder = "/etc/ppp/peers";
    std::string route_table = "/proc/net/route";
    // Runs argv[0] with the rest as its arguments and gives the exit status
    // (-1 when it cannot start or does not end in time).
    std::function<int(const std::vector<std::string>& argv)> run;
};
// Installs sources; an empty run keeps the real starter. Call with {} to go back.
void dialup_set_sources(DialupSources s);

// A fake for tests: a chosen connected state and account list, and every
// command recorded instead of run.
struct DialupFake {
    bool connected = false;
    std::vector<std::string> accounts;
    int exit_status = 0;
    std::vector<std::vector<std::string>> commands;
};
// Routes every call above to fake until it is called with nullptr.
void dialup_set_fake(DialupFake* fake);

}  // namespace plat
