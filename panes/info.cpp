// Info on the local selection: a file's size and date, or a folder's
// counts of files and new files, with the site's name, host and folder.
#include <cstdio>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/ids.h"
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

struct Field {
    int id;
    std::string value;
};

DlgItem label(int id, Rect r, const std::string& text) { return DlgItem{Ctl::static_text, "", id, r, text, plat::is_none}; }
DlgItem edit(int id, Rect r) { return DlgItem{Ctl::edit, "", id, r, "", plat::is_autohscroll | plat::is_tabstop}; }
DlgItem value(int id, Rect r) { return DlgItem{Ctl::static_text, "", id, r, "", plat::is_none}; }
DlgItem group(int id, Rect r, const std::string& text) { return DlgItem{Ctl::group_box, "", id, r, text, plat::is_none}; }
DlgItem ok(Rect r) { return DlgItem{Ctl::push_button, "", 1, r, "&OK", plat::is_default | plat::is_tabstop}; }

plat::DlgTemplate file_info_template() {
    plat::DlgTemplate t;
    t.r = Rect{0, 0, 200, 150};
    t.title = "Info";
    t.style = plat::dlg_title | plat::dlg_sysmenu;
    t.items = {group(10057, {10, 5, 190, 60}, "File info"),
               group(10047, {10, 70, 190, 115}, "Site info"),
               label(10053, {15, 15, 65, 25}, "Filename:"),   edit(10061, {70, 15, 180, 25}),
               label(10054, {15, 25, 65, 35}, "Path:"),       edit(10060, {70, 25, 180, 35}),
               label(10055, {15, 36, 65, 46}, "File size:"),  value(10058, {70, 36, 180, 46}),
               label(10056, {15, 46, 65, 56}, "Date:"),       value(10059, {70, 46, 180, 56}),
               label(10046, {15, 80, 65, 90}, "Site name:"),  value(10048, {70, 80, 180, 90}),
               label(10044, {15, 90, 65, 100}, "Host:"),      value(10049, {70, 90, 180, 100}),
               label(10045, {15, 100, 65, 110}, "Local folder:"), edit(10050, {70, 100, 180, 110}),
               ok({80, 130, 120, 142})};
    return t;
}

plat::DlgTemplate folder_info_template() {
    plat::DlgTemplate t;
    t.r = Rect{0, 0, 200, 125};
    t.title = "Folder info";
    t.style = plat::dlg_title | plat::dlg_sysmenu;
    t.items = {group(10047, {10, 5, 190, 50}, "Site info"),
               group(10051, {10, 55, 190, 100}, "Folder info"),
               label(10046, {15, 15, 60, 25}, "Site name:"),  value(10048, {65, 15, 180, 25}),
               label(10044, {15, 25, 60, 35}, "Host:"),       value(10049, {65, 25, 180, 35}),
               label(10045, {15, 35, 60, 45}, "Local folder:"), edit(10050, {65, 35, 180, 45}),
               label(10038, {15, 65, 60, 75}, "Name:"),       edit(10039, {65, 65, 180, 75}),
               label(10040, {15, 76, 60, 86}, "Files:"),      value(10041, {65, 76, 180, 86}),
               label(10042, {15, 86, 60, 96}, "New files:"),  value(10043, {65, 86, 180, 96}),
               ok({80, 105, 120, 117})};
    return t;
}

// The dialog package: the fields filled, edit fields read-only, a non-empty
// title in place of the caption.
void info_dialog(plat::Win parent, plat::DlgTemplate t, const std::string& title, const std::vector<Field>& fields) {
    if (!title.empty()) t.title = title;
    for (auto& item : t.items)
        for (const auto& f : fields)
            if (item.id == f.id) item.text = f.value;
    plat::dialog_modal(parent, t, [&t](plat::Win w, const plat::Event& e) {
        if (e.kind == plat::Ev::create)
            for (const auto& item : t.items)
                if (item.kind == Ctl::edit) plat::edit_set_read_only(plat::child_by_id(w, item.id), true);
        return dlg_info_eh(w, e);
    });
}

std::string unsigned_text(std::uint64_t n) { return std::to_string(n); }

std::string count_text(const SizeCount& c) { return unsigned_text(c.count) + " (" + unsigned_text(c.bytes) + " bytes)"; }

std::string date_text(const plat::LocalTime& t) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%u-%u-%u, %u:%u:%u", unsigned(t.day), unsigned(t.month), unsigned(t.year),
                  unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
    return buf;
}

struct SiteInfo {
    std::string local_dir, host;
};

std::optional<SiteInfo> site_info(const std::string& site) {
    const std::string config = site + "_config";
    auto dir = core::cfg_get(config, "idc_general_localdir");
    auto host = core::cfg_get(config, "idc_ftp_host");
    if (!dir || !host) return std::nullopt;
    return SiteInfo{*dir, *host};
}

std::optional<Answer> file_info(const tree::Selection& sel) {
    if (sel.folder.empty()) return Answer::declined();
    const std::string folder_text = tree_path_join(Path(sel.folder.begin() + 1, sel.folder.end()), local_sep);
    const std::string& site = sel.folder.front();
    auto info = site_info(site);
    if (!info) return Answer::declined();
    // The exact name: "*" and "?" are characters of it, no pattern.
    auto file = plat::file_info(folder_text + sel.item.name);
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

Answer folder_info(plat::Win pane, const tree::Selection& sel) {
    if (!sel.item.is_node || sel.folder.empty()) return Answer::declined();
    auto& pf = pane_facts();
    // A count is running already (this one came in while it waited).
    if (pf.counting) return Answer::done();
    const std::string folder_text = tree_path_join(Path(sel.folder.begin() + 1, sel.folder.end()), local_sep);
    const std::string site = sel.folder.front();
    auto info = site_info(site);
    if (!info) return Answer::declined();
    const auto types = core::cfg_all(site + "_config", "idc_general_types");
    pf.files_size.set(SizeCount{});
    pf.newfiles_size.set(SizeCount{});

    SizeCount all, fresh;
    {
        plat::Win main = core::global_facts().main;
        pf.counting = true;
        plat::ScopeGuard done([main] {
            pane_facts().counting = false;
            plat::set_cursor_resource(main, plat::cur_arrow);
        });
        plat::set_cursor_resource(main, plat::cur_wait);
        const auto records = transfer::site_records(site + "_files");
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

plat::Answer dlg_info_eh(plat::Win w, const plat::Event& e) {
    if (e.kind != plat::Ev::create) return Answer::declined();
    core::centre_over_main(w);
    plat::set_focus(plat::child_by_id(w, 1));
    return Answer::done();
}

std::optional<Answer> info_command(plat::Win pane) {
    auto trees = tree_objects_get();
    if (!trees || !trees->local) return Answer::declined();
    auto sel = trees->local->tree_getsel();
    if (!sel) return Answer::declined();
    if (!sel->item.is_node) return file_info(*sel);
    return folder_info(pane, *sel);
}

}  // namespace panes
