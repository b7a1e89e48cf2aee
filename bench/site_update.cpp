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
// third site and lftp's third folder.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench_util.h"
#include "bench/site_chains.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "platform/loop.h"
#include "platform/secrets.h"
#include "platform/term.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "settings/site_fields.h"
#include "tests/support/ftp_servers.h"
#include "tools/datafile.h"
#include "tree/tree.h"

namespace site_id = settings::site_id;

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds_since;

// BENCH_FOLDERS makes a smaller site for profiling.
const int folders = std::getenv("BENCH_FOLDERS") ? std::max(1, std::atoi(std::getenv("BENCH_FOLDERS"))) : 200;
constexpr int files_per_folder = 50;
constexpr int touched = 10;

double cpu_seconds(const timeval& a, const timeval& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_usec - a.tv_usec) / 1e6;
}

// The log file from byte `from` on, line by line without date and time.
std::vector<std::string> log_lines(const std::string& path, std::size_t from) {
    core::global_facts().log.flush();
    std::string text = ftp_test::read_file(path);
    std::vector<std::string> out;
    std::size_t pos = std::min(from, text.size());
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        std::size_t cut = line.find(' ', line.find(' ') + 1);  // "15.12.2026 10:56:53 message"
        out.push_back(cut == std::string::npos ? line : line.substr(cut + 1));
        pos = end + 1;
    }
    return out;
}

std::size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

std::size_t files_under(const std::string& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        n += it->is_regular_file();
    return n;
}

struct Phase {
    const char* name;
    double ours = 0, lftp = 0;
    std::size_t sent = 0;  // by our run
};

constexpr int first_rounds = 3;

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
    std::string error, sites;
    for (int k = 0; k < first_rounds; ++k)
        sites += bench::site_chains(of_round("S", k), local, of_round("/ours", k), server.port());
    if (!build_data_file(ftp_test::read_file(std::string(BL_SOURCE_DIR) + "/resources/brisklane_dat.txt") + sites,
                         program + "/brisklane.dat", error)) {
        std::fprintf(stderr, "data file: %s\n", error.c_str());
        return 1;
    }
    // The password is typed into its question; any other dialog closes at once.
    plat::set_dialog_hook([](plat::Win d) {
        plat::Win field = plat::child_by_id(d, 11001);
        if (field == plat::no_win) return;
        plat::set_text(field, ftp_test::Vsftpd::password);
        plat::click(plat::child_by_id(d, 1));
    });
    std::vector<std::string> boxes;
    plat::set_message_box_hook([&boxes](const plat::MessageBoxInfo& m) {
        boxes.push_back(m.text);
        return plat::ans_ok;
    });
    plat::set_program_folder(program);
    plat::Win main_win = app::main_window_create();
    plat::process_pending();
    core::cfgi_replace("_options_", core::key::behavior_show, 0);  // no tip of the day
    // The log file keeps every line of the runs, for counting what they sent;
    // the log box is cleared at its limit as the shipped options say.
    core::cfgi_replace("_options_", core::key::log_clear_logfile, 0);
    const std::string log_path = program + "/brisklane.log";
    // A site is chosen as the user would: its line in the list.
    auto select_site = [main_win](const std::string& site) {
        plat::Win list = core::global_facts().site_list;
        for (int i = 0; i < plat::list_count(list); ++i)
            if (plat::list_item(list, i) == site) plat::list_select(list, i);
        plat::send(main_win, plat::Event::control(core::id_site_list, list, plat::Note::selchanged));
    };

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
        core::global_facts().log.flush();
        std::size_t mark = ftp_test::read_file(log_path).size();
        auto t = Clock::now();
        struct rusage r0 {}, r1 {};
        ::getrusage(RUSAGE_SELF, &r0);
        plat::send(main_win, plat::Event::menu(core::cmd_update));
        double s = seconds_since(t);
        ::getrusage(RUSAGE_SELF, &r1);
        std::fprintf(stderr, "cpu %s user %.3f sys %.3f wall %.3f\n", p.name, cpu_seconds(r0.ru_utime, r1.ru_utime),
                     cpu_seconds(r0.ru_stime, r1.ru_stime), s);
        auto lines = log_lines(log_path, mark);
        p.sent = count_prefix(lines, "Sending ");
        if (const char* keep = std::getenv("BENCH_KEEP_LOG")) {
            FILE* f = std::fopen((std::string(keep) + "." + p.name).c_str(), "w");
            for (const auto& l : lines) std::fprintf(f, "%s\n", l.c_str());
            std::fclose(f);
        }
        if (count_prefix(lines, "Updating finished") == 0) {
            for (std::size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
                std::fprintf(stderr, "log: %s\n", lines[i].c_str());
            return -1;
        }
        return s;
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
        select_site(of_round("S", round));
        double ours = 0, lftp = 0;
        if (!run_both(p, round, round % 2 == 0, ours, lftp)) return 1;
        std::printf("first round %d: ours %.3f s (%zu files sent)   lftp %.3f s\n", round + 1, ours, p.sent, lftp);
        ours_first.push_back(ours);
        lftp_first.push_back(lftp);
    }
    phases[0].ours = median(ours_first);
    phases[0].lftp = median(lftp_first);
    const int last = first_rounds - 1;
    for (std::size_t k = 1; k < phases.size(); ++k) {
        Phase& p = phases[k];
        if (k == 2) {
            // Ten files, one in each of ten folders, changed a little later.
            std::time_t later = std::time(nullptr) + 120;
            for (int i = 0; i < touched; ++i) {
                std::string f = local + "/d" + std::to_string(100 + i * 17) + "/page107.htm";
                struct timespec ts[2] = {{later, 0}, {later, 0}};
                ::utimensat(AT_FDCWD, f.c_str(), ts, 0);
            }
        }
        // The tools take turns at going first.
        if (!run_both(p, last, k % 2 == 0, p.ours, p.lftp)) return 1;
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
        ours_files += files_under(root + of_round("/ours", round));
        lftp_files += files_under(root + of_round("/lftp", round));
    }
    plat::request_close(main_win);
    plat::process_pending();

    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    const std::size_t all = folders * files_per_folder;
    std::printf("site: %d folders, %zu files; on the server, %d copies each: ours %zu, lftp %zu\n", folders, all,
                first_rounds, ours_files, lftp_files);
    for (const auto& b : boxes) std::printf("message box: %s\n", b.c_str());
    for (const auto& p : phases)
        std::printf("%-9s ours %8.3f s (%zu files sent)   lftp %8.3f s%s\n", p.name, p.ours, p.sent, p.lftp,
                    &p == &phases[0] ? "   (medians of the rounds)" : "");
    std::printf("peak_rss_mib %ld\n", ru.ru_maxrss / 1024);
    for (const auto& p : phases) std::printf("ratio %s %.3f\n", p.name, p.ours / p.lftp);
    return ours_files == all * first_rounds && lftp_files == all * first_rounds ? 0 : 1;
}
