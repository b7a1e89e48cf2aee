// A first Update of 300 small files to a far server, side by side with lftp's
// "mirror -R --no-perms" doing the same job into a folder of its own: both
// reach their own vsftpd on loopback through a relay that holds every byte,
// each way, for half the round trip (control and data connections alike;
// it hands out its own port in each passive reply and relays that data
// connection too). The relay runs in a process of its own, so that its
// processor time counts for neither tool. Rounds at 10 and 40 ms of round
// trip; each tool connects and logs in anew for each. Prints the times and
// the processor time per file (user and system, children included), and last
// "ratio wall_10 X", "ratio wall_40 X", "ratio cpu_10 X", "ratio cpu_40 X"
// with X = ours / lftp's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "bench/site_run.h"
#include "tests/support/ftp_servers.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

constexpr int folders = 10;
constexpr int files_per_folder = 30;
constexpr int round_trips_ms[] = {10, 40};

// ---------------------------------------------------------------- the relay

// A listening socket on 127.0.0.1 and its port; -1 when none could be made.
int listen_loopback(std::uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

int connect_loopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t k = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (k <= 0) return false;
        done += static_cast<std::size_t>(k);
    }
    return true;
}

void relay_connection(int client, std::uint16_t upstream, Clock::duration one_way, bool control);

// A passive reply's port, for the relay to take the data connection: the
// server's port comes out, the relay's own goes in.
std::optional<std::uint16_t> passive_port(const std::string& line) {
    if (line.rfind("227", 0) == 0) {
        auto open = line.find('(');
        unsigned h1, h2, h3, h4, p1, p2;
        if (open == std::string::npos ||
            std::sscanf(line.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
            return std::nullopt;
        return static_cast<std::uint16_t>(p1 * 256 + p2);
    }
    if (line.rfind("229", 0) == 0) {
        auto open = line.find("(|||");
        unsigned p;
        if (open == std::string::npos || std::sscanf(line.c_str() + open, "(|||%u|)", &p) != 1) return std::nullopt;
        return static_cast<std::uint16_t>(p);
    }
    return std::nullopt;
}

// Takes one data connection on a port of its own for the server's `upstream`
// port; the reply to hand on names the relay's port instead.
std::string relay_passive(const std::string& line, std::uint16_t upstream, Clock::duration one_way) {
    std::uint16_t port = 0;
    int l = listen_loopback(port);
    if (l < 0) return line;
    std::thread([l, upstream, one_way] {
        pollfd p{l, POLLIN, 0};
        int c = ::poll(&p, 1, 30000) == 1 ? ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        ::close(l);
        if (c >= 0) relay_connection(c, upstream, one_way, false);
    }).detach();
    if (line.rfind("227", 0) == 0)
        return "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
               std::to_string(port % 256) + ").\r\n";
    return "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n";
}

// One direction: what comes from `from` goes to `to` one_way later, the end
// of the stream too. From the server on a control connection, whole lines,
// the passive replies rewritten.
void relay_direction(int from, int to, Clock::duration one_way, bool replies) {
    struct Due {
        Clock::time_point at;
        std::string bytes;
        bool end;
    };
    std::deque<Due> queue;
    std::string partial;
    bool ended = false;
    char buf[65536];
    for (;;) {
        int wait_ms = -1;
        if (!queue.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(queue.front().at - Clock::now());
            wait_ms = left.count() <= 0 ? 0 : static_cast<int>((left.count() + 999) / 1000);
        }
        if (!ended) {
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, wait_ms) == 1) {
                ssize_t k = ::recv(from, buf, sizeof buf, 0);
                const Clock::time_point at = Clock::now() + one_way;
                if (k <= 0) {
                    ended = true;
                    queue.push_back({at, partial, true});
                    partial.clear();
                } else if (!replies) {
                    queue.push_back({at, std::string(buf, static_cast<std::size_t>(k)), false});
                } else {
                    partial.append(buf, static_cast<std::size_t>(k));
                    std::string lines;
                    for (std::size_t lf; (lf = partial.find('\n')) != std::string::npos;) {
                        std::string line = partial.substr(0, lf + 1);
                        partial.erase(0, lf + 1);
                        auto port = passive_port(line);
                        lines += port ? relay_passive(line, *port, one_way) : line;
                    }
                    if (!lines.empty()) queue.push_back({at, lines, false});
                }
            }
        } else if (!queue.empty()) {
            std::this_thread::sleep_until(queue.front().at);
        }
        while (!queue.empty() && queue.front().at <= Clock::now()) {
            Due d = std::move(queue.front());
            queue.pop_front();
            if (!d.bytes.empty() && !write_all(to, d.bytes)) d.end = true;
            if (d.end) {
                ::shutdown(to, SHUT_WR);
                return;
            }
        }
    }
}

void relay_connection(int client, std::uint16_t upstream, Clock::duration one_way, bool control) {
    int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int server = connect_loopback(upstream);
    if (server < 0) {
        ::close(client);
        return;
    }
    std::thread up([=] { relay_direction(client, server, one_way, false); });
    relay_direction(server, client, one_way, control);
    up.join();
    ::close(server);
    ::close(client);
}

// The relay process: reads the server's port from `in`, listens on one port
// per round trip, writes their ports to `out`, and relays until killed.
[[noreturn]] void relay_main(int in, int out) {
    std::uint16_t upstream = 0;
    if (::read(in, &upstream, sizeof upstream) != sizeof upstream) std::_Exit(1);
    std::vector<std::thread> listeners;
    for (int rtt : round_trips_ms) {
        std::uint16_t port = 0;
        int l = listen_loopback(port);
        if (l < 0 || ::write(out, &port, sizeof port) != sizeof port) std::_Exit(1);
        const Clock::duration one_way = std::chrono::microseconds(rtt * 500);
        listeners.emplace_back([l, upstream, one_way] {
            for (;;) {
                int c = ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) std::thread(relay_connection, c, upstream, one_way, true).detach();
            }
        });
    }
    for (auto& t : listeners) t.join();
    std::_Exit(0);
}

// ---------------------------------------------------------------- lftp

struct Timed {
    double seconds = -1;  // -1: it failed
    double cpu = 0;
};

// lftp's mirror through the relay on `port`; its processor time from wait4.
Timed run_lftp(const std::string& local, const std::string& remote, std::uint16_t port, const std::string& out) {
    const std::string script = "set ftp:passive-mode yes; set ftp:ssl-allow no; mirror -R --no-perms " + local +
                               " " + remote + "; quit";
    std::vector<std::string> argv = {"/usr/bin/lftp", "-u",
                                     std::string(ftp_test::Vsftpd::user) + "," + ftp_test::Vsftpd::password,
                                     "-p", std::to_string(port), "-e", script, "127.0.0.1"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Timed t;
    auto start = Clock::now();
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return t;
    int status = 0;
    struct rusage r {};
    ::wait4(pid, &status, 0, &r);
    const double s = bench::seconds_since(start);
    t.cpu = bench::cpu_seconds(r);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) t.seconds = s;
    return t;
}

}  // namespace

int main() {
    // The relay first, before any thread of the toolkit: a fork copies only
    // the thread that calls it.
    int to_relay[2], from_relay[2];
    if (::pipe(to_relay) != 0 || ::pipe(from_relay) != 0) return 1;
    pid_t relay = ::fork();
    if (relay < 0) return 1;
    if (relay == 0) relay_main(to_relay[0], from_relay[1]);
    struct KillRelay {
        pid_t pid;
        ~KillRelay() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } kill_relay{relay};

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // no window is ever shown
    plat::app_init();
    if (::access("/usr/bin/lftp", X_OK) != 0) {
        std::printf("skipped: lftp is not installed (scripts/deps.sh)\n");
        return 0;
    }
    ftp_test::TempDir dir("latencybench");
    std::string root = dir / "root", local = dir / "site", program = dir / "program";
    fs::create_directories(root);
    fs::create_directories(program);
    bench::make_site(local, folders, files_per_folder);
    ftp_test::Vsftpd server;
    std::string why = server.start(root, dir.path(), 3000);
    if (!why.empty()) {
        std::printf("skipped: vsftpd: %s\n", why.c_str());
        return 0;
    }
    const std::uint16_t upstream = server.port();
    std::vector<std::uint16_t> relay_ports;
    if (::write(to_relay[1], &upstream, sizeof upstream) != sizeof upstream) return 1;
    for (std::size_t i = 0; i < std::size(round_trips_ms); ++i) {
        std::uint16_t p = 0;
        if (::read(from_relay[0], &p, sizeof p) != sizeof p) return 1;
        relay_ports.push_back(p);
    }

    auto name = [](const char* prefix, int rtt) {
        std::string n = prefix;
        n += std::to_string(rtt);
        return n;
    };
    std::string sites;
    for (std::size_t i = 0; i < relay_ports.size(); ++i)
        sites += bench::site_chains(name("L", round_trips_ms[i]), local, name("/ours", round_trips_ms[i]),
                                    relay_ports[i]);
    bench::Program ours;
    if (!ours.start(program, sites)) return 1;

    const int all = folders * files_per_folder;
    struct Row {
        int rtt;
        bench::Program::Run ours;
        Timed lftp;
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < relay_ports.size(); ++i) {
        const int rtt = round_trips_ms[i];
        Row row{rtt, {}, {}};
        ours.select_site(name("L", rtt));
        // The tools take turns at going first.
        auto run_ours = [&] { row.ours = ours.update(); };
        auto run_theirs = [&] {
            row.lftp = run_lftp(local, name("/lftp", rtt), relay_ports[i], dir / "lftp.out");
        };
        if (i % 2 == 0) {
            run_ours();
            run_theirs();
        } else {
            run_theirs();
            run_ours();
        }
        if (row.ours.seconds < 0 || row.lftp.seconds < 0) {
            std::fprintf(stderr, "%d ms: %s failed\n", rtt, row.ours.seconds < 0 ? "our Update" : "lftp");
            return 1;
        }
        std::printf("%2d ms round trip: ours %7.3f s, %.2f ms cpu a file (%zu files sent)   lftp %7.3f s, %.2f ms "
                    "cpu a file\n",
                    rtt, row.ours.seconds, row.ours.cpu * 1000 / all, row.ours.sent, row.lftp.seconds,
                    row.lftp.cpu * 1000 / all);
        std::fflush(stdout);
        rows.push_back(std::move(row));
    }
    std::size_t ours_files = 0, lftp_files = 0;
    for (int rtt : round_trips_ms) {
        ours_files += bench::files_under(root + name("/ours", rtt));
        lftp_files += bench::files_under(root + name("/lftp", rtt));
    }
    ours.close();
    std::printf("site: %d folders, %d files; on the server: ours %zu, lftp %zu\n", folders, all, ours_files,
                lftp_files);
    for (const auto& b : ours.boxes) std::printf("message box: %s\n", b.c_str());
    for (const auto& r : rows) std::printf("ratio wall_%d %.3f\n", r.rtt, r.ours.seconds / r.lftp.seconds);
    for (const auto& r : rows) std::printf("ratio cpu_%d %.3f\n", r.rtt, r.ours.cpu / r.lftp.cpu);
    const std::size_t want = static_cast<std::size_t>(all) * std::size(round_trips_ms);
    return ours_files == want && lftp_files == want ? 0 : 1;
}
