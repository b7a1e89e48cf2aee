// Opening a local folder of 10,000 files in the real main window's local
// pane: the folder is listed, every file gets its letter from the site's
// 10,000 file records and the tree repaints; timed beside a plain listing
// of the same folder (readdir and lstat of every entry). Then the folder
// browser's sort of 100,000 sub-folder names beside std::sort of the same
// names. Prints the times and, last, "ratio open X" (ours / the plain
// listing's) and "ratio sort_names X" (ours / std::sort's).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench_util.h"
#include "controls/dirdlg.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "platform/files.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "platform/store.h"
#include "platform/testing.h"
#include "transfer/decisions_internal.h"
#include "tree/tree.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int files = 10000, rounds = 7;
const std::string site = "Bench";

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 100,000 names as a big folder holds them: mixed case, some repeated.
std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    names.reserve(100000);
    std::uint32_t seed = 12345;
    for (int i = 0; i < 100000; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::string n = (seed >> 16) % 3 == 0 ? "Folder_" : "folder_";
        n += std::to_string((seed >> 8) % 90000);
        names.push_back(std::move(n));
    }
    return names;
}

void settle() {
    for (int i = 0; i < 4; ++i) plat::process_pending();
}

// The site's data: its settings, its tree with the local folder closed and
// a record for every other file.
void site_make(const std::string& data_file, const std::string& local) {
    auto store = plat::Store::open(data_file);
    using plat::Term;
    auto cfg = [](const std::string& k, const std::string& v) { return Term::Comp("cfg", {Term::Text(k), Term::Text(v)}); };
    const std::string config = site + "_config";
    store->append(config, cfg(core::key::general_localdir, local));
    store->append(config, cfg(core::key::ftp_host, "127.0.0.1"));
    for (const char* mask : {"*.htm", "*.html", "*.css", "*.gif", "*.jpg", "*.png"})
        store->append(config, cfg(core::key::general_types, std::string(mask) + "\tupload\tdownload\tASCII\t-no-"));
    using tree::TreeDom;
    store->append(site + "_tree", TreeDom::node(' ', site, true, {TreeDom::node(' ', local, false)}).to_term());
    store->append(site + "_tree2", TreeDom::node(' ', site, true, {TreeDom::node(' ', "/", false)}).to_term());
    for (int i = 0; i < files; i += 2) {
        std::string name = "page" + std::to_string(i) + ".html";
        auto info = plat::file_info(local + "/" + name);
        transfer::FileRecord r;
        r.status = 'U';
        r.rel_path = name;
        r.time = transfer::FileTime{info->mtime.hour, info->mtime.minute, info->mtime.second,
                                    info->mtime.year, info->mtime.month, info->mtime.day};
        r.size = info->size;
        store->append(site + "_files", transfer::fl_term(r));
    }
    store->close();
}

}  // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::app_init();
    auto dir = std::filesystem::temp_directory_path() / ("pane_open_" + std::to_string(getpid()));
    const std::string local = (dir / "www").string();
    std::filesystem::create_directories(local);
    for (int i = 0; i < files; ++i) std::ofstream(local + "/page" + std::to_string(i) + ".html") << "<p>" << i << "</p>";
    std::filesystem::copy_file(std::string(BL_BUILD_DIR) + "/brisklane.dat", dir / "brisklane.dat");
    site_make((dir / "brisklane.dat").string(), local);

    plat::set_dialog_hook([](plat::Win) {});
    plat::set_message_box_hook([](const plat::MessageBoxInfo&) { return int(plat::ans_ok); });
    plat::set_program_folder(dir.string());
    plat::Win main = app::main_window_create();
    settle();
    tree::TreeObject* t = core::global_facts().treeobject.first()->local;
    plat::Win tw = t->window();
    const tree::Path top = {site, local};

    std::vector<double> ours, plain;
    std::size_t shown = 0, listed = 0;
    for (int r = 0; r < rounds; ++r) {
        // The folder closed and empty again, as a fresh site shows it.
        t->replace_item({site}, *t->get_item(top), tree::TreeDom::node(' ', local, false));
        t->invalidate();
        settle();
        auto hit = t->get_selectionbypath(top);
        int x = hit->rect.l - 30 - plat::win_scroll_pos(tw, plat::Bar::horz);
        int y = hit->rect.t + 10 - plat::win_scroll_pos(tw, plat::Bar::vert);
        auto t0 = Clock::now();
        plat::mouse_user(tw, plat::Ev::mousedown, x, y, plat::btn_left);
        plat::mouse_user(tw, plat::Ev::mouseup, x, y, plat::btn_left);
        plat::update_window(tw);
        ours.push_back(ms_since(t0));
        shown = t->get_item(top)->children.size();

        t0 = Clock::now();
        listed = bench::plain_listing(local).regular;
        plain.push_back(ms_since(t0));
    }
    double a = median(ours), b = median(plain);
    std::printf("open and repaint a folder of %zu files: ours %.1f ms, plain listing (%zu files) %.1f ms\n", shown, a,
                listed, b);

    const std::vector<std::string> names = folder_names();
    std::vector<double> sorting, reference;
    std::size_t kept = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        kept = controls::dirdlg_sort_names(names).size();
        sorting.push_back(ms_since(t0));
        t0 = Clock::now();
        std::vector<std::string> copy = names;
        std::sort(copy.begin(), copy.end());
        reference.push_back(ms_since(t0));
    }
    const double c = median(sorting), d = median(reference);
    std::printf("sort %zu folder names (%zu kept): ours %.1f ms, std::sort %.1f ms\n", names.size(), kept, c, d);
    std::printf("ratio open %.3f\n", a / b);
    std::printf("ratio sort_names %.3f\n", c / d);

    plat::request_close(main);
    settle();
    std::filesystem::remove_all(dir);
    return shown == static_cast<std::size_t>(files) ? 0 : 1;
}
