// The Options dialog: the behaviour switches, the defaults of a new site
// and the log limits, stored whole at OK; the log box and the log file
// emptied on demand.
#include <optional>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/log.h"
#include "platform/dlgpkg.h"
#include "settings/dialog_parts_internal.h"
#include "settings/layouts_internal.h"
#include "settings/records.h"
#include "settings/settings.h"

namespace settings {

using plat::Answer;
using plat::CustomValue;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Win;

namespace {

// Runs the Options dialog as three tabbed sheets over one options record. On create the event
// handler reads the record, fills the sheets from it and copies the default type rows into the
// module's facts, where edits of the list replace them. OK gathers the field values and those rows
// into a new record, commits what was already pending, then deletes the chain and writes it whole,
// rolling back if that fails. Clearing the log box or the log file acts at once and does not wait
// for OK.
constexpr int sheet_general = 1, sheet_defaults = 2, sheet_log = 3;
constexpr int id_list = 10088, id_add = 10091, id_change = 10092, id_del = 10093, id_browse = 10087;

// lb has no value before create, when the record could not be read, and after a stored OK.
// options_store takes that as nothing to write.
struct OptionsFacts {
    std::optional<std::vector<std::string>> lb;  // the default type rows while the dialog is open
};
OptionsFacts& facts() { return core::module_facts<OptionsFacts>(); }

// Push buttons answer to both notifications; the two log check boxes act on activated alone, which
// dlg_options_eh also sends itself.
bool is_press(const Event& e) { return e.note == Note::clicked || e.note == Note::activated; }

plat::DlgField check_field(int id, int state) { return {id, CustomValue{"", state}}; }
plat::DlgField text_field(int id, const std::string& t) { return {id, CustomValue{t, 0}}; }

// The ids and members paired here have to match those options_store reads back. A field shown here
// but not read there would be stored with the value of a fresh Options instead of the one on the
// sheet.
std::vector<plat::TabSheet> options_sheets(const Options& o) {
    return {
        {sheet_general, "General", options_general_layout(),
         {check_field(10174, o.tray), check_field(10176, o.animation), check_field(10175, o.show),
          check_field(10178, o.select), check_field(10179, o.confirm_dnd), check_field(10180, o.confirm_selchanged)}},
        {sheet_defaults, "Defaults", options_defaults_layout(),
         {text_field(10102, o.localdir), text_field(10103, o.remotedir), {id_list, plat::ListValue{o.rows, -1}}}},
        {sheet_log, "Log", options_log_layout(),
         {check_field(10001, o.clear_logbox), check_field(10002, o.clear_logfile), text_field(10003, o.logbox),
          text_field(10004, o.logfile)}},
    };
}

// Sheets 1 to 3 map to topics 11 to 13, so Defaults gives 12; any other number gives none, and no
// help is shown.
std::optional<int> options_help_topic(int sheet) {
    if (sheet >= 1 && sheet <= 3) return 10 + sheet;
    return std::nullopt;
}

// Field and label change together. Only their enabled state follows the box: the text stays, and
// options_store reads it either way.
void follow(Win d, int box, int field, int label) {
    bool on = plat::dlgpkg_field_custom(d, box).number != 0;
    plat::dlgpkg_set_enabled(d, {{field, on}, {label, on}});
}

void log_box_clear() {
    Win list = plat::child_by_id(plat::child_by_id(core::global_facts().main, core::id_log_box), 1);
    plat::list_clear(list);
    core::log_at(core::LogLevel::info, "Logbox cleared");
}

void log_file_clear() {
    auto& log = core::global_facts().log;
    log.close();
    if (log.open_append(core::log_file_path())) log.truncate();
    core::log_at(core::LogLevel::info, "Logfile cleared");
}

// Why the data file would not commit.
std::string flush_failure() {
    // options_write tells only that the flush failed, so the flush is tried again here for the
    // text of its error.
    try {
        core::data().flush();
        return "the data file could not be written";
    } catch (const plat::RunError& e) {
        return e.what();
    }
}

// The whole chain written anew and flushed; on a failure the user is told
// and the chain stays as it was.
bool options_store(Win d, const plat::DlgValues& v) {
    auto& f = facts();
    // Without rows the record was never read into the dialog; writing now would replace it with
    // nothing to go by. True lets OK go on.
    if (!f.lb) return true;
    auto text = [&](int id) { return plat::dlgpkg_result_custom(v, id).text; };
    auto state = [&](int id) { return int(plat::dlgpkg_result_custom(v, id).number); };
    Options o;
    o.localdir = text(10102);
    o.remotedir = text(10103);
    o.tray = state(10174);
    o.animation = state(10176);
    o.show = state(10175);
    o.select = state(10178);
    o.confirm_dnd = state(10179);
    o.confirm_selchanged = state(10180);
    o.clear_logbox = state(10001);
    o.clear_logfile = state(10002);
    o.logbox = text(10003);
    o.logfile = text(10004);
    o.rows = *f.lb;
    // The chain also holds items with no control here, such as the data file's id that the secret
    // service keys are built from. They are read before the chain is deleted and carried over;
    // without the id, remembered passwords would no longer be found.
    if (auto stored = options_read()) o.others = stored->others;
    auto& store = core::data();
    // Earlier changes are committed first, so that a failure drops only these.
    std::string why;
    try {
        store.flush();
    } catch (const plat::RunError& e) {
        why = e.what();
    }
    // Read before the delete, because options_tray_follow needs the value from before this OK.
    auto old_tray = core::cfgi_get("_options_", core::key::behavior_tray);
    if (why.empty()) {
        store.delete_chain("_options_");
        if (options_write(o)) {
            // The tray icon changes only once the new record is committed, so a failed store
            // leaves it as it was.
            options_tray_follow(old_tray, o.tray);
            return true;
        }
        why = flush_failure();
        // Undoes the delete and the new items together; the flush above has already committed
        // earlier changes, so they are not lost.
        store.rollback();
    }
    error_box(d, "The options could not be stored in the data file: " + why);
    return false;
}

Answer dlg_options_eh(Win d, const Event& e) {
    auto& f = facts();
    switch (e.kind) {
        case Ev::create: {
            Win main = core::global_facts().main;
            centre_over(d, plat::alive(main) ? main : plat::parent_of(d));
            auto o = options_read();
            if (!o) return Answer::declined();
            f.lb = o->rows;
            plat::tabpkg_create(d, id_options_tabs, plat::font_of(d), options_sheets(*o), sheet_general);
            return Answer::declined();
        }
        case Ev::user:
            if (e.data != 1) return Answer::declined();
            if (e.id == sheet_log) {
                // The boxes' own clauses are run as if they had been activated, so that the limit
                // fields start enabled or disabled to match the stored switches.
                plat::send(d, Event::control(10001, plat::child_by_id(d, 10001), Note::activated));
                plat::send(d, Event::control(10002, plat::child_by_id(d, 10002), Note::activated));
                return Answer::done();
            }
            if (e.id == sheet_general) {
                Win list = plat::child_by_id(d, id_list);
                plat::list_clear(list);
                if (f.lb)
                    for (const auto& row : *f.lb) plat::list_add(list, row);
                plat::dlgpkg_set_enabled(d, {{id_change, false}, {id_del, false}});
                return Answer::done();
            }
            return Answer::declined();
        case Ev::ownerdraw:
            if (e.id == id_browse && e.ctl == plat::child_by_id(d, id_browse)) {
                browse_face_draw(e);
                return Answer::done();
            }
            if (e.ctl == plat::child_by_id(d, id_list) && type_row_draw(e, type_list_stops)) return Answer::done();
            return Answer::declined();
        case Ev::control: break;
        default: return Answer::declined();
    }
    if (e.id == id_help) {
        if (auto topic = options_help_topic(plat::tabpkg_current(d, id_options_tabs))) help_show(*topic);
        return Answer::done();
    }
    if (e.id == id_ok && is_press(e)) {
        // After a failed store the press ends here with lb still set, so OK can be tried again.
        // After a good one it is declined and goes on to the dialog code.
        if (!options_store(d, plat::dlgpkg_values_now(d))) return Answer::done();
        f.lb.reset();
        return Answer::declined();
    }
    if (e.id == id_browse && is_press(e)) return browse_into(d, 10102);
    if (e.note == Note::activated && e.id == 10002) {
        follow(d, 10002, 10004, 10006);
        return Answer::done();
    }
    if (e.note == Note::activated && e.id == 10001) {
        follow(d, 10001, 10003, 10005);
        return Answer::done();
    }
    if (e.id == 10007 && is_press(e)) {
        log_box_clear();
        return Answer::done();
    }
    if (e.id == 10008 && is_press(e)) {
        log_file_clear();
        return Answer::done();
    }
    Win list = plat::child_by_id(d, id_list);
    // What is left goes to the shared type list code. Its callback copies the list's rows into lb,
    // which is what OK stores; the list itself is not read then.
    return type_list_clauses(d, e, TypeList{id_list, id_add, id_change, id_del, [list] { facts().lb = list_items(list); }});
}

}  // namespace

bool options_dialog_open(Win window) {
    facts().lb.reset();
    plat::dlgpkg_open(window, options_frame_layout(), "", {}, dlg_options_eh);
    // Leaving without OK does not clear the rows in the handler, so they are dropped here.
    facts().lb.reset();
    return true;
}

}  // namespace settings
