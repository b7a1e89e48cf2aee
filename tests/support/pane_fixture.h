// The real main window showing one site whose local folder is a temporary
// folder of the test; the user's clicks, keys and menu commands on its panes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "panes/panes_internal.h"
#include "platform/scrollbars.h"
#include "platform/testing.h"
#include "tests/support/fixture.h"
#include "tests/support/settle.h"
#include "transfer/decisions_internal.h"
#include "tree/tree.h"

namespace testing_support {

class PaneTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        static int n = 0;
        dir_ = (std::filesystem::temp_directory_path() /
                ("bl_pane_" + std::to_string(::getpid()) + "_" + std::to_string(++n)))
                   .string();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        plat::set_popup_hook(nullptr);
        AppTest::TearDown();
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts the main window showing the site, whose local folder is dir_.
    // `config` goes first, so its settings win over the ones given here.
    void start_site(const std::string& types = "*.htm,*.gif,*.txt", const std::string& config = "") {
        auto q = [](const std::string& s) { return plat::Term::Text(s).to_text(); };
        std::string src = shipped_source() + "chain " + q(site_ + "_config") + "\n" + config +
                          "cfg(\"idc_general_localdir\"," + q(dir_) + ")\n" +
                          "cfg(\"idc_ftp_host\",\"ftp.example.org\")\n" +
                          "cfgi(\"idc_connection_update_disconnect\",10011)\n";
        std::size_t at = 0;
        while (at < types.size()) {
            std::size_t comma = types.find(',', at);
            if (comma == std::string::npos) comma = types.size();
            src += "cfg(\"idc_general_types\"," + q(types.substr(at, comma - at) + "\tupload\tdownload\tBINARY\t-no-") + ")\n";
            at = comma + 1;
        }
        using tree::TreeDom;
        TreeDom local = TreeDom::node(' ', site_, true, {TreeDom::node(' ', dir_, false)});
        TreeDom remote = TreeDom::node(' ', site_, true, {TreeDom::node(' ', "/", false)});
        src += "chain " + q(site_ + "_tree") + "\n" + local.to_term().to_text() + "\n";
        src += "chain " + q(site_ + "_tree2") + "\n" + remote.to_term().to_text() + "\n";
        start(new_program_folder(src));
        // No tip of the day opens inside a wait.
        core::cfgi_replace("_options_", core::key::behavior_show, 0);
        auto t = *core::global_facts().treeobject.first();
        local_ = t.local;
        remote_ = t.remote;
        lpane_ = plat::child_by_id(main_, core::id_local_pane);
        rpane_ = plat::child_by_id(main_, core::id_remote_pane);
        ltree_ = plat::child_by_id(lpane_, 1);
        rtree_ = plat::child_by_id(rpane_, 1);
        settle();
    }

    static void settle() { testing_support::settle(); }

    // ---- files on the disk ----
    std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
    // A file of `size` bytes under dir_, its folders made on the way.
    void write(const std::string& rel, std::size_t size = 10) {
        std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
        std::ofstream(path(rel), std::ios::binary) << std::string(size, 'x');
    }
    // Sets a file's last change to a local time.
    void touch(const std::string& rel, int year, int month, int day, int hour, int minute, int second) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        tm.tm_isdst = -1;
        struct utimbuf u{std::mktime(&tm), std::mktime(&tm)};
        ::utime(path(rel).c_str(), &u);
    }

    // ---- file records ----
    // An fl record that matches the file as it is on the disk now.
    transfer::FileRecord record_of(char status, const std::string& rel) const {
        auto info = plat::file_info(path(rel));
        transfer::FileRecord r;
        r.status = status;
        r.rel_path = rel;
        r.time = transfer::FileTime{info->mtime.hour, info->mtime.minute, info->mtime.second,
                                    info->mtime.year, info->mtime.month, info->mtime.day};
        r.size = info->size;
        return r;
    }
    void add_record(const transfer::FileRecord& r) { core::data().append(site_ + "_files", transfer::fl_term(r)); }
    std::vector<std::string> record_paths() const {
        std::vector<std::string> out;
        for (const auto& rec : core::data().walk(site_ + "_files"))
            if (auto r = transfer::fl_from_term(rec.term)) out.push_back(r->rel_path);
        return out;
    }

    // ---- the local tree ----
    tree::Path top() const { return {site_, dir_}; }
    tree::Path at(const std::vector<std::string>& below) const {
        tree::Path p = top();
        p.insert(p.end(), below.begin(), below.end());
        return p;
    }
    // The point in the tree window's client pixels of the item's name (dx 0)
    // or of its box (dx -30).
    plat::Point point_of(tree::TreeObject* t, plat::Win w, const tree::Path& p, int dx = 5) {
        auto hit = t->get_selectionbypath(p);
        EXPECT_TRUE(hit) << "no item at the path";
        if (!hit) return {};
        return {hit->rect.l + dx - plat::win_scroll_pos(w, plat::Bar::horz),
                hit->rect.t + 10 - plat::win_scroll_pos(w, plat::Bar::vert)};
    }
    void click(const tree::Path& p, int dx = 5, int button = plat::btn_left) {
        plat::Point pt = point_of(local_, ltree_, p, dx);
        plat::mouse_user(ltree_, plat::Ev::mousedown, pt.x, pt.y, button);
        plat::mouse_user(ltree_, plat::Ev::mouseup, pt.x, pt.y, button);
        settle();
    }
    // A click on the folder's box, which opens or closes it.
    void open(const tree::Path& p) { click(p, -30); }
    void command(int id) {
        plat::send(main_, plat::Event::menu(id));
        settle();
    }
    // "letter name" of every item in the folder, folders as "+ name".
    std::vector<std::string> shown(const tree::Path& folder) const {
        std::vector<std::string> out;
        for (const auto& c : local_->get_item_nondeterm(folder))
            out.push_back(c.is_node ? "+ " + c.name : std::string(1, c.box) + " " + c.name);
        return out;
    }
    char letter(const tree::Path& p) const {
        auto item = local_->get_item(p);
        return item && !item->is_node ? item->box : '?';
    }
    bool menu_enabled(int id) const {
        auto m = plat::menu_find(main_, id);
        return m && m->enabled;
    }

    std::string site_ = "Site";
    std::string dir_;
    tree::TreeObject* local_ = nullptr;
    tree::TreeObject* remote_ = nullptr;
    plat::Win lpane_ = plat::no_win, rpane_ = plat::no_win, ltree_ = plat::no_win, rtree_ = plat::no_win;
};

}  // namespace testing_support
