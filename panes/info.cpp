// Info on the local selection: a file's size and date, or a folder's
// counts of files and new files, with the site's name, host and folder.
#include <cstdio>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/ids.h"
#include "core/keys.h"
#include "panes/pane_facts_internal.h"
#include "platform/gui.h"
#include "platform/dialogs.h"
#include "platform/pointer.h"
#include "platform/scope_guard.h"

namespace panes {

using plat::Answer;
using plat::Ctl;
using plat::DlgItem;
using plat::Rect;
using tree::Path;

namespace {

// Pairs a text with the id of the dialog item that shows it; the ids must agree with those in the
// templates.
struct Field {
    int id;
    std::string value;
};

DlgItem label(int id, Rect r, const std::string& text) { return DlgItem{Ctl::static_text, "", id, r, text, plat::is_none}; }
// An edit field scrolls sideways, so a name or path longer than its box can still be read;
// info_dialog makes it read-only.
DlgItem edit(int id, Rect r) { return DlgItem{Ctl::edit, "", id, r, "", plat::is_autohscroll | plat::is_tabstop}; }
// Starts empty: info_dialog finds it by id and puts the text in.
DlgItem value(int id, Rect r) { return DlgItem{Ctl::static_text, "", id, r, "", plat::is_none}; }
DlgItem group(int id, Rect r, const std::string& text) { return DlgItem{Ctl::group_box, "", id, r, text, plat::is_none}; }
// Id 1 is the button dlg_info_eh gives the focus to when the dialog opens.
DlgItem ok(Rect r) { return DlgItem{Ctl::push_button, "", 1, r, "&OK", plat::is_default | plat::is_tabstop}; }

// The "Site info" group of both dialogs, its top at top: the site's name,
// host and local folder, each label ending at label_right and its value
// five units after it.
void add_site_info(plat::DlgTemplate& t, int top, int label_right) {
    struct Row {
        int label_id, value_id;
        const char* text;
        bool editable;
    };
    static const Row rows[] = {
        {10046, 10048, "Site name:", false},
        {10044, 10049, "Host:", false},
        {10045, 10050, "Local folder:", true},
    };
    // The frame is 45 units high: three rows of 10 start 10 below its top and leave 5 at the
    // bottom. With top 70 it spans 70 to 115, with rows at 80, 90 and 100.
    t.items.push_back(group(10047, {10, top, 190, top + 45}, "Site info"));
    int y = top + 10;
    for (const auto& r : rows) {
        t.items.push_back(label(r.label_id, {15, y, label_right, y + 10}, r.text));
        // The right edge stays at 180 whatever the label width, so values line up with the other
        // group: label_right 65 gives 70 to 180.
        const Rect at{label_right + 5, y, 180, y + 10};
        t.items.push_back(r.editable ? edit(r.value_id, at) : value(r.value_id, at));
        y += 10;
    }
}

plat::DlgTemplate file_info_template() {
    plat::DlgTemplate t;
    t.r = Rect{0, 0, 200, 150};
    t.title = "Info";
    t.style = plat::dlg_title | plat::dlg_sysmenu;
    t.items = {group(10057, {10, 5, 190, 60}, "File info"),
               label(10053, {15, 15, 65, 25}, "Filename:"),   edit(10061, {70, 15, 180, 25}),
               label(10054, {15, 25, 65, 35}, "Path:"),       edit(10060, {70, 25, 180, 35}),
               label(10055, {15, 36, 65, 46}, "File size:"),  value(10058, {70, 36, 180, 46}),
               label(10056, {15, 46, 65, 56}, "Date:"),       value(10059, {70, 46, 180, 56})};
    // Top 70 leaves 10 units below the file group, which ends at 60. The site group then ends at
    // 115, above the button at 130.
    add_site_info(t, 70, 65);
    t.items.push_back(ok({80, 130, 120, 142}));
    return t;
}

plat::DlgTemplate folder_info_template() {
    plat::DlgTemplate t;
    t.r = Rect{0, 0, 200, 125};
    t.title = "Folder info";
    t.style = plat::dlg_title | plat::dlg_sysmenu;
    // The site group comes first here and ends at 50, so the folder group can start at 55. A
    // label_right of 60 puts the values at 65, as in the rows below.
    add_site_info(t, 5, 60);
    t.items.insert(t.items.end(), {
        group(10051, {10, 55, 190, 100}, "Folder info"),
        label(10038, {15, 65, 60, 75}, "Name:"),       edit(10039, {65, 65, 180, 75}),
        label(10040, {15, 76, 60, 86}, "Files:"),      value(10041, {65, 76, 180, 86}),
        label(10042, {15, 86, 60, 96}, "New files:"),  value(10043, {65, 86, 180, 96}),
        ok({80, 105, 120, 117}),
    });
    return t;
}

// The dialog package: the fields filled, edit fields read-only, a non-empty
// title in place of the caption.
void info_dialog(plat::Win parent, plat::DlgTemplate t, const std::string& title, const std::vector<Field>& fields) {
    if (!title.empty()) t.title = title;
    // Matching is by id: a field without an item is dropped silently, and an item without a field
    // keeps its template text.
    for (auto& item : t.items)
        for (const auto& f : fields)
            if (item.id == f.id) item.text = f.value;
    // Holding t by reference works because a modal dialog returns after it has closed, so t
    // outlives the handler's calls.
    plat::dialog_modal(parent, t, [&t](plat::Win w, const plat::Event& e) {
        // Read-only is a state of the live control, so it is set once the dialog's children exist.
        // The event then goes on to dlg_info_eh for placing and focus.
        if (e.kind == plat::Ev::create)
            for (const auto& item : t.items)
                if (item.kind == Ctl::edit) plat::edit_set_read_only(plat::child_by_id(w, item.id), true);
        return dlg_info_eh(w, e);
    });
}

std::string unsigned_text(std::uint64_t n) { return std::to_string(n); }

// Three files of 4096 bytes together read "3 (4096 bytes)".
std::string count_text(const SizeCount& c) { return unsigned_text(c.count) + " (" + unsigned_text(c.bytes) + " bytes)"; }

// Day comes before month and nothing is padded with zeros, so 09:07:03 shows as 9:7:3. Six numbers
// of up to ten digits, six separator characters and the end mark need 67 of the 80 bytes.
std::string date_text(const plat::LocalTime& t) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%u-%u-%u, %u:%u:%u", unsigned(t.day), unsigned(t.month), unsigned(t.year),
                  unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
    return buf;
}

struct SiteInfo {
    std::string local_dir, host;
};

// Both settings must exist: if either is missing there is no result, and the Info command is
// declined before a dialog opens.
std::optional<SiteInfo> site_info(const std::string& site) {
    const std::string config = site + "_config";
    auto dir = core::cfg_get(config, core::key::general_localdir);
    auto host = core::cfg_get(config, core::key::ftp_host);
    if (!dir || !host) return std::nullopt;
    return SiteInfo{*dir, *host};
}

std::optional<Answer> file_info(const tree::Selection& sel) {
    // An empty folder has no site name in front, and the lines below read front() and begin() + 1.
    if (sel.folder.empty()) return Answer::declined();
    // The first name is the site, not a folder on disk: {"site", "/w", "img"} gives "/w/img/",
    // ready for the file name.
    const std::string folder_text = tree_path_join(Path(sel.folder.begin() + 1, sel.folder.end()), local_sep);
    const std::string& site = sel.folder.front();
    auto info = site_info(site);
    if (!info) return Answer::declined();
    // The exact name: "*" and "?" are characters of it, no pattern.
    auto file = plat::file_info(folder_text + sel.item.name);
    // The tree may be older than the disk: a file that is gone, or has become a folder, is
    // declined.
    if (!file || !file->is_regular) return Answer::declined();
    info_dialog(core::global_facts().main, file_info_template(), sel.item.name,
                {{10061, sel.item.name},
                 {10060, folder_text},
                 {10058, unsigned_text(file->size)},
                 {10059, date_text(file->mtime)},
                 {10048, site},
                 {10049, info->host},
                 {10050, info->local_dir}});
    return Answer::done();
}

// A site's own node, with no folder above it, is declined: it stands for no folder on disk.
Answer folder_info(plat::Win pane, const tree::Selection& sel) {
    if (!sel.item.is_node || sel.folder.empty()) return Answer::declined();
    auto& pf = pane_facts();
    // A count is running already (this one came in while it waited).
    if (pf.counting) return Answer::done();
    // For the site's top folder this is empty and the item's name is the whole path; deeper down
    // it ends with a separator, so the name can follow.
    const std::string folder_text = tree_path_join(Path(sel.folder.begin() + 1, sel.folder.end()), local_sep);
    const std::string site = sel.folder.front();
    auto info = site_info(site);
    if (!info) return Answer::declined();
    const auto types = core::cfg_all(site + "_config", core::key::general_types);
    // The shared totals are cleared first, so code that runs while the count handles events does
    // not read the last folder's figures.
    pf.files_size.set(SizeCount{});
    pf.newfiles_size.set(SizeCount{});

    SizeCount all, fresh;
    {
        plat::Win main = core::global_facts().main;
        pf.counting = true;
        // Runs at the end of this block, also when the count throws. Otherwise the flag would stay
        // set and later folder counts would return at once. The block closes before the dialog
        // opens, so the arrow is back by then.
        plat::ScopeGuard done([main] {
            pane_facts().counting = false;
            plat::set_cursor_resource(main, plat::cur_arrow);
        });
        plat::set_cursor_resource(main, plat::cur_wait);
        const auto records = transfer::site_records(site + "_files");
        // The added separator makes the prefix match whole folder names and leaves record paths
        // relative to the local folder.
        folder_info_count(types, *records, info->local_dir + local_sep, folder_text + sel.item.name, all, fresh);
    }
    pf.files_size.set(all);
    pf.newfiles_size.set(fresh);
    info_dialog(pane, folder_info_template(), "",
                {{10048, site},
                 {10049, info->host},
                 {10050, info->local_dir},
                 {10039, sel.item.name},
                 {10041, count_text(all)},
                 {10043, count_text(fresh)}});
    return Answer::done();
}

}  // namespace

// Acts on creation alone and declines other events, leaving them to the dialog's default handling.
plat::Answer dlg_info_eh(plat::Win w, const plat::Event& e) {
    if (e.kind != plat::Ev::create) return Answer::declined();
    core::centre_over_main(w);
    plat::set_focus(plat::child_by_id(w, 1));
    return Answer::done();
}

// Declines when there is no local tree or no selection. The file dialog belongs to the main
// window, the folder dialog to the pane.
std::optional<Answer> info_command(plat::Win pane) {
    auto trees = tree_objects_get();
    if (!trees || !trees->local) return Answer::declined();
    auto sel = trees->local->tree_getsel();
    if (!sel) return Answer::declined();
    if (!sel->item.is_node) return file_info(*sel);
    return folder_info(pane, *sel);
}

}  // namespace panes
