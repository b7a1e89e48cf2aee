// "Set New Directory": the rows of a path (its root or server first, each
// deeper folder one step further in, then the sub-folders of the deepest),
// the folder roots in the drive list, and the Path field that OK returns.
// Entering a folder is a test of the folder; the current directory of the
// process never changes.
#include "controls/dirdlg.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/globals.h"
#include "platform/handler_chain.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/gui.h"
#include "platform/owner_rows.h"

namespace controls {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Win;

namespace {

constexpr int id_ok = 1, id_cancel = 2;
constexpr int id_dirs = 511, id_path = 512, id_drives = 514, id_sub_dir = 518, id_sub_dir_label = 519;

// The module's records; the accepted path outlives the dialog.
struct DirFacts {
    std::string path_to_dir;
    bool ok = false;
    std::string committed, selected;  // the current folder and the row last selected
    int current = 0;                  // the current folder's row
    std::string remainder;            // what of the opening path could not be entered
    // The rows and the Path field as the names are on disk: the list and the
    // field show them as text, which may not give back bytes that are no UTF-8.
    std::vector<std::string> rows;
    std::string shown;
    std::vector<plat::FolderRoot> drives;
    bool creating = false;
    plat::Font font;
    int row_height = 0;
};
DirFacts& df() { return core::module_facts<DirFacts>(); }

struct Rows {
    std::vector<std::string> rows;
    int current = 0;
};

bool is_network(const std::string& p) { return p.size() > 2 && p[0] == '/' && p[1] == '/' && p[2] != '/'; }
bool is_server(const std::string& p) { return is_network(p) && p.find('/', 2) == std::string::npos; }

std::string child_path(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Where the share "//server/share" is mounted here; server and share names
// compare without case, as the server does.
std::optional<std::string> share_mount(const std::string& share) {
    const std::string want = lower(share);
    for (const auto& r : df().drives)
        if (r.network && lower(r.source) == want) return r.path;
    return std::nullopt;
}

// A candidate always ends with "/". The root and a server need no test;
// nothing below a server can be entered on this system.
bool enter_dir(const std::string& candidate) {
    const std::string p = candidate.substr(0, candidate.size() - 1);
    if (p.empty() || is_server(p)) return true;
    if (is_network(p)) return false;
    return plat::dir_enterable(p);
}

struct Split {
    std::vector<std::string> components;
    std::string prefix;  // the components, each followed by "/"
};

// The first component: "/" or "//server"; the rest of the path after it.
std::pair<std::string, std::string> first_component(const std::string& s) {
    if (is_network(s)) {
        const auto end = s.find('/', 2);
        return {s.substr(0, end), end == std::string::npos ? "" : s.substr(end + 1)};
    }
    if (!s.empty() && s[0] == '/') return {"/", s.substr(1)};
    return {};
}

// The components of s as far as they can be entered.
Split split_path(const std::string& s, bool test = true) {
    Split r;
    auto [first, rest] = first_component(s);
    if (first.empty()) return r;
    r.components.push_back(first);
    r.prefix = first == "/" ? "/" : first + "/";
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string c = rest.substr(0, slash);
        if (c.empty() || (test && !enter_dir(r.prefix + c + "/"))) break;
        r.components.push_back(c);
        r.prefix += c + "/";
        if (slash == std::string::npos) break;
        rest = rest.substr(slash + 1);
    }
    return r;
}

std::string join_components(const std::vector<std::string>& c, std::size_t n) {
    std::string p = c.empty() ? "/" : c[0];
    for (std::size_t i = 1; i < n && i < c.size(); ++i) p = child_path(p, c[i]);
    return p;
}

std::vector<std::string> sub_dirs(const std::string& folder, Win dlg) {
    if (is_server(folder)) {
        // "//server/share" would be read here as a local path: a share is
        // offered only where it is mounted, and leads to its mount point.
        std::vector<std::string> mounted;
        for (auto& n : dirdlg_list_shares(folder, dlg))
            if (share_mount(folder + "/" + n)) mounted.push_back(std::move(n));
        return mounted;
    }
    std::vector<std::string> names;
    if (auto entries = plat::list_dir(folder)) {
        for (const auto& e : *entries)
            if (e.is_dir || (e.is_link && plat::dir_exists(child_path(folder, e.name)))) names.push_back(e.name);
    }
    return names;
}

Rows dir_rows(const std::string& s, Win dlg) {
    const Split sp = split_path(s);
    if (sp.prefix.empty()) return {};
    const std::string folder = sp.prefix.size() > 1 ? sp.prefix.substr(0, sp.prefix.size() - 1) : "/";
    if (s.compare(0, sp.prefix.size(), sp.prefix) == 0) {
        df().remainder = s.substr(sp.prefix.size());
        df().committed = df().selected = folder;
    }
    Rows r{sp.components, static_cast<int>(sp.components.size()) - 1};
    for (auto& n : dirdlg_sort_names(sub_dirs(folder, dlg))) r.rows.push_back(std::move(n));
    return r;
}

Rows build_items(const std::string& p, Win dlg) {
    if (p.empty() || p[0] != '/') return {};
    return dir_rows(p, dlg);
}

// The drive list's entry for p: the root with the longest path that holds
// it; a network path stands with "/". The count of roots when none does.
int locate_path(const std::string& p) {
    const auto& roots = df().drives;
    int best = static_cast<int>(roots.size());
    std::size_t best_len = 0;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const std::string& rp = roots[i].path;
        const bool holds = rp == "/" ? (!p.empty() && p[0] == '/')
                                     : (p == rp || (p.size() > rp.size() && p.compare(0, rp.size(), rp) == 0 && p[rp.size()] == '/'));
        if (holds && (best == static_cast<int>(roots.size()) || rp.size() > best_len)) {
            best = static_cast<int>(i);
            best_len = rp.size();
        }
    }
    return best;
}

std::string row_path(bool commit, int index, const std::string& text) {
    DirFacts& f = df();
    std::string np;
    if (index <= f.current)
        np = join_components(split_path(f.committed, false).components, static_cast<std::size_t>(index) + 1);
    else
        np = child_path(f.committed, text);
    if (is_network(np) && !is_server(np)) np = share_mount(np).value_or(np);
    if (commit) f.committed = np;
    f.selected = np;
    return np;
}

void show_path(Win dlg, const std::string& p) {
    const std::string& r = df().remainder;
    std::string out = p;
    if (!r.empty()) {
        if (r[0] == '/')
            out = p.back() == '/' ? p + r.substr(1) : p + r;
        else
            out = p.back() == '/' ? p + r : p + "/" + r;
    }
    plat::set_text(plat::child_by_id(dlg, id_path), out);
    df().shown = std::move(out);
}

void fill_rows(Win dlg, const Rows& r) {
    Win list = plat::child_by_id(dlg, id_dirs);
    df().current = r.current;
    df().rows = r.rows;
    plat::list_clear(list);
    for (const auto& row : r.rows) plat::list_add(list, row);
    if (!r.rows.empty()) plat::list_select(list, r.current);
}

// Fills a convex polygon with `fill` and outlines it with the pen.
void polygon(plat::Dc& dc, const std::vector<plat::Point>& pts, plat::Colour fill) {
    int top = pts[0].y, bottom = pts[0].y;
    for (const auto& p : pts) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    for (int y = top; y < bottom; ++y) {
        const double cy = y + 0.5;
        double lo = 1e9, hi = -1e9;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const plat::Point a = pts[i], b = pts[(i + 1) % pts.size()];
            if ((cy < a.y) == (cy < b.y)) continue;
            const double x = a.x + (cy - a.y) * (b.x - a.x) / double(b.y - a.y);
            lo = std::min(lo, x), hi = std::max(hi, x);
        }
        if (lo <= hi) dc.fill_rect(plat::Rect{static_cast<int>(lo + 0.5), y, static_cast<int>(hi + 0.5), y + 1}, fill);
    }
    std::vector<plat::Point> closed = pts;
    closed.push_back(pts[0]);
    dc.polyline(closed);
}

void draw_lboxdir(int index, const std::string& text, bool selected, plat::Rect r, Win list) {
    const plat::Colour black = plat::rgb(0, 0, 0), white = plat::rgb(255, 255, 255);
    const plat::Colour grey = plat::rgb(128, 128, 128), yellow = plat::rgb(255, 255, 0);
    const plat::Colour bg = selected ? black : plat::sys_colour(plat::SysColour::window);
    plat::Dc dc(list);
    dc.fill_rect(r, bg);
    dc.set_text_colour(selected ? white : black);
    dc.set_bk_colour(bg);
    dc.set_bk_opaque(true);
    const bool open = index <= df().current;
    const int i = (open ? index : df().current + 1) * 5 + 3;
    dc.set_font(df().font);
    // Folder names are shown as they are: an "&" is no mnemonic here.
    dc.draw_text(plat::Rect{i + 20, r.t, r.r, r.b}, " " + text, plat::dt_left | plat::dt_singleline | plat::dt_vcenter | plat::dt_noprefix);
    dc.set_pen(black);
    dc.set_brush(yellow);
    dc.rectangle(plat::Rect{i, r.t + 3, i + 14, r.b - 3});
    if (!open) {
        const int L = i + 2, T = r.t + 5, R = i + 12, B = r.b - 5;
        dc.set_pen(white);
        dc.polyline({{L, B}, {L, T}, {R, T}});
        dc.set_pen(grey);
        dc.polyline({{L, B}, {R, B}, {R, T}});
        return;
    }
    polygon(dc, {{i, r.b - 3}, {i + 3, r.t + 6}, {i + 17, r.t + 6}, {i + 14, r.b - 3}}, yellow);
    dc.set_pen(white);
    dc.polyline({{i + 1, r.b - 4}, {i + 4, r.t + 7}, {i + 16, r.t + 7}});
    dc.set_pen(grey);
    dc.polyline({{i + 1, r.b - 4}, {i + 13, r.b - 4}, {i + 16, r.t + 7}});
}

Event activation(Win list) { return Event::control(id_dirs, list, Note::activated); }

// Enter and Space in the directory list open the selected row.
Answer lbox_eh(Win list, const Event& e) {
    if (e.kind != Ev::char_ || (e.data != 13 && e.data != 32)) return Answer::declined();
    plat::send(plat::parent_of(list), activation(list));
    return Answer::done();
}

void centre_on_main(Win dlg) {
    Win main = plat::main_window();
    if (!main || main == dlg) return;
    const plat::Rect m = plat::outer_rect(main);
    const plat::Rect c = plat::client_rect(dlg);
    const int x = m.l + (m.r - m.l) / 2 - c.width() / 2;
    const int y = m.t + (m.b - m.t) / 2 - c.height() / 2;
    plat::set_client_screen_rect(dlg, plat::Rect{x, y, x + c.width(), y + c.height()});
}

void on_create(Win dlg) {
    DirFacts& f = df();
    centre_on_main(dlg);
    f.creating = true;
    f.remainder.clear();
    for (int id : {id_sub_dir, id_sub_dir_label}) {
        plat::show(plat::child_by_id(dlg, id), false);
        plat::enable(plat::child_by_id(dlg, id), false);
    }
    plat::edit_set_read_only(plat::child_by_id(dlg, id_path), true);
    plat::list_set_owner_draw(plat::child_by_id(dlg, id_dirs));
    const std::string p = f.path_to_dir;
    f.committed = f.selected = p;
    f.drives = plat::folder_roots();
    show_path(dlg, p);  // before the rows find the remainder
    const Rows rows = build_items(p, dlg);
    Win drives = plat::child_by_id(dlg, id_drives);
    for (const auto& d : f.drives) plat::list_add(drives, d.label);
    plat::list_select(drives, locate_path(p));
    plat::process_pending();
    Win list = plat::child_by_id(dlg, id_dirs);
    if (!plat::alive(dlg)) return;
    plat::chain_push(list, lbox_eh);
    fill_rows(dlg, rows);
    plat::set_text(plat::child_by_id(dlg, id_sub_dir), f.remainder);
    show_path(dlg, f.selected);
    plat::set_focus(list);
    f.creating = false;
}

// The rows go first: a server's listing may take a while.
void show_folder(Win dlg, const std::string& p) {
    plat::list_clear(plat::child_by_id(dlg, id_dirs));
    df().rows.clear();
    show_path(dlg, p);
    fill_rows(dlg, build_items(p, dlg));
}

Answer on_control(Win dlg, const Event& e) {
    DirFacts& f = df();
    Win list = plat::child_by_id(dlg, id_dirs);
    switch (e.id) {
        case id_cancel:
            if (e.note != Note::clicked) return Answer::declined();
            plat::destroy(dlg);
            return Answer::done();
        case id_ok:
            if (e.note != Note::clicked) return Answer::declined();
            if (plat::focus_in(dlg) == list) {
                plat::send(dlg, activation(list));
                return Answer::done();
            }
            // A server or share path would be taken here for a local one.
            if (is_network(f.shown)) return Answer::done();
            f.path_to_dir = f.shown;
            f.ok = true;
            plat::destroy(dlg);
            return Answer::done();
        case id_drives: {
            if (e.note != Note::selchanged || f.creating) return Answer::declined();
            const int i = plat::list_selected(e.ctl);
            if (i < 0 || i >= static_cast<int>(f.drives.size())) return Answer::declined();
            const std::string p = f.drives[static_cast<std::size_t>(i)].path;
            if (!plat::dir_enterable(p)) return Answer::declined();
            f.committed = f.selected = p;
            show_folder(dlg, p);
            return Answer::done();
        }
        case id_dirs: {
            if (e.note != Note::activated && e.note != Note::selchanged) return Answer::declined();
            const int i = plat::list_selected(list);
            if (i < 0 || i >= static_cast<int>(f.rows.size())) return Answer::declined();
            const std::string t = f.rows[static_cast<std::size_t>(i)];
            if (e.note == Note::selchanged) {
                show_path(dlg, row_path(false, i, t));
                return Answer::done();
            }
            show_folder(dlg, row_path(true, i, t));
            return Answer::done();
        }
        case id_sub_dir:
            if (e.note != Note::modified) return Answer::declined();
            show_path(dlg, f.selected);
            return Answer::done();
        default: return Answer::declined();
    }
}

Answer dialog_event(Win dlg, const Event& e) {
    switch (e.kind) {
        case Ev::create: on_create(dlg); return Answer::done();
        case Ev::closerequest: plat::destroy(dlg); return Answer::done();
        case Ev::control: return on_control(dlg, e);
        case Ev::ownerdraw:
            if (e.wparam != plat::odt_listbox || plat::id_of(e.ctl) != id_dirs) return Answer::declined();
            draw_lboxdir(e.id, e.text, (e.item_state & plat::ods_selected) != 0, e.rect, e.ctl);
            return Answer::done();
        case Ev::ownermeasureitem:
            if (e.wparam != plat::odt_listbox) return Answer::declined();
            return Answer::done(plat::measure_answer(plat::client_rect(e.ctl).width(), df().row_height));
        case Ev::destroy: {
            DirFacts& f = df();
            f.committed.clear();
            f.selected.clear();
            f.current = 0;
            f.remainder.clear();
            f.rows.clear();
            f.shown.clear();
            f.row_height = 0;
            return Answer::done();
        }
        default: return Answer::declined();
    }
}

plat::DlgTemplate dirdlg_template() {
    using plat::Ctl;
    using plat::DlgItem;
    using plat::Rect;
    plat::DlgTemplate t;
    t.r = Rect{50, 20, 230, 192};
    t.title = "Set New Directory";
    t.style = plat::dlg_title | plat::dlg_sysmenu;
    const unsigned stop = plat::is_group | plat::is_tabstop;
    t.items = {
        DlgItem{Ctl::listbox, "", id_dirs, Rect{7, 36, 173, 120}, "", stop},
        DlgItem{Ctl::edit, "", id_sub_dir, Rect{122, 35, 177, 47}, "", stop | plat::is_autohscroll},
        DlgItem{Ctl::push_button, "", id_ok, Rect{30, 155, 80, 165}, "OK", stop},
        DlgItem{Ctl::push_button, "", id_cancel, Rect{100, 155, 150, 165}, "Cancel", stop},
        // The drop-down's closed box; its list drops below it.
        DlgItem{Ctl::combo_list, "", id_drives, Rect{7, 130, 176, 142}, "", stop},
        DlgItem{Ctl::edit, "", id_path, Rect{25, 6, 176, 18}, "", plat::is_autohscroll},
        DlgItem{Ctl::static_text, "", 515, Rect{2, 7, 18, 17}, "Path:", plat::is_left},
        DlgItem{Ctl::static_text, "", 516, Rect{5, 23, 45, 33}, "Directories:", plat::is_left},
        DlgItem{Ctl::static_text, "", id_sub_dir_label, Rect{122, 23, 177, 33}, "Subdirectory:", plat::is_left},
    };
    return t;
}

}  // namespace

std::vector<std::string> dirdlg_sort_names(const std::vector<std::string>& names) {
    // Each name lowered once; repeats found by hash, not by a search per name.
    struct Keyed {
        std::string key;
        std::size_t at;  // the name's place: equal keys keep their order
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    std::unordered_set<std::string_view> seen;
    seen.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (seen.insert(names[i]).second) keyed.push_back(Keyed{lower(names[i]), i});
    // std::string compares its bytes as unsigned values.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.at < b.at;
    });
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(names[k.at]);
    return out;
}

std::optional<std::string> dirdlg_run(Win parent, const std::string& initial) {
    DirFacts& f = df();
    f.path_to_dir = plat::absolute_path(initial);
    f.ok = false;
    const plat::Font font = plat::font_of(parent);
    f.font = font;
    f.row_height = plat::text_extent(font, "Yy").h + 2;
    plat::dialog_modal(parent ? parent : plat::desktop(), dirdlg_template(), dialog_event);
    if (!df().ok) return std::nullopt;
    return df().path_to_dir;
}

}  // namespace controls
