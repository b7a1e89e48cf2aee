// The shares of a network server: smbclient lists them while a small wait
// dialog stays up; its output comes through a pipe when it ends, and
// Cancel ends it. Nothing is written to disk and no shell runs.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "controls/dirdlg.h"
#include "core/globals.h"
#include "platform/dialogs.h"
#include "platform/gui.h"
#include "platform/process.h"

namespace controls {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Win;

namespace {

// Runs one smbclient listing and turns its output into share names. dirdlg_list_shares checks the
// server name, starts the process with a hidden helper window as its listener, and blocks in the
// modal wait dialog. The process end reaches netlistres_eh, which closes the dialog; Cancel or the
// close box ends the process instead. Either way control comes back to dirdlg_list_shares, which
// reads the output, frees the process and parses. The handlers meet in one shared ShareFacts.
constexpr int id_cancel = 2;

// The listing in progress: its helper window, wait dialog and process.
struct ShareFacts {
    Win temp_win = plat::no_win;
    Win temp_dlg = plat::no_win;
    // Not 0 only while a listing is taken to be running; whoever ends it sets 0, which tells the
    // others that nothing is left to kill.
    plat::ProcessId temp_app_id = 0;
};
ShareFacts& sf() { return core::module_facts<ShareFacts>(); }

void end_wait() {
    if (Win d = sf().temp_dlg; plat::alive(d)) plat::destroy(d);
}

Answer netlistres_eh(Win, const Event& e) {
    if (e.kind == Ev::destroy) {
        sf().temp_win = plat::no_win;
        return Answer::done();
    }
    if (e.kind != Ev::native || e.msg != plat::nm_process_ended) return Answer::declined();
    if (sf().temp_app_id == 0 || e.wparam != sf().temp_app_id) return Answer::declined();
    // Cleared before the dialog goes, so dirdlg_list_shares doesn't take this for the close box
    // and kill a process that has ended.
    sf().temp_app_id = 0;
    end_wait();
    return Answer::done();
}

Answer dlg_wait_for_retrieving_network_pathes_eh(Win dlg, const Event& e) {
    switch (e.kind) {
        case Ev::create:
            sf().temp_dlg = dlg;
            // The end may have been told before the dialog stood.
            if (sf().temp_app_id == 0 || !plat::process_running(sf().temp_app_id)) plat::destroy(dlg);
            return Answer::done();
        case Ev::control:
            if (e.id != id_cancel) return Answer::declined();
            plat::process_kill(sf().temp_app_id);
            sf().temp_app_id = 0;
            plat::destroy(dlg);
            return Answer::done();
        case Ev::destroy: sf().temp_dlg = plat::no_win; return Answer::done();
        default: return Answer::declined();
    }
}

plat::DlgTemplate wait_template() {
    plat::DlgTemplate t;
    t.r = plat::Rect{50, 40, 196, 66};
    t.title = "Wait for retrieving network pathes";
    t.style = plat::dlg_title | plat::dlg_sysmenu;
    t.items = {plat::DlgItem{plat::Ctl::push_button, "", id_cancel, plat::Rect{21, 7, 125, 20}, "&Cancel",
                             plat::is_group | plat::is_tabstop}};
    return t;
}

// A share name becomes a path component: a plain name only.
bool plain_name(const std::string& n) {
    if (n.empty() || n == "." || n == "..") return false;
    // The cast keeps bytes from 128 up, as in UTF-8 names, from turning negative where char is
    // signed and being refused as control characters.
    return std::none_of(n.begin(), n.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127;
    });
}

}  // namespace

bool dirdlg_server_name_ok(const std::string& name) {
    // The empty test must come before name[0] is read. A leading "-" would make smbclient take the
    // name for an option.
    if (name.empty() || name[0] == '-' || name.size() > 255) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

std::vector<std::string> dirdlg_parse_shares(const std::string& output) {
    std::vector<std::string> names;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Disk|", 0) != 0) continue;
        const std::string rest = line.substr(5);
        // "Disk|Public|Common files" gives "Public"; with no second bar, find returns npos and the
        // whole rest is the name.
        const std::string name = rest.substr(0, rest.find('|'));
        if (plain_name(name)) names.push_back(name);
    }
    return names;
}

std::vector<std::string> dirdlg_list_shares(const std::string& server, Win owner) {
    if (server.size() < 3 || server.compare(0, 2, "//") != 0) return {};
    const std::string name = server.substr(2);
    if (!dirdlg_server_name_ok(name)) return {};
    ShareFacts& f = sf();
    // A helper left from an earlier call goes before the new one is stored, because its destroy
    // event clears temp_win.
    if (plat::alive(f.temp_win)) plat::destroy(f.temp_win);
    Win parent = plat::main_window() ? plat::main_window() : owner;
    Win helper = plat::create_child(parent, 0, plat::Rect{0, 0, 1, 1}, "", plat::st_invisible | plat::st_disabled, netlistres_eh);
    f.temp_win = helper;
    plat::set_native_delivery(helper, true);
    const plat::ProcessId p = plat::process_start(helper, {"smbclient", "-L", name, "-N", "-g"});
    if (p == 0) {
        plat::destroy(helper);
        return {};
    }
    // Must be set before the dialog opens: its create handler closes it at once when the id is 0.
    f.temp_app_id = p;
    plat::dialog_modal(owner ? owner : plat::desktop(), wait_template(), dlg_wait_for_retrieving_network_pathes_eh);
    // The close box ends the listing as Cancel does.
    if (sf().temp_app_id == p) {
        plat::process_kill(p);
        sf().temp_app_id = 0;
    }
    // Read before process_forget drops the process, and parsed however the dialog was closed.
    const std::string out = plat::process_output(p);
    plat::process_forget(p);
    if (plat::alive(helper)) plat::destroy(helper);
    return dirdlg_parse_shares(out);
}

}  // namespace controls
