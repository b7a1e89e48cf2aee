// The dial-up stand-in over the routing table, the pppd peers folder and
// the pon and poff programs.
#include "platform/dialup.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plat {
namespace {

namespace fs = std::filesystem;

// Tells whether a ppp route is up, lists the peer files, and starts pon or poff for one of them.
// One process-wide record holds the sources and an optional fake, and an installed fake answers
// before the disk or a process is touched. Dialling and hanging up share one path: check the name,
// build the argument list, then turn exit status 0 into true. The record has no lock, so set
// sources and fakes while no other thread calls in.
constexpr int k_run_limit_ms = 30000;

struct DialupFacts {
    DialupSources sources;
    // Borrowed, not owned: the fake has to outlive its time here, until dialup_set_fake(nullptr).
    DialupFake* fake = nullptr;
};

DialupFacts& facts() {
    static DialupFacts f;
    return f;
}

int run_real(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
    QProcess p;
    // The child writes straight to this process's own output, so no pipe has to be drained while
    // waiting.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QString::fromStdString(argv[0]), args);
    if (!p.waitForStarted(k_run_limit_ms)) return -1;
    if (!p.waitForFinished(k_run_limit_ms)) {
        p.kill();
        // Gives the killed process a moment to end before QProcess is destroyed.
        p.waitForFinished(1000);
        return -1;
    }
    // After a crash exitCode means nothing, so it counts as -1.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A leading "-" would be read as an option and a "/" would leave the peers folder. The bytes are
// taken as unsigned so that those from 0x80 up, as in UTF-8 names, are not mistaken for control
// characters.
bool plain_peer_name(const std::string& name) {
    if (name.empty() || name[0] == '-' || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f) return false;
    return true;
}

bool run_with(const char* program, const std::string& name) {
    if (!plain_peer_name(name)) return false;
    std::vector<std::string> argv{program, name};
    auto& f = facts();
    // Comes after the name check, so a refused name is not recorded in the fake either.
    if (f.fake) {
        f.fake->commands.push_back(argv);
        return f.fake->exit_status == 0;
    }
    return (f.sources.run ? f.sources.run(argv) : run_real(argv)) == 0;
}

// A routing table line (interface, destination, gateway, flags, ...) of a
// route that is up on a ppp link: the machine is on line by modem. A network
// card's routes are not a modem's.
bool modem_route(const std::string& line) {
    std::istringstream in(line);
    std::string iface, dest, gateway, flags;
    if (!(in >> iface >> dest >> gateway >> flags)) return false;
    // "ppp0" goes on to the digit test, bare "ppp" stops here, and "pppoe0" fails on its "o".
    if (iface.size() <= 3 || iface.compare(0, 3, "ppp") != 0) return false;
    if (!std::all_of(iface.begin() + 3, iface.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // The flags are hexadecimal: "0003" gives 3, whose lowest bit is set. Text that is no number
    // gives 0, so not up.
    unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
    return (f & 0x1) != 0;  // the route is up
}

}  // namespace

void dialup_set_sources(DialupSources s) { facts().sources = std::move(s); }

void dialup_set_fake(DialupFake* fake) { facts().fake = fake; }

bool internet_connected() {
    auto& f = facts();
    if (f.fake) return f.fake->connected;
    std::ifstream in(f.sources.route_table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line))
        if (modem_route(line)) return true;
    return false;
}

std::vector<std::string> dialup_accounts() {
    auto& f = facts();
    if (f.fake) return f.fake->accounts;
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable folder ends the loop through ec without throwing; names gathered before a
    // later error are kept.
    for (fs::directory_iterator it(f.sources.peers_folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Separate from ec, so that one entry that cannot be examined is skipped and does not end
        // the listing.
        std::error_code ignored;
        if (plain_peer_name(name) && it->is_regular_file(ignored)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool dialup_dial(const std::string& name) { return run_with("pon", name); }

bool dialup_hangup(const std::string& name) { return run_with("poff", name); }

}  // namespace plat
