// The Update run end to end against its own vsftpd on loopback, side by
// side with lftp's "mirror -R --only-newer" doing the same job into a second
// remote folder: a site of 10,000 files in 200 folders, first Update (every
// file), an Update with nothing changed, and an Update after 10 files were
// touched. Our side is the real program: a headless main window whose data
// file holds the site, the Update command, and the run to its end. Each
// tool connects and logs in anew for every run (the site disconnects at the
// end of a run). Prints the times, the peak resident memory of the process
// that ran ours, and last "ratio first X", "ratio nochange X", "ratio
// touched X" with X = our time / lftp's. The first Update is timed three
// times, for each tool into fresh remote folders (our sites S1 to S3, lftp's
// /lftp1 to /lftp3), the tools taking turns at going first; each ratio of
// the first Update is the median of ours over the median of lftp's, as one
// run of either swings by a fifth on a busy machine. The later phases use the
// third site and lftp's third folder, each timed three times alike.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/site_run.h"
#include "platform/files.h"
#include "tests/support/ftp_servers.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::cpu_seconds;
using bench::seconds_since;

// BENCH_FOLDERS makes a smaller site for profiling.
const int folders = std::getenv("BENCH_FOLDERS") ? std::max(1, std::atoi(std::getenv("BENCH_FOLDERS"))) : 200;
constexpr int files_per_folder = 50;
constexpr int touched = 10;

struct Phase {
    const char* name;
    double ours = 0, lftp = 0;
    std::size_t sent = 0;  // by our run
};

constexpr int first_rounds = 3;
// The no-change and the touched Update take a fifth of a second, and the
// server's login is most of it: each phase is timed three times too.
constexpr int later_rounds = 3;

// A round's name: "S1" (its site), "/ours1", "/lftp2" (a tool's remote folder).
std::string of_round(const char* prefix, int round) {
    std::string name = prefix;
    name += std::to_string(round + 1);  // appended, not prefix + ...: GCC 12 warns wrongly on that
    return name;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // no window is ever shown
    plat::app_init();
    if (::access("/usr/bin/lftp", X_OK) != 0) {
        std::printf("skipped: lftp is not installed (scripts/deps.sh)\n");
        return 0;
    }
    ftp_test::TempDir dir("sitebench");
    std::string root = dir / "root", local = dir / "site", program = dir / "program";
    fs::create_directories(root);
    fs::create_directories(program);
    bench::make_site(local, folders, files_per_folder);
    ftp_test::Vsftpd server;
    // Every file takes a passive port, and each tool sends 10,000 of them.
    std::string why = server.start(root, dir.path(), 8000);
    if (!why.empty()) {
        std::printf("skipped: vsftpd: %s\n", why.c_str());
        return 0;
    }

    // The program folder with its data file, as the shipped one plus the sites.
    std::string sites;
    for (int k = 0; k < first_rounds; ++k)
        sites += bench::site_chains(of_round("S", k), local, of_round("/ours", k), server.port());
    bench::Program ours;
    if (!ours.start(program, sites)) return 1;
    const std::string& log_path = ours.log_path();

    auto run_lftp = [&](int round) -> double {
        const std::string lftp_script =
            "mirror -R --only-newer " + local + " " + of_round("/lftp", round) + "; quit";
        auto t = Clock::now();
        struct rusage r0 {}, r1 {};
        ::getrusage(RUSAGE_CHILDREN, &r0);
        int rc = bench::run({"/usr/bin/lftp", "-u", std::string(ftp_test::Vsftpd::user) + "," + ftp_test::Vsftpd::password,
                             "-p", std::to_string(server.port()), "-e", lftp_script, "127.0.0.1"},
                            dir / "lftp.out");
        double s = seconds_since(t);
        ::getrusage(RUSAGE_CHILDREN, &r1);
        std::fprintf(stderr, "cpu lftp user %.3f sys %.3f wall %.3f\n", cpu_seconds(r0.ru_utime, r1.ru_utime),
                     cpu_seconds(r0.ru_stime, r1.ru_stime), s);
        return rc == 0 ? s : -1;
    };
    auto run_ours = [&](Phase& p) -> double {
        struct rusage r0 {}, r1 {};
        ::getrusage(RUSAGE_SELF, &r0);
        bench::Program::Run run = ours.update();
        ::getrusage(RUSAGE_SELF, &r1);
        std::fprintf(stderr, "cpu %s user %.3f sys %.3f wall %.3f\n", p.name, cpu_seconds(r0.ru_utime, r1.ru_utime),
                     cpu_seconds(r0.ru_stime, r1.ru_stime), run.seconds);
        p.sent = run.sent;
        if (const char* keep = std::getenv("BENCH_KEEP_LOG")) {
            FILE* f = std::fopen((std::string(keep) + "." + p.name).c_str(), "w");
            for (const auto& l : run.lines) std::fprintf(f, "%s\n", l.c_str());
            std::fclose(f);
        }
        return run.seconds;
    };

    // Both tools once, in the order given; false when either failed.
    auto run_both = [&](Phase& p, int round, bool ours_first, double& ours, double& lftp) {
        if (ours_first) {
            ours = run_ours(p);
            lftp = run_lftp(round);
        } else {
            lftp = run_lftp(round);
            ours = run_ours(p);
        }
        if (ours >= 0 && lftp >= 0) return true;
        std::fprintf(stderr, "%s: %s failed\n", p.name, ours < 0 ? "our Update" : "lftp");
        return false;
    };

    std::vector<Phase> phases = {{"first"}, {"nochange"}, {"touched"}};
    // The first Update, once per site, each tool into folders of its own.
    std::vector<double> ours_first, lftp_first;
    for (int round = 0; round < first_rounds; ++round) {
        Phase& p = phases[0];
        ours.select_site(of_round("S", round));
        double ours = 0, lftp = 0;
        if (!run_both(p, round, round % 2 == 0, ours, lftp)) return 1;
        std::printf("first round %d: ours %.3f s (%zu files sent)   lftp %.3f s\n", round + 1, ours, p.sent, lftp);
        ours_first.push_back(ours);
        lftp_first.push_back(lftp);
    }
    phases[0].ours = median(ours_first);
    phases[0].lftp = median(lftp_first);
    const int last = first_rounds - 1;
    std::time_t later = std::time(nullptr);
    for (std::size_t k = 1; k < phases.size(); ++k) {
        Phase& p = phases[k];
        std::vector<double> ours_times, lftp_times;
        for (int round = 0; round < later_rounds; ++round) {
            if (k == 2) {
                // Ten files, one in each of ten folders, changed a little later
                // than at the round before.
                later += 120;
                for (int i = 0; i < touched; ++i) {
                    std::string f = local + "/d" + std::to_string(100 + i * 17) + "/page107.htm";
                    struct timespec ts[2] = {{later, 0}, {later, 0}};
                    ::utimensat(AT_FDCWD, f.c_str(), ts, 0);
                }
            }
            // The tools take turns at going first.
            double ours = 0, lftp = 0;
            if (!run_both(p, last, (k + std::size_t(round)) % 2 == 0, ours, lftp)) return 1;
            std::printf("%s round %d: ours %.3f s (%zu files sent)   lftp %.3f s\n", p.name, round + 1, ours, p.sent,
                        lftp);
            ours_times.push_back(ours);
            lftp_times.push_back(lftp);
        }
        p.ours = median(ours_times);
        p.lftp = median(lftp_times);
    }
    // BENCH_REPEAT_NOCHANGE=N: N more no-change Updates of ours, for profiling.
    if (const char* n = std::getenv("BENCH_REPEAT_NOCHANGE"))
        for (int i = 0, times = std::atoi(n); i < times; ++i) {
            Phase extra{"extra"};
            std::printf("extra nochange %.3f s\n", run_ours(extra));
        }
    if (const char* keep = std::getenv("BENCH_KEEP_LOG")) {
        core::global_facts().log.flush();
        fs::copy_file(log_path, std::string(keep) + ".log", fs::copy_options::overwrite_existing);
    }
    std::size_t ours_files = 0, lftp_files = 0;
    for (int round = 0; round < first_rounds; ++round) {
        ours_files += bench::files_under(root + of_round("/ours", round));
        lftp_files += bench::files_under(root + of_round("/lftp", round));
    }
    ours.close();

    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    const std::size_t all = folders * files_per_folder;
    std::printf("site: %d folders, %zu files; on the server, %d copies each: ours %zu, lftp %zu\n", folders, all,
                first_rounds, ours_files, lftp_files);
    for (const auto& b : ours.boxes) std::printf("message box: %s\n", b.c_str());
    for (const auto& p : phases)
        std::printf("%-9s ours %8.3f s (%zu files sent)   lftp %8.3f s   (medians of the rounds)\n", p.name, p.ours,
                    p.sent, p.lftp);
    std::printf("peak_rss_mib %ld\n", ru.ru_maxrss / 1024);
    for (const auto& p : phases) std::printf("ratio %s %.3f\n", p.name, p.ours / p.lftp);
    return ours_files == all * first_rounds && lftp_files == all * first_rounds ? 0 : 1;
}
