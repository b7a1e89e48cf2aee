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
#include "settings/site_fields.h"

namespace settings {

using plat::Answer;
using plat::CustomValue;
using plat::DlgField;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Win;

namespace {

// These numbers identify the sheets and are not positions: site_sheets adds them in the order 1,
// 2, 6, 3, 4, so Connection comes third but is 6. The same numbers arrive as the id of the user
// event in dlg_edit_eh, go into the sheet flag and select the topic in site_help_topic, so
// changing one here means changing that mapping too.
constexpr int page_general = 1, page_server = 2, page_connection = 6, page_management = 3, page_advanced = 4;

// on_create sets this anew at each opening from the machine's own list, before a stored unknown
// account is added. A site whose account is unknown on a machine without accounts therefore still
// counts as having none.
struct SiteDlgFacts {
    bool machine_has_accounts = false;
};
SiteDlgFacts& facts() { return core::module_facts<SiteDlgFacts>(); }

DlgField text_field(int id, const std::string& t) { return {id, CustomValue{t, 0}}; }
DlgField check_field(int id, int state) { return {id, CustomValue{"", state}}; }
DlgField radio_field(int first, int checked, std::vector<int> ids) {
    return {first, plat::RadioValue{checked, std::move(ids)}};
}
// A task's action is stored as a position in this list, so the order is part of the data: action 1
// shows "synchronize". Reordering the items would change the meaning of records already written.
const std::vector<std::string> task_actions{"update", "synchronize", "synch&update"};

// The rule of a check box: the controls that follow it take its state.
void apply_rule(Win d, int box, const std::vector<int>& followers) {
    // Any state other than 0 counts as on. The box is read at the time of the call, so the rule
    // can be run again at any moment and gives the same result for the same state.
    bool on = plat::dlgpkg_field_custom(d, box).number != 0;
    std::vector<std::pair<int, bool>> states;
    for (int id : followers) states.emplace_back(id, on);
    plat::dlgpkg_set_enabled(d, states);
}

// n runs from 0 to 2 and picks the box and its followers from parallel tables; nothing here checks
// it.
void task_rule(Win d, int n) {
    static const std::vector<int> followers[3] = {{site_id::task1_time, site_id::task1_action},
                                                  {site_id::task2_time, site_id::task2_action},
                                                  {site_id::task3_time, site_id::task3_action}};
    apply_rule(d, task_boxes[n], followers[n]);
}

void proxy_rule(Win d) {
    apply_rule(d, site_id::proxy_use,
               {site_id::proxy_host, site_id::proxy_port, site_id::proxy_host_label, site_id::proxy_port_label});
}

// The dial-up group follows its box; true when the machine has no account,
// which leaves the whole group cleared and disabled.
bool dialup_rule_no_accounts(Win d) {
    apply_rule(d, site_id::dialup,
               {site_id::account_label, site_id::attempts_label, site_id::delay_unit, site_id::delay_label,
                site_id::account, site_id::delay, site_id::hangup, site_id::attempts});
    // The rule above has already enabled or disabled the group by its box. With accounts on the
    // machine that result stands; without them the calls below override it, even when the stored
    // record has dial-up ticked.
    if (facts().machine_has_accounts) return false;
    // The two boxes lose their ticks, while the account, attempts and delay keep their contents
    // and are merely disabled.
    plat::dlgpkg_set_custom(d, site_id::dialup, "", 0);
    plat::dlgpkg_set_custom(d, site_id::hangup, "", 0);
    plat::dlgpkg_set_enabled(d, {{site_id::account_label, false},
                                 {site_id::dialup, false},
                                 {site_id::hangup, false},
                                 {site_id::delay_label, false},
                                 {site_id::attempts_label, false},
                                 {site_id::delay_unit, false},
                                 {site_id::account, false},
                                 {site_id::delay, false},
                                 {site_id::attempts, false}});
    return true;
}

// g.management must hold nine flags, which on_create checks before calling, because the loop below
// indexes it without a test. account_pos counts from 0 and is ignored when accounts is empty.
std::vector<plat::TabSheet> site_sheets(const SiteGeneral& g, const SiteConnection& c, const SiteAdvanced& a,
                                        const std::vector<std::string>& accounts, int account_pos) {
    std::vector<plat::TabSheet> sheets;
    sheets.push_back({page_general, "General", site_general_layout(),
                      {text_field(site_id::name, g.name), text_field(site_id::localdir, g.localdir),
                       {site_id::types, plat::ListValue{g.types, -1}},
                       check_field(site_id::include_subdirs, g.include_subdirs)}});
    sheets.push_back({page_server, "Server", site_server_layout(),
                      {text_field(site_id::remotedir, g.remotedir), text_field(site_id::host, g.host),
                       text_field(site_id::user, g.user), text_field(site_id::password, g.password),
                       check_field(site_id::remember, g.remember), text_field(site_id::port, g.port),
                       text_field(site_id::timeout, g.timeout), text_field(site_id::retries, g.retries),
                       check_field(site_id::passive, g.passive), check_field(site_id::proxy_use, g.proxy_use),
                       text_field(site_id::proxy_host, g.proxy_host), text_field(site_id::proxy_port, g.proxy_port)}});
    // A radio group's value is the control id of its checked button. The record keeps that same id
    // (a new site has end_ask), so update_disconnect, explore_connect and everytime pass through
    // without any mapping.
    sheets.push_back({page_connection, "Connection", site_connection_layout(),
                      {radio_field(site_id::end_disconnect, c.update_disconnect,
                                   {site_id::end_disconnect, site_id::end_keep, site_id::end_ask}),
                       text_field(site_id::noop, c.noop),
                       radio_field(site_id::explore_connect, c.explore_connect,
                                   {site_id::explore_connect, site_id::explore_cache, site_id::explore_ask}),
                       check_field(site_id::cache, c.cache), check_field(site_id::refresh, c.refresh),
                       check_field(site_id::dialup, c.dialup),
                       {site_id::account, plat::ChoiceValue{accounts, accounts.empty() ? -1 : account_pos, ""}},
                       text_field(site_id::attempts, c.attempts), text_field(site_id::delay, c.delay),
                       check_field(site_id::hangup, c.hangup)}});
    plat::TabSheet management{page_management, "Management", site_management_layout(), {}};
    // Flag i belongs to control management_ids[i], so the order of that table has to match the
    // order of the flags in the record.
    for (int i = 0; i < 9; ++i) management.fields.push_back(check_field(management_ids[i], g.management[i]));
    sheets.push_back(management);
    plat::TabSheet advanced{page_advanced, "Advanced", site_advanced_layout(),
                            {radio_field(site_id::tdiff_auto, a.everytime, {site_id::tdiff_auto, site_id::tdiff_field}),
                             text_field(site_id::tdiff, a.tdiff), check_field(site_id::tdiff_switch, a.switch_)}};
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

// False when no hint point is recorded, so the first move always goes on to start a delay.
bool hint_point_is(int x, int y) {
    auto p = core::global_facts().button_tooltip_now.first();
    return p && p->x == x && p->y == y;
}

// A move with no button held: the shown hint stays where it was opened,
// any other move starts the delay again.
Answer hint_move(Win d, const Event& e) {
    // A repeated report of the point where hint_due opened the hint must change nothing, or the
    // hint would vanish without the pointer having moved.
    if (hint_point_is(e.x, e.y)) return Answer::done();
    controls::hint_hide();
    core::global_facts().button_tooltip_timer.set(plat::timer_start(d, hint_delay_ms));
    return Answer::done();
}

// The delay is over: the hint of the enabled control of the shown page
// under the pointer, if it has one.
Answer hint_due(Win d, const Event& e) {
    // The timer is ended at its first tick, before any of the returns below, so one delay gives
    // one attempt at a hint even when nothing is found.
    plat::timer_kill(d, e.id);
    core::global_facts().button_tooltip_timer.clear();
    // Another window may have come to the front during the delay, such as a message box; no hint
    // is opened then.
    if (plat::foreground_window() != d) return Answer::declined();
    plat::Point p = plat::pointer_in(d);
    // The search is limited to the shown page, as controls of the other pages can lie under the
    // same point.
    for (int id : plat::tabpkg_sheet_controls(d, plat::tabpkg_current(d, id_site_tabs))) {
        Win c = plat::child_by_id(d, id);
        plat::Rect r = plat::rect_of(c);
        // The edges count as inside. A control that is disabled or has no text does not end the
        // search, so a later one covering the same point can still give its hint; the first that
        // qualifies wins.
        if (p.x < r.l || p.x > r.r || p.y < r.t || p.y > r.b || !plat::enabled(c)) continue;
        auto text = controls::hint_text(id);
        if (!text || text->empty()) continue;
        controls::hint_show_at_cursor(*text);
        // The point is kept in the dialog's coordinates, the same ones forward_moves puts into its
        // events, so that hint_point_is can compare them directly.
        core::global_facts().button_tooltip_now.set(core::TooltipPoint{p.x, p.y});
        return Answer::done();
    }
    return Answer::declined();
}

// Mouse moves over a control reach the dialog, as moves over the dialog's
// own area do; a press hides the hint.
void forward_moves(Win d) {
    for (int id : plat::tabpkg_all_controls(d)) {
        // The handler declines whatever it sees, so the control still gets its own mouse handling.
        // The position is taken afresh relative to the dialog, because hint_move compares it with
        // a point in those coordinates.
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
    // Set before the pages are built, so that dialup_rule_no_accounts finds the right answer
    // whenever the Connection page first asks for it.
    facts().machine_has_accounts = !machine.empty();
    SiteConnection c = site_connection_read();
    // An account the machine does not know is kept: it stays in the list, chosen.
    std::vector<std::string> accounts = machine;
    // With machine accounts A and B and a stored C, the list becomes A, B, C and pos is 2. An
    // empty stored account adds nothing and pos is 0, which shows the first account.
    bool known = false;
    for (const auto& a : machine) known = known || a == c.account;
    if (!known && !c.account.empty()) accounts.push_back(c.account);
    int pos = list_index_or_zero(accounts, c.account);
    auto g = site_general_read();
    if (!g || g->management.size() != 9) {
        error_box(d, "The site's settings cannot be read: the options lack the default folders");
        // The cancel click is posted, not sent, so it is handled after creation has returned and
        // not in the middle of it. Until then the dialog stands without pages.
        plat::post(d, Event::control(id_cancel, plat::child_by_id(d, id_cancel), Note::clicked));
        return Answer::declined();
    }
    SiteAdvanced a = site_advanced_read();
    SiteHistory history = site_history_read();
    // The pages have to exist before the history lists, the ranges and forward_moves below, all of
    // which look up controls by id. g->tab is a page number, not a position.
    plat::tabpkg_create(d, id_site_tabs, font, site_sheets(*g, c, a, accounts, pos), g->tab);
    controls::vlistedit_set_list(d, site_id::localdir, history.localdirs);
    controls::vlistedit_set_list(d, site_id::remotedir, history.remotedirs);
    controls::vlistedit_set_list(d, site_id::host, history.hosts);
    controls::vlistedit_set_list(d, site_id::user, history.users);
    struct Range {
        int id, min, max;
    };
    // The NOOP period stops where its check does.
    static const Range ranges[] = {{site_id::noop, 5, 32767},     {site_id::port, 1, 65535},
                                   {site_id::timeout, 1, 32767},  {site_id::retries, 1, 32767},
                                   {site_id::tdiff, -720, 720},   {site_id::proxy_port, 1, 65535},
                                   {site_id::attempts, 1, 32767}, {site_id::delay, 0, 32767}};
    for (const auto& r : ranges) controls::veditdigit_set_minmax(d, r.id, r.min, r.max);
    forward_moves(d);
    return Answer::declined();
}

// Needs the tab control, so it is called while the dialog is still open. The flag holds the page
// number as text, "6" for Connection.
void add_sheet_flag(Win d) { core::flag_add(core::flag_key::sheet, std::to_string(plat::tabpkg_current(d, id_site_tabs))); }

void remove_sheet_flags() {
    core::flags_remove(core::flag_key::sheet);
}

bool is_press(const Event& e) { return e.note == Note::clicked || e.note == Note::activated; }

// OK: the fields checked, then the record stored; the dialog stays open
// on a field to mend or a data file that would not take the record.
Answer on_ok(Win d) {
    // The faulty field may be on a hidden page, so its sheet is selected before the control gets
    // the focus.
    if (auto r = site_dialog_validate(d)) {
        plat::tabpkg_select(d, id_site_tabs, r->sheet);
        plat::set_focus(plat::child_by_id(d, r->control));
        return Answer::done();
    }
    auto edit = sitedlg_flag_get(core::flag_key::edit);
    auto session = core::global_facts().ftp_session.first();
    // The comparison uses the name the site had when the dialog was opened, so typing a new name
    // does not get round it. A new site has no edit flag and passes.
    if (edit && session && session->site == *edit) {
        error_box(d, "Disconnect from the site before changing its settings");
        return Answer::done();
    }
    // The flag is added ahead of the save and taken back when the save fails; otherwise the next
    // OK or Cancel would add a second one beside it.
    add_sheet_flag(d);
    if (!site_dialog_save(d, plat::dlgpkg_values_now(d))) {
        remove_sheet_flags();
        return Answer::done();
    }
    // Declining leaves the press to the dialog package, which closes the dialog; the done answers
    // above keep it open.
    return Answer::declined();
}

}  // namespace

// Handles events from the frame and its pages alike. Done means the event ends here, declined
// passes it on to the default handling, which OK and Cancel rely on to close. Cases that break out
// of the switch are control events and continue below it.
Answer dlg_edit_eh(Win d, const Event& e) {
    switch (e.kind) {
        case Ev::create: return on_create(d);
        case Ev::ownerdraw:
            if (e.id == site_id::localdir_browse && e.ctl == plat::child_by_id(d, site_id::localdir_browse)) {
                browse_face_draw(e);
                return Answer::done();
            }
            if (e.ctl == plat::child_by_id(d, site_id::types) && type_row_draw(e, type_list_stops))
                return Answer::done();
            return Answer::declined();
        case Ev::user:
            // The event carries a page number in id. Its rule boxes are sent an activation as if
            // the user had used them, so the followers' enabled state is set by the same code as
            // after a click. General and Management have no such boxes and decline.
            if (e.data != 1) return Answer::declined();
            if (e.id == page_connection) {
                plat::send(d, Event::control(site_id::dialup, plat::child_by_id(d, site_id::dialup), Note::activated));
                return Answer::done();
            }
            if (e.id == page_server) {
                plat::send(
                    d, Event::control(site_id::proxy_use, plat::child_by_id(d, site_id::proxy_use), Note::activated));
                return Answer::done();
            }
            if (e.id == page_advanced) {
                for (int box : task_boxes) plat::send(d, Event::control(box, plat::child_by_id(d, box), Note::activated));
                return Answer::done();
            }
            return Answer::declined();
        case Ev::mousemove:
            // Moves with a button held, as in a drag, neither hide a hint nor start a delay.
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
        // Cancel records the page as OK does, but saves nothing.
        add_sheet_flag(d);
        return Answer::declined();
    }
    if (e.note == Note::activated) {
        for (int n = 0; n < 3; ++n)
            if (e.id == task_boxes[n]) {
                task_rule(d, n);
                return Answer::done();
            }
        if (e.id == site_id::proxy_use) {
            proxy_rule(d);
            return Answer::done();
        }
        if (e.id == site_id::dialup) {
            // Having no accounts settles the matter, since the group is then cleared and disabled.
            // Otherwise a ticked box is passed on, and an unticked one also clears the hang-up
            // box, which would else stay ticked while disabled. This runs on the page's user event
            // too, so a stored hang-up without dial-up is cleared then.
            if (dialup_rule_no_accounts(d)) return Answer::done();
            if (plat::dlgpkg_field_custom(d, site_id::dialup).number != 0) return Answer::declined();
            plat::dlgpkg_set_custom(d, site_id::hangup, "", 0);
            return Answer::done();
        }
    }
    if (e.id == site_id::localdir_browse && is_press(e)) return browse_into(d, site_id::localdir);
    // Whatever no clause above has taken ends here, including an activation of other controls and
    // a help press without a topic.
    return type_list_clauses(
        d, e, TypeList{site_id::types, site_id::type_add, site_id::type_change, site_id::type_delete, nullptr});
}

// The edit flag is read for the title and left in place, since on_create and on_ok read it again.
// Sheet flags are removed first so that none remains from an earlier dialog.
bool site_dialog_open(Win parent) {
    auto edit = sitedlg_flag_get(core::flag_key::edit);
    remove_sheet_flags();
    auto r = plat::dlgpkg_open(parent, site_frame_layout(), edit ? *edit : "New site", {}, dlg_edit_eh);
    // Runs before the flags are removed, so the page recorded by OK or Cancel is still there for
    // it.
    site_dialog_closed(r.button, r.values);
    remove_sheet_flags();
    return true;
}

}  // namespace settings
