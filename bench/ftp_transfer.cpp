// Transfers through the FTP layer against its own vsftpd on loopback, side
// by side with curl doing the same in one run, first both in passive mode
// and then both in active mode (curl with "-P -", listening on the control
// connection's own address):
//  - one 256 MiB file up and down, three rounds; the medians count;
//  - 2000 files of 4 KiB up and down, in forty rounds of 50 files, each tool
//    with a control connection of its own per round (curl: one process per
//    round and direction, all its files over one connection), the two tools
//    taking turns at going first; short rounds let both meet the machine in
//    much the same state, and fresh connections the server. Every file is
//    timed on its own (curl reports its per-transfer times with -w); the
//    ratio compares the median file of each tool. The median keeps out what
//    is not the transfer of a file: each tool's login, and the stalls of
//    about a second that this curl makes at random before some of its data
//    connections (seen as one second between its "Connecting to" and its
//    "Trying" in a --trace-time log), which otherwise make its totals swing
//    from seconds to minutes.
// The big rounds also count processor time: "cpu_big_up" and "cpu_big_down"
// compare this process's time per MiB with the curl process's (passive).
// Then a busy round: one process spinning per processor beside both tools,
// the small cases again in a tenth of the rounds ("busy_small_up", ...):
// a tool that takes a processor the server needs pays for it there.
// Prints the times and, last, "ratio NAME X" with X = our time / curl's;
// the active cases' names end in "_active".
// "ftp_transfer big", "small" or "busy" runs only those cases, and
// "passive" or "active" after it only that mode ("all" for every case).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "core/temp_folder.h"
#include "ftp/ftp.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "tests/support/ftp_servers.h"

namespace {

using bench::Clock;
using bench::median;
using bench::seconds_since;
using ftp_test::Owner;

constexpr std::size_t big_size = 256u << 20;
constexpr int big_rounds = 3;
constexpr int small_rounds = 40;
constexpr int small_per_round = 50;
constexpr int small_count = small_rounds * small_per_round;
// The busy round's files take longer, and where the spinning processes sit
// changes from round to round: with four rounds the active figures swung
// from 0.8 to 1.6 between runs of the same code, with sixteen by a tenth.
// curl's passive files take a second each on a busy machine: four rounds
// of those.
constexpr int busy_rounds = 16, busy_rounds_passive = 4;
constexpr std::size_t small_size = 4096;

std::string small_name(int i) {
    std::string f = "f";  // appended, not "f" + ...: GCC 12 warns wrongly on that
    f += std::to_string(i);
    return f;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    auto sa = std::filesystem::file_size(a, ea), sb = std::filesystem::file_size(b, eb);
    return !ea && !eb && sa == sb && ftp_test::read_file(a) == ftp_test::read_file(b);
}

struct Layer {
    Owner owner;
    ftp::Conn conn = 0;

    // A control connection of its own, logged in.
    bool connect(std::uint16_t port) {
        std::size_t from = owner.answers.size();
        ftp::ftplay_open("127.0.0.1", port, owner.window(), ftp::ftplay_answer_msg);
        if (!ftp_test::pump_until([&] { return owner.answers.size() > from; })) return false;
        conn = owner.answers[from].first;
        return run([&] { ftp::ftplay_login(conn, ftp_test::Vsftpd::user, ftp_test::Vsftpd::password, ""); });
    }
    // Ends the connection; its answers (the reply, the close) are let in.
    bool reconnect(std::uint16_t port) {
        std::size_t from = owner.answers.size();
        ftp::ftplay_quit(conn);
        ftp_test::pump_until([&] { return owner.answers.size() >= from + 2; }, 2000);
        return connect(port);
    }

    // Runs one operation to its final answer; false unless it is ok.
    bool run(const std::function<void()>& op) {
        std::size_t from = owner.answers.size(), finals = owner.finals;
        op();
        ftp_test::pump_until([&] { return owner.finals > finals; }, 600000);
        auto f = owner.final_since(from);
        if (f.empty() || f.front() != "ok") {
            std::fprintf(stderr, "layer: %s\n", f.empty() ? "no answer" : f.front().c_str());
            return false;
        }
        return true;
    }
};

// Processor time and waits (voluntary switches) of this process or of its
// finished children.
struct Use {
    double cpu = 0, waits = 0;
    void add(const Use& from, const Use& to) {
        cpu += to.cpu - from.cpu;
        waits += to.waits - from.waits;
    }
};
Use use_in(const rusage& u) { return {bench::cpu_seconds(u), static_cast<double>(u.ru_nvcsw)}; }
Use use_of_self() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return use_in(u);
}
struct Result {
    std::string name;
    std::vector<double> rounds_ours{}, rounds_curl{};  // whole rounds
    std::vector<double> files_ours{}, files_curl{};    // single files (small cases)
    std::vector<double> cpu_ours{}, cpu_curl{};        // processor seconds per MiB (big cases)
    double ours = 0, curl = 0;
    Use use_ours{}, use_curl{};
};

// Runs curl and adds its processor time to into; false unless it succeeded.
bool run_counted(const std::vector<std::string>& argv, Use& into, const std::string& out_path = {}) {
    rusage u{};
    int rc = bench::run(argv, out_path, &u);
    into.add({}, use_in(u));
    return rc == 0;
}

// One process per processor, each spinning until the round is over.
class Spinners {
public:
    Spinners() {
        long n = ::sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < std::max(1L, n); ++i) {
            pid_t pid = ::fork();
            if (pid == 0) {
                // No copy of a connection's descriptor keeps it open meanwhile,
                // and none spins on should the bench end without its destructor.
                ::close_range(3, ~0u, 0);
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long x = 0;
                for (;;) x = x + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~Spinners() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    Spinners(const Spinners&) = delete;
    Spinners& operator=(const Spinners&) = delete;
    std::size_t count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// The per-transfer times curl wrote, one a line.
bool read_times(const std::string& path, std::size_t expected, std::vector<double>& into) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (double t; in >> t; ++n) into.push_back(t);
    return n == expected;
}

// Both tools in one mode against the same server; every file that comes
// back is checked against the one that went up.
struct Run {
    std::string local, times, base, account;
    Layer ours{};
    int passive = 1;
    std::uint16_t port = 0;

    std::vector<std::string> curl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"/usr/bin/curl", "-s", "-S", "-u", account};
        if (!passive) argv.insert(argv.end(), {"-P", "-"});
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // One big file, a few rounds with both tools side by side in each.
    bool big(Result& up, Result& down) {
        constexpr double mib = static_cast<double>(big_size) / (1 << 20);
        auto time_ours = [&](Result& res, const std::function<void()>& op) {
            Use u0 = use_of_self();
            auto t = Clock::now();
            if (!ours.run(op)) return false;
            res.rounds_ours.push_back(seconds_since(t));
            res.cpu_ours.push_back((use_of_self().cpu - u0.cpu) / mib);
            return true;
        };
        auto time_curl = [&](Result& res, const std::vector<std::string>& args) {
            Use u;
            auto t = Clock::now();
            if (!run_counted(curl(args), u)) return false;
            res.rounds_curl.push_back(seconds_since(t));
            res.cpu_curl.push_back(u.cpu / mib);
            return true;
        };
        for (int round = 0; round < big_rounds; ++round) {
            if (!time_ours(up, [&] { ftp::ftplay_upload(ours.conn, local + "/big.bin", "/big_ours.bin", passive); }) ||
                !time_curl(up, {"-T", local + "/big.bin", base + "/big_curl.bin"}) ||
                !time_ours(down,
                           [&] {
                               ftp::ftplay_download(ours.conn, local + "/big_back_ours.bin", "/big_ours.bin", 0,
                                                    passive);
                           }) ||
                !time_curl(down, {"-o", local + "/big_back_curl.bin", base + "/big_curl.bin"}))
                return false;
        }
        if (!same_file(local + "/big.bin", local + "/big_back_ours.bin") ||
            !same_file(local + "/big.bin", local + "/big_back_curl.bin")) {
            std::fprintf(stderr, "big file differs after the round trip\n");
            return false;
        }
        for (Result* res : {&up, &down}) {
            res->ours = median(res->rounds_ours);
            res->curl = median(res->rounds_curl);
        }
        return true;
    }

    // Many small files, round by round; uploads first, then the same files down.
    bool small(Result& res, bool up, int rounds) {
        for (int round = 0; round < rounds; ++round) {
            int first = round * small_per_round, last = first + small_per_round;
            auto run_ours = [&]() -> bool {
                if (!ours.reconnect(port)) return false;
                Use u0 = use_of_self();
                auto t = Clock::now();
                for (int i = first; i < last; ++i) {
                    std::string f = small_name(i);
                    auto tf = Clock::now();
                    bool ok = up ? ours.run([&] {
                        ftp::ftplay_upload(ours.conn, local + "/small/" + f, "/small_ours/" + f, passive);
                    })
                                 : ours.run([&] {
                                       ftp::ftplay_download(ours.conn, local + "/back_ours/" + f, "/small_ours/" + f,
                                                            0, passive);
                                   });
                    if (!ok) return false;
                    res.files_ours.push_back(seconds_since(tf));
                }
                res.rounds_ours.push_back(seconds_since(t));
                res.use_ours.add(u0, use_of_self());
                return true;
            };
            auto run_curl = [&]() -> bool {
                std::string cfg = local + "/curl.cfg";
                {
                    std::ofstream out(cfg);
                    for (int i = first; i < last; ++i) {
                        std::string f = small_name(i);
                        if (up)
                            out << "upload-file = \"" << local << "/small/" << f << "\"\n";
                        else
                            out << "output = \"" << local << "/back_curl/" << f << "\"\n";
                        out << "url = \"" << base << "/small_curl/" << f << "\"\n";
                    }
                }
                auto t = Clock::now();
                bool ok = run_counted(curl({"-w", "%{time_total}\\n", "-K", cfg}), res.use_curl, times);
                res.rounds_curl.push_back(seconds_since(t));
                return ok && read_times(times, static_cast<std::size_t>(small_per_round), res.files_curl);
            };
            bool ok = round % 2 == 0 ? run_ours() && run_curl() : run_curl() && run_ours();
            if (!ok) {
                std::fprintf(stderr, "%s round %d failed\n", res.name.c_str(), round + 1);
                return false;
            }
        }
        res.ours = median(res.files_ours);
        res.curl = median(res.files_curl);
        for (int i = 0; !up && i < rounds * small_per_round; i += 97) {
            std::string f = small_name(i);
            if (!same_file(local + "/small/" + f, local + "/back_ours/" + f) ||
                !same_file(local + "/small/" + f, local + "/back_curl/" + f)) {
                std::fprintf(stderr, "small file %s differs after the round trip\n", f.c_str());
                return false;
            }
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // no window is ever shown
    plat::app_init();
    std::string only = argc > 1 ? argv[1] : "", mode = argc > 2 ? argv[2] : "";
    bool all = only.empty() || only == "all";
    bool big = all || only == "big", small = all || only == "small", busy = all || only == "busy";
    if (::access("/usr/bin/curl", X_OK) != 0) {
        std::printf("skipped: curl is not installed (scripts/deps.sh)\n");
        return 0;
    }
    ftp_test::TempDir dir("ftpbench");
    // The FTP layer reaches a file by its path alone only in the program's
    // own "_temp": the bench's program folder is its own folder.
    plat::set_program_folder(dir.path());
    std::string root = dir / "root", local = core::temp_folder();
    std::filesystem::create_directories(root + "/small_ours");
    std::filesystem::create_directories(root + "/small_curl");
    std::filesystem::create_directories(local + "/small");
    std::filesystem::create_directories(local + "/back_ours");
    std::filesystem::create_directories(local + "/back_curl");
    ftp_test::Vsftpd server;
    // Every small file takes a passive port of its own, and a port that the
    // server closed first (a download) stays in TIME_WAIT for a minute, this
    // run's and a run's just before: a range this wide keeps vsftpd's few
    // tries at a free port from failing ("500 OOPS: vsf_sysutil_bind").
    std::string why = server.start(root, dir.path(), 20000);
    if (!why.empty()) {
        std::printf("skipped: vsftpd: %s\n", why.c_str());
        return 0;
    }
    if (big) bench::make_file(local + "/big.bin", big_size, 1);
    for (int i = 0; (small || busy) && i < small_count; ++i) bench::make_file(local + "/small/" + small_name(i), small_size, 100u + i);
    ftp_test::Vsftpd::own(root);

    Run run{local, dir / "curl_times.txt", "ftp://127.0.0.1:" + std::to_string(server.port()),
            std::string(ftp_test::Vsftpd::user) + ":" + ftp_test::Vsftpd::password};
    ftp::ftplay_setup(nullptr, 60);
    run.port = server.port();
    if (!run.ours.connect(run.port)) return 1;

    std::vector<Result> results;
    std::vector<std::pair<std::string, double>> cpu_ratios;
    auto small_cases = [&](const std::string& prefix, const std::string& suffix, int rounds) {
        Result up{prefix + "small_up" + suffix}, down{prefix + "small_down" + suffix};
        if (!run.small(up, true, rounds) || !run.small(down, false, rounds)) return false;
        results.push_back(std::move(up));
        results.push_back(std::move(down));
        return true;
    };
    auto modes = [&](const std::function<bool(const std::string&)>& cases) {
        for (int passive : {1, 0}) {
            if ((passive && mode == "active") || (!passive && mode == "passive")) continue;
            run.passive = passive;
            if (!cases(passive ? "" : "_active")) return false;
        }
        return true;
    };
    bool ok = modes([&](const std::string& suffix) {
        if (big) {
            Result up{"big_up" + suffix}, down{"big_down" + suffix};
            if (!run.big(up, down)) return false;
            if (suffix.empty())
                for (const Result* res : {&up, &down})
                    cpu_ratios.emplace_back("cpu_" + res->name, median(res->cpu_ours) / median(res->cpu_curl));
            results.push_back(std::move(up));
            results.push_back(std::move(down));
        }
        return !small || small_cases("", suffix, small_rounds);
    });
    if (ok && busy) {
        Spinners spin;
        std::printf("busy round: %zu spinning processes\n", spin.count());
        ok = modes([&](const std::string& suffix) {
            return small_cases("busy_", suffix, run.passive ? busy_rounds_passive : busy_rounds);
        });
    }
    ftp::ftplay_shutdown();
    if (!ok) return 1;

    for (const auto& res : results) {
        if (res.files_ours.empty()) {
            for (std::size_t k = 0; k < std::min(res.rounds_ours.size(), res.rounds_curl.size()); ++k)
                std::printf("%-17s round %zu  layer %8.3f s   curl %8.3f s\n", res.name.c_str(), k + 1,
                            res.rounds_ours[k], res.rounds_curl[k]);
            std::printf("%-17s median layer %8.3f s   curl %8.3f s\n", res.name.c_str(), res.ours, res.curl);
            if (!res.cpu_ours.empty())
                std::printf("%-17s processor per MiB: median layer %.2f ms  curl %.2f ms\n", res.name.c_str(),
                            median(res.cpu_ours) * 1e3, median(res.cpu_curl) * 1e3);
            continue;
        }
        auto slowest = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        double worst_curl = slowest(res.files_curl), worst_ours = slowest(res.files_ours);
        std::size_t stalls = static_cast<std::size_t>(
            std::count_if(res.files_curl.begin(), res.files_curl.end(), [](double t) { return t > 0.5; }));
        std::printf("%-17s per file: median layer %.3f ms  curl %.3f ms; slowest layer %.3f ms  curl %.3f ms; "
                    "curl files over 0.5 s: %zu\n",
                    res.name.c_str(), res.ours * 1e3, res.curl * 1e3, worst_ours * 1e3, worst_curl * 1e3, stalls);
        // curl's figures hold its start and login of every round.
        const double files = static_cast<double>(res.files_ours.size());
        std::printf("%-17s per file: processor layer %.0f us  curl %.0f us; waits layer %.2f  curl %.2f\n",
                    res.name.c_str(), res.use_ours.cpu / files * 1e6, res.use_curl.cpu / files * 1e6,
                    res.use_ours.waits / files, res.use_curl.waits / files);
    }
    for (const auto& res : results) std::printf("ratio %s %.3f\n", res.name.c_str(), res.ours / res.curl);
    for (const auto& [name, r] : cpu_ratios) std::printf("ratio %s %.3f\n", name.c_str(), r);
    return 0;
}
