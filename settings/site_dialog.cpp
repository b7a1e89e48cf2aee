// The site properties dialog: opening it, its five pages filled from the
// site's settings, and what its controls do while it is open.
#include "settings/site_dialog_internal.h"

#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/hint.h"
#include "controls/vedit.h"
#include "core/globals.h"
#include "platform/dlgpkg.h"
#include "platform/pointer.h"
#include "settings/dialog_parts_internal.h"
#include "settings/layouts_internal.h"
#include "settings/records.h"
#include "settings/settings.h"

namespace settings {

using plat::Answer;
using plat::CustomValue;
using plat::DlgField;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Win;

namespace {

constexpr int page_general = 1, page_server = 2, page_connection = 6, page_management = 3, page_advanced = 4;
constexpr int id_dialup = 10020, id_hangup = 10023, id_account = 10021, id_browse = 10148, id_types = 10150;
constexpr int id_proxy_use = 10144;

struct SiteDlgFacts {
    bool machine_has_accounts = false;
};
SiteDlgFacts& facts() { return core::module_facts<SiteDlgFacts>(); }

DlgField text_field(int id, const std::string& t) { return {id, CustomValue{t, 0}}; }
DlgField check_field(int id, int state) { return {id, CustomValue{"", state}}; }
DlgField radio_field(int first, int checked, std::vector<int> ids) {
    return {first, plat::RadioValue{checked, std::move(ids)}};
}
const std::vector<std::string> task_actions{"update", "synchronize", "synch&update"};

// The rule of a check box: the controls that follow it take its state.
void apply_rule(Win d, int box, const std::vector<int>& followers) {
    bool on = plat::dlgpkg_field_custom(d, box).number != 0;
    std::vector<std::pair<int, bool>> states;
    for (int id : followers) states.emplace_back(id, on);
    plat::dlgpkg_set_enabled(d, states);
}

void task_rule(Win d, int n) {
    static const std::vector<int> followers[3] = {{10115, 10113}, {10119, 10118}, {10123, 10122}};
    apply_rule(d, task_boxes[n], followers[n]);
}

void proxy_rule(Win d) { apply_rule(d, id_proxy_use, {10142, 10143, 10140, 10141}); }

// The dial-up group follows its box; true when the machine has no account,
// which leaves the whole group cleared and disabled.
bool dialup_rule_no_accounts(Win d) {
    apply_rule(d, id_dialup, {10025, 10026, 10028, 10027, id_account, 10024, id_hangup, 10022});
    if (facts().machine_has_accounts) return false;
    plat::dlgpkg_set_custom(d, id_dialup, "", 0);
    plat::dlgpkg_set_custom(d, id_hangup, "", 0);
    plat::dlgpkg_set_enabled(d, {{10025, false},
                                 {id_dialup, false},
                                 {id_hangup, false},
                                 {10027, false},
                                 {10026, false},
                                 {10028, false},
                                 {id_account, false},
                                 {10024, false},
                                 {10022, false}});
    return true;
}

std::vector<plat::TabSheet> site_sheets(const SiteGeneral& g, const SiteConnection& c, const SiteAdvanced& a,
                                        const std::vector<std::string>& accounts, int account_pos) {
    std::vector<plat::TabSheet> sheets;
    sheets.push_back({page_general, "General", site_general_layout(),
                      {text_field(10155, g.name), text_field(10156, g.localdir),
                       {id_types, plat::ListValue{g.types, -1}}, check_field(10149, g.include_subdirs)}});
    sheets.push_back({page_server, "Server", site_server_layout(),
                      {text_field(10136, g.remotedir), text_field(10133, g.host), text_field(10134, g.user),
                       text_field(10135, g.password), check_field(10131, g.remember), text_field(10137, g.port),
                       text_field(10139, g.timeout), text_field(10138, g.retries), check_field(10130, g.passive),
                       check_field(id_proxy_use, g.proxy_use), text_field(10142, g.proxy_host),
                       text_field(10143, g.proxy_port)}});
    sheets.push_back({page_connection, "Connection", site_connection_layout(),
                      {radio_field(10011, c.update_disconnect, {10011, 10012, 10013}), text_field(10014, c.noop),
                       radio_field(10015, c.explore_connect, {10015, 10016, 10017}), check_field(10018, c.cache),
                       check_field(10019, c.refresh), check_field(id_dialup, c.dialup),
                       {id_account, plat::ChoiceValue{accounts, accounts.empty() ? -1 : account_pos, ""}},
                       text_field(10022, c.attempts), text_field(10024, c.delay), check_field(id_hangup, c.hangup)}});
    plat::TabSheet management{page_management, "Management", site_management_layout(), {}};
    for (int i = 0; i < 9; ++i) management.fields.push_back(check_field(management_ids[i], g.management[i]));
    sheets.push_back(management);
    plat::TabSheet advanced{page_advanced, "Advanced", site_advanced_layout(),
                            {radio_field(10107, a.everytime, {10107, 10108}), text_field(10111, a.tdiff),
                             check_field(10112, a.switch_)}};
    for (int n = 0; n < 3; ++n) {
        advanced.fields.push_back(check_field(task_boxes[n], a.tasks[n].enabled));
        advanced.fields.push_back({task_lists[n], plat::ChoiceValue{task_actions, a.tasks[n].action, ""}});
        advanced.fields.push_back(text_field(task_times[n], a.tasks[n].time));
    }
    sheets.push_back(advanced);
    return sheets;
}

// ---- hints ----

constexpr int hint_delay_ms = 1000;

bool hint_point_is(int x, int y) {
    auto p = core::global_facts().button_tooltip_now.first();
    return p && p->x == x && p->y == y;
}

// A move with no button held: the shown hint stays where it was opened,
// any other move starts the delay again.
Answer hint_move(Win d, const Event& e) {
    if (hint_point_is(e.x, e.y)) return Answer::done();
    controls::hint_hide();
    core::global_facts().button_tooltip_timer.set(plat::timer_start(d, hint_delay_ms));
    return Answer::done();
}

// The delay is over: the hint of the enabled control of the shown page
// under the pointer, if it has one.
Answer hint_due(Win d, const Event& e) {
    plat::timer_kill(d, e.id);
    core::global_facts().button_tooltip_timer.clear();
    if (plat::foreground_window() != d) return Answer::declined();
    plat::Point p = plat::pointer_in(d);
    for (int id : plat::tabpkg_sheet_controls(d, plat::tabpkg_current(d, id_site_tabs))) {
        Win c = plat::child_by_id(d, id);
        plat::Rect r = plat::rect_of(c);
        if (p.x < r.l || p.x > r.r || p.y < r.t || p.y > r.b || !plat::enabled(c)) continue;
        auto text = controls::hint_text(id);
        if (!text || text->empty()) continue;
        controls::hint_show_at_cursor(*text);
        core::global_facts().button_tooltip_now.set(core::TooltipPoint{p.x, p.y});
        return Answer::done();
    }
    return Answer::declined();
}

// Mouse moves over a control reach the dialog, as moves over the dialog's
// own area do; a press hides the hint.
void forward_moves(Win d) {
    for (int id : plat::tabpkg_all_controls(d)) {
        plat::subclass(plat::child_by_id(d, id), [d](Win, const Event& e) {
            if (e.kind == Ev::mousedown) controls::hint_hide();
            if (e.kind == Ev::mousemove && plat::alive(d)) {
                Event m = Event::of(Ev::mousemove);
                plat::Point p = plat::pointer_in(d);
                m.x = p.x;
                m.y = p.y;
                plat::send(d, m);
            }
            return Answer::declined();
        });
    }
}

// Creation: centred over the main window, the pages built with the site's
// values, the number fields given their ranges.
Answer on_create(Win d) {
    Win main = core::global_facts().main;
    centre_over(d, plat::alive(main) ? main : plat::parent_of(d));
    plat::Font font = plat::font_of(d);
    std::vector<std::string> machine = dialup_accounts();
    facts().machine_has_accounts = !machine.empty();
    SiteConnection c = site_connection_read();
    // An account the machine does not know is kept: it stays in the list, chosen.
    std::vector<std::string> accounts = machine;
    bool known = false;
    for (const auto& a : machine) known = known || a == c.account;
    if (!known && !c.account.empty()) accounts.push_back(c.account);
    int pos = list_index_or_zero(accounts, c.account);
    auto g = site_general_read();
    if (!g || g->management.size() != 9) {
        error_box(d, "The site's settings cannot be read: the options lack the default folders");
        plat::post(d, Event::control(id_cancel, plat::child_by_id(d, id_cancel), Note::clicked));
        return Answer::declined();
    }
    SiteAdvanced a = site_advanced_read();
    SiteHistory history = site_history_read();
    plat::tabpkg_create(d, id_site_tabs, font, site_sheets(*g, c, a, accounts, pos), g->tab);
    controls::vlistedit_set_list(d, 10156, history.localdirs);
    controls::vlistedit_set_list(d, 10136, history.remotedirs);
    controls::vlistedit_set_list(d, 10133, history.hosts);
    controls::vlistedit_set_list(d, 10134, history.users);
    struct Range {
        int id, min, max;
    };
    // The NOOP period stops where its check does.
    static const Range ranges[] = {{10014, 5, 32767}, {10137, 1, 65535}, {10139, 1, 32767}, {10138, 1, 32767},
                                   {10111, -720, 720}, {10143, 1, 65535}, {10022, 1, 32767}, {10024, 0, 32767}};
    for (const auto& r : ranges) controls::veditdigit_set_minmax(d, r.id, r.min, r.max);
    forward_moves(d);
    return Answer::declined();
}

void add_sheet_flag(Win d) { core::flag_add(core::flag_key::sheet, std::to_string(plat::tabpkg_current(d, id_site_tabs))); }

void remove_sheet_flags() {
    core::flags_remove(core::flag_key::sheet);
}

bool is_press(const Event& e) { return e.note == Note::clicked || e.note == Note::activated; }

// OK: the fields checked, then the record stored; the dialog stays open
// on a field to mend or a data file that would not take the record.
Answer on_ok(Win d) {
    if (auto r = site_dialog_validate(d)) {
        plat::tabpkg_select(d, id_site_tabs, r->sheet);
        plat::set_focus(plat::child_by_id(d, r->control));
        return Answer::done();
    }
    auto edit = sitedlg_flag_get(core::flag_key::edit);
    auto session = core::global_facts().ftp_session.first();
    if (edit && session && session->site == *edit) {
        error_box(d, "Disconnect from the site before changing its settings");
        return Answer::done();
    }
    add_sheet_flag(d);
    if (!site_dialog_save(d, plat::dlgpkg_values_now(d))) {
        remove_sheet_flags();
        return Answer::done();
    }
    return Answer::declined();
}

}  // namespace

Answer dlg_edit_eh(Win d, const Event& e) {
    switch (e.kind) {
        case Ev::create: return on_create(d);
        case Ev::ownerdraw:
            if (e.id == id_browse && e.ctl == plat::child_by_id(d, id_browse)) {
                browse_face_draw(e);
                return Answer::done();
            }
            if (e.ctl == plat::child_by_id(d, id_types) && type_row_draw(e, type_list_stops)) return Answer::done();
            return Answer::declined();
        case Ev::user:
            if (e.data != 1) return Answer::declined();
            if (e.id == page_connection) {
                plat::send(d, Event::control(id_dialup, plat::child_by_id(d, id_dialup), Note::activated));
                return Answer::done();
            }
            if (e.id == page_server) {
                plat::send(d, Event::control(id_proxy_use, plat::child_by_id(d, id_proxy_use), Note::activated));
                return Answer::done();
            }
            if (e.id == page_advanced) {
                for (int box : task_boxes) plat::send(d, Event::control(box, plat::child_by_id(d, box), Note::activated));
                return Answer::done();
            }
            return Answer::declined();
        case Ev::mousemove:
            if (e.button != 0) return Answer::declined();
            return hint_move(d, e);
        case Ev::timer: return hint_due(d, e);
        case Ev::destroy: controls::hint_hide(); return Answer::declined();
        case Ev::control: break;
        default: return Answer::declined();
    }
    controls::hint_hide();
    if (e.id == id_help && is_press(e)) {
        auto topic = site_help_topic(plat::tabpkg_current(d, id_site_tabs));
        if (topic) {
            help_show(*topic);
            return Answer::done();
        }
    }
    if (e.id == id_ok && is_press(e)) return on_ok(d);
    if (e.id == id_cancel && is_press(e)) {
        add_sheet_flag(d);
        return Answer::declined();
    }
    if (e.note == Note::activated) {
        for (int n = 0; n < 3; ++n)
            if (e.id == task_boxes[n]) {
                task_rule(d, n);
                return Answer::done();
            }
        if (e.id == id_proxy_use) {
            proxy_rule(d);
            return Answer::done();
        }
        if (e.id == id_dialup) {
            if (dialup_rule_no_accounts(d)) return Answer::done();
            if (plat::dlgpkg_field_custom(d, id_dialup).number != 0) return Answer::declined();
            plat::dlgpkg_set_custom(d, id_hangup, "", 0);
            return Answer::done();
        }
    }
    if (e.id == id_browse && is_press(e)) return browse_into(d, 10156);
    return type_list_clauses(d, e, TypeList{id_types, 10151, 10152, 10153, nullptr});
}

bool site_dialog_open(Win parent) {
    auto edit = sitedlg_flag_get(core::flag_key::edit);
    remove_sheet_flags();
    auto r = plat::dlgpkg_open(parent, site_frame_layout(), edit ? *edit : "New site", {}, dlg_edit_eh);
    site_dialog_closed(r.button, r.values);
    remove_sheet_flags();
    return true;
}

}  // namespace settings
