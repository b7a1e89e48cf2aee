// A large site end to end against its own vsftpd on loopback, beside lftp's
// "mirror -R --only-newer": 50,000 files of 1 to 8 KiB in 500 folders.
//   first     the first Update (every file), in this process, over lftp's
//             first mirror into a folder of its own;
//   nochange  a fresh process that starts, connects and updates with nothing
//             to do, over lftp doing the same (median of three each);
//   startup   a fresh process from its start until the main window is shown
//             and idle, with this site's data file, over the same with the
//             shipped data file (median of nine each);
//   open_local opening the site's top local folder in the local pane of such
//             a process, over readdir and lstat of that folder (median of
//             five rounds each, the first open shown beside it);
//   peak_rss  the peak resident memory of the no-change process over lftp's
//             for its no-change mirror.
// The fresh processes are this program again ("child MODE ..."), on a copy
// of the real main window as the program starts it. Prints the figures and
// last one "ratio NAME X" line per case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench_util.h"
#include "bench/site_chains.h"
#include "bench/site_run.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "platform/controls.h"
#include "platform/gui.h"
#include "platform/loop.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "platform/secrets.h"
#include "platform/store.h"
#include "platform/term.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "tests/support/ftp_servers.h"
#include "tools/datafile.h"
#include "tree/tree.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds_since;

// BENCH_FOLDERS makes a smaller site for profiling.
const int folders = std::getenv("BENCH_FOLDERS") ? std::max(1, std::atoi(std::getenv("BENCH_FOLDERS"))) : 500;
constexpr int files_per_folder = 100;
// A start-up takes a tenth of a second, and the processor it lands on
// swings it by a third on some machines: nine of each, taking turns.
constexpr int fresh_rounds = 3, startup_rounds = 9, open_rounds = 5;
const std::string site = "Scale";

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A data file of the shipped source and `more`, without the tip of the day,
// and its log file keeping every line.
bool data_file(const std::string& program, const std::string& more) {
    std::string error;
    fs::create_directories(program);
    if (!build_data_file(ftp_test::read_file(std::string(BL_SOURCE_DIR) + "/resources/brisklane_dat.txt") + more,
                         program + "/brisklane.dat", error)) {
        std::fprintf(stderr, "data file: %s\n", error.c_str());
        return false;
    }
    auto store = plat::Store::open(program + "/brisklane.dat");
    for (const auto& r : store->walk("_options_")) {
        if (core::is_cfgi(r.term, core::key::behavior_show)) store->replace(r.ref, core::cfgi(core::key::behavior_show, 0));
        if (core::is_cfgi(r.term, core::key::log_clear_logfile))
            store->replace(r.ref, core::cfgi(core::key::log_clear_logfile, 0));
    }
    store->close();
    return true;
}

void settle() {
    for (int i = 0; i < 4; ++i) plat::process_pending();
}

// The password is typed into its question; any other dialog closes at once.
void answer_dialogs() {
    bench::answer_password_question();
    plat::set_message_box_hook([](const plat::MessageBoxInfo& m) {
        std::fprintf(stderr, "message box: %s\n", m.text.c_str());
        return plat::ans_ok;
    });
}

// The top local folder closed (untimed), then opened by a click on its box;
// the milliseconds of the open and its repaint.
double open_top(tree::TreeObject& t, const tree::Path& top) {
    plat::Win tw = t.window();
    auto click = [&] {
        auto hit = t.get_selectionbypath(top);
        int x = hit->rect.l - 30 - plat::win_scroll_pos(tw, plat::Bar::horz);
        int y = hit->rect.t + 10 - plat::win_scroll_pos(tw, plat::Bar::vert);
        plat::mouse_user(tw, plat::Ev::mousedown, x, y, plat::btn_left);
        plat::mouse_user(tw, plat::Ev::mouseup, x, y, plat::btn_left);
        plat::update_window(tw);
    };
    if (t.find_item(top)->open) click();
    settle();
    auto t0 = Clock::now();
    click();
    double ms = seconds_since(t0) * 1000;
    if (!t.find_item(top)->open) return -1;
    return ms;
}

// A fresh process of the program: "child MODE PROGRAM T0" with T0 the
// parent's clock when it started this one. Prints its figures.
int child(const std::string& mode, const std::string& program, std::int64_t t0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::app_init();
    answer_dialogs();
    plat::set_program_folder(program);
    plat::Win main_win = app::main_window_create();
    settle();
    std::printf("startup_ms %.3f\n", double(now_ns() - t0) / 1e6);
    int rc = 0;
    if (mode == "open") {
        auto* t = core::global_facts().treeobject.first()->local;
        auto local = core::cfg_get(site + "_config", core::key::general_localdir);
        const tree::Path top = {site, *local};
        std::vector<double> ours, plain;
        std::size_t listed = 0;
        for (int r = 0; r < open_rounds; ++r) {
            ours.push_back(open_top(*t, top));
            auto p0 = Clock::now();
            listed = bench::plain_listing(*local).entries;
            plain.push_back(seconds_since(p0) * 1000);
        }
        std::printf("open_ms %.3f first_ms %.3f plain_ms %.3f shown %zu listed %zu\n", bench::median(ours), ours[0],
                    bench::median(plain), t->find_item(top)->children.size(), listed);
        rc = *std::min_element(ours.begin(), ours.end()) < 0;
    } else if (mode == "nochange") {
        const bench::UpdateRun run = bench::update_run(main_win, program + "/brisklane.log");
        rc = run.seconds < 0;
        std::printf("sent %zu update_s %.3f\n", run.sent, run.seconds);
    }
    plat::request_close(main_win);
    plat::process_pending();
    return rc;
}

// A figure "NAME value" from a child's output; -1 when it is not there.
double figure(const std::string& path, const std::string& name) {
    std::string text = ftp_test::read_file(path);
    std::size_t at = text.find(name + " ");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + name.size() + 1);
}

struct Run {
    double seconds = -1, cpu = 0;
    long peak_kib = 0;
};

Run spawn(const std::vector<std::string>& argv, const std::string& out) {
    struct rusage ru {};
    auto t = Clock::now();
    Run r;
    int rc = bench::run(argv, out, &ru, &r.peak_kib);
    if (rc == 0) r.seconds = seconds_since(t);
    r.cpu = bench::cpu_seconds(ru);
    if (rc != 0) std::fprintf(stderr, "%s failed (%d), its output in %s\n", argv[0].c_str(), rc, out.c_str());
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "child") return child(argv[2], argv[3], std::atoll(argv[4]));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::app_init();
    if (::access("/usr/bin/lftp", X_OK) != 0) {
        std::printf("skipped: lftp is not installed (scripts/deps.sh)\n");
        return 0;
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ftp_test::TempDir dir("scalebench");
    const std::string root = dir / "root", local = dir / "site", program = dir / "program",
                      shipped = dir / "shipped";
    fs::create_directories(root);
    bench::make_site(local, folders, files_per_folder);
    ftp_test::Vsftpd server;
    // Every file takes a passive port, and each tool sends 50,000 of them.
    std::string why = server.start(root, dir.path(), 20000);
    if (!why.empty()) {
        std::printf("skipped: vsftpd: %s\n", why.c_str());
        return 0;
    }
    if (!data_file(program, bench::site_chains(site, local, "/ours", server.port())) || !data_file(shipped, "")) return 1;

    const std::string lftp_login = std::string(ftp_test::Vsftpd::user) + "," + ftp_test::Vsftpd::password;
    auto lftp = [&](const std::string& what) {
        return spawn({"/usr/bin/lftp", "-u", lftp_login, "-p", std::to_string(server.port()), "-e",
                      "mirror -R --only-newer " + local + " /lftp; quit", "127.0.0.1"},
                     dir / ("lftp." + what));
    };

    // first: ours in this process, as site_update runs it, then lftp.
    answer_dialogs();
    plat::set_program_folder(program);
    plat::Win main_win = app::main_window_create();
    settle();
    const bench::UpdateRun first_ours = bench::update_run(main_win, program + "/brisklane.log");
    plat::request_close(main_win);
    plat::process_pending();
    if (first_ours.seconds < 0) return 1;
    const Run first_lftp = lftp("first");
    if (first_lftp.seconds < 0) return 1;
    std::printf("first     ours %8.3f s (%zu files sent, cpu %.3f s)   lftp %8.3f s (cpu %.3f s)\n", first_ours.seconds,
                first_ours.sent, first_ours.cpu, first_lftp.seconds, first_lftp.cpu);

    auto ours_child = [&](const std::string& mode, const std::string& folder, int k) {
        std::string out = dir / (mode + std::to_string(k) + "." + fs::path(folder).filename().string());
        std::vector<std::string> argv = {self, "child", mode, folder, std::to_string(now_ns())};
        // BENCH_PERF=FILE profiles the first no-change process (and each of
        // BENCH_LOOP's, into FILE10, FILE11, ...).
        const char* perf = std::getenv("BENCH_PERF");
        if (perf && mode == "nochange" && (k == 0 || k >= 10))
            argv.insert(argv.begin(), {"/usr/bin/perf", "record", "-F", "2000", "--call-graph", "dwarf,16384", "-o",
                                       k == 0 ? std::string(perf) : perf + std::to_string(k)});
        Run r = spawn(argv, out);
        return std::pair(r, out);
    };

    // BENCH_LOOP=N: only N of our no-change processes after the first
    // Update, each with its start and its Update timed, and no ratio.
    if (const char* loop = std::getenv("BENCH_LOOP")) {
        for (int k = 0; k < std::atoi(loop); ++k) {
            auto [o, out] = ours_child("nochange", program, 10 + k);
            std::printf("nochange  ours %.3f s (cpu %.3f s): start %.1f ms, Update %.3f s\n", o.seconds, o.cpu,
                        figure(out, "startup_ms"), figure(out, "update_s"));
        }
        return 0;
    }
    // nochange and peak_rss, the tools taking turns at going first.
    std::vector<double> nc_ours, nc_lftp, rss_ours, rss_lftp;
    for (int k = 0; k < fresh_rounds; ++k) {
        Run o, l;
        if (k % 2 == 0) {
            o = ours_child("nochange", program, k).first;
            l = lftp("nochange" + std::to_string(k));
        } else {
            l = lftp("nochange" + std::to_string(k));
            o = ours_child("nochange", program, k).first;
        }
        if (o.seconds < 0 || l.seconds < 0) return 1;
        std::printf("nochange  ours %8.3f s (cpu %.3f s) %4ld MiB   lftp %8.3f s (cpu %.3f s) %4ld MiB\n", o.seconds,
                    o.cpu, o.peak_kib / 1024, l.seconds, l.cpu, l.peak_kib / 1024);
        nc_ours.push_back(o.seconds);
        nc_lftp.push_back(l.seconds);
        rss_ours.push_back(double(o.peak_kib));
        rss_lftp.push_back(double(l.peak_kib));
    }

    // startup, with the site and with the shipped data file, taking turns.
    std::vector<double> up_site, up_shipped;
    for (int k = 0; k < startup_rounds; ++k)
        for (const auto& folder : k % 2 == 0 ? std::vector{program, shipped} : std::vector{shipped, program}) {
            auto [r, out] = ours_child("startup", folder, k);
            double ms = figure(out, "startup_ms");
            if (r.seconds < 0 || ms < 0) return 1;
            (folder == program ? up_site : up_shipped).push_back(ms);
        }
    std::printf("startup   site %8.1f ms   shipped %8.1f ms\n", bench::median(up_site), bench::median(up_shipped));

    // open_local in a fresh process of the site.
    auto [open_run, open_out] = ours_child("open", program, 0);
    const double open_ms = figure(open_out, "open_ms"), plain_ms = figure(open_out, "plain_ms");
    if (open_run.seconds < 0 || open_ms < 0 || plain_ms <= 0) return 1;
    std::printf("open_local ours %.3f ms (first %.3f ms, %.0f folders shown)   readdir and lstat %.3f ms\n", open_ms,
                figure(open_out, "first_ms"), figure(open_out, "shown"), plain_ms);

    // BENCH_KEEP=FOLDER keeps the program folder with the site's data file, for
    // profiling, and the one with the shipped data file as FOLDER.shipped.
    if (const char* keep = std::getenv("BENCH_KEEP")) {
        fs::copy(program, keep, fs::copy_options::recursive);
        fs::copy(shipped, std::string(keep) + ".shipped", fs::copy_options::recursive);
    }
    const std::size_t all = std::size_t(folders) * files_per_folder;
    const std::size_t ours_files = bench::files_under(root + "/ours"), lftp_files = bench::files_under(root + "/lftp");
    std::printf("site: %d folders, %zu files; on the server: ours %zu, lftp %zu\n", folders, all, ours_files,
                lftp_files);
    std::printf("ratio first %.3f\n", first_ours.seconds / first_lftp.seconds);
    std::printf("ratio nochange %.3f\n", bench::median(nc_ours) / bench::median(nc_lftp));
    std::printf("ratio startup %.3f\n", bench::median(up_site) / bench::median(up_shipped));
    std::printf("ratio open_local %.3f\n", open_ms / plain_ms);
    std::printf("ratio peak_rss %.3f\n", bench::median(rss_ours) / bench::median(rss_lftp));
    std::fflush(stdout);  // before the site's 150,000 files go, which takes a while
    return ours_files == all && lftp_files == all ? 0 : 1;
}
