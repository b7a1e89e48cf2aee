// The main menu's commands: sites, connection, runs, view, help.
#include <utility>

#include "app/app.h"
#include "app/clauses_internal.h"
#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/statusline.h"
#include "core/work.h"
#include "panes/panes.h"
#include "platform/scope_guard.h"
#include "settings/passwords.h"
#include "settings/settings.h"

namespace app {

using namespace core;

using plat::Answer;
using plat::Event;
using plat::Store;

namespace {

Neighbours real_neighbours() {
    Neighbours n;
    n.ftp_session_get = transfer::ftp_session_get;
    n.update_run = transfer::update_run;
    n.synchronize_run = transfer::synchronize_run;
    n.synchronize_run_keeping_connection = transfer::synchronize_run_keeping_connection;
    n.transfer_stop = transfer::transfer_stop;
    n.dialup_hangup = transfer::dialup_hangup;
    n.close_connection = transfer::close_connection;
    n.ftp_session_destroy = transfer::ftp_session_destroy;
    n.site_dialog_open = settings::site_dialog_open;
    n.options_dialog_open = settings::options_dialog_open;
    return n;
}

// The initialiser fills the table with the real functions whenever the facts are made anew.
struct CommandFacts {
    Neighbours neighbours = real_neighbours();
};

CommandFacts& facts() { return module_facts<CommandFacts>(); }

Answer do_new(Win w) {
    facts().neighbours.site_dialog_open(w);
    return Answer::done();
}

// Opens the same dialog as do_new; the edit flag, holding the site's name, is what tells the two
// apart. The guard takes the flag away even when the dialog throws, so a later do_new does not
// find it.
Answer do_edit(Win w) {
    auto site = selected_site();
    if (!site) return Answer::declined();
    flag_add(flag_key::edit, *site);
    plat::ScopeGuard end([] { flags_remove(flag_key::edit); });
    facts().neighbours.site_dialog_open(w);
    end.run();
    return Answer::done();
}

// The site is taken before the question, so the answer applies to the site
// the user saw. Every step runs, so no half-deleted site stays in the list;
// a failed flush is reported once the list is right.
Answer do_delete(Win w) {
    auto site = selected_site();
    if (!ask_yes_no(w, "Are you sure?")) return Answer::declined();
    if (!site) return Answer::declined();
    Store& d = data();
    // Asked while the site's chains still exist; the password itself is forgotten after they are
    // gone.
    bool secret = settings::site_password_may_be_remembered(*site);
    d.delete_chain(*site + "_config");
    d.delete_chain(*site + "_tree");
    d.delete_chain(*site + "_tree2");
    if (secret) settings::site_password_forget(*site);
    // This reaches site_list_clauses while the list still holds the deleted name, since the refill
    // comes further down.
    plat::send(w, Event::control(id_site_list, global_facts().site_list, plat::Note::selchanged));
    std::optional<plat::RunError> failed;
    // May run twice. A second flush that succeeds clears the failure of the first, so only the
    // outcome of the last one is reported.
    auto flush = [&] {
        try {
            d.flush();
            failed.reset();
        } catch (const plat::RunError& e) {
            failed = e;
        }
    };
    flush();
    site_list_fill();
    menu_states_show();
    // The deletion stands on the left of the test so that it runs even when the first flush
    // failed. The second flush is made when the deletion answers true or the first flush is still
    // owed.
    if (d.delete_chain(*site + "_files") || failed) flush();
    if (failed) throw *failed;
    return Answer::done();
}

Answer do_connect() {
    WorkMarker busy;
    global_facts().ftp_session_confused = false;
    transfer::FtpSession* session = nullptr;
    std::string site;
    // On success the call has written the site's name back, and the log line below uses it.
    if (!facts().neighbours.ftp_session_get(session, site)) return Answer::declined();
    log_at(LogLevel::info, site + ": connected and logged-in");
    return Answer::done();
}

// Answers done only when the site asks for a hang-up and the hang-up succeeds; an ordinary
// disconnect ends with declined. The shutdown sends this command too and does not look at the
// answer.
Answer do_disconnect() {
    auto s = global_facts().ftp_session.first();
    if (!s) return Answer::declined();
    // The session leaves the global facts before it is closed and destroyed, so nobody can look up
    // a destroyed session there.
    global_facts().ftp_session.clear();
    auto& n = facts().neighbours;
    n.close_connection(s->session);
    n.ftp_session_destroy(s->session);
    log_at(LogLevel::info, s->site + ": disconnected");
    menu_states_show();
    status_text_set("");
    // A missing item does not equal 1 and so counts as no hang-up.
    if (cfgi_get(s->site + "_config", core::key::connection_hangup) != 1) return Answer::declined();
    return n.dialup_hangup(1) ? Answer::done() : Answer::declined();
}

// Two cases: while a connection or dial-up is awaited, its flag is removed and a session already
// there is closed; otherwise the running transfer is told to stop and the start flags go.
Answer do_stop() {
    panes::pane_stop_request();
    auto waiting = flag_first_of({flag_key::connect, flag_key::dialup});
    if (waiting) {
        log_at(LogLevel::info, "Canceled by user");
        flags_remove(waiting->name);
        auto s = global_facts().ftp_session.first();
        if (!s) return Answer::declined();
        global_facts().ftp_session.clear();
        facts().neighbours.close_connection(s->session);
        menu_states_show();
        return Answer::done();
    }
    log_at(LogLevel::info, "Interrupted by user");
    facts().neighbours.transfer_stop();
    flags_remove(flag_key::start);
    menu_states_show();
    return Answer::done();
}

// Update and Synchronize: the run is marked by its "start" flag from just
// before the engine is called until it has returned, errors included.
Answer do_run(const std::string& what, const std::function<void()>& run, bool clear_status) {
    WorkMarker busy;
    global_facts().ftp_session_confused = false;
    // The flag is set before menu_states_show below, so that the states are worked out with the
    // run already marked.
    flag_add(flag_key::start, what);
    // The flag goes first, then the states are shown, or they would still be those of a run. Only
    // the flag with this run's name is removed.
    plat::ScopeGuard end([&] {
        flags_remove(flag_key::start, what);
        menu_states_show();
        if (clear_status) status_text_set("");
    });
    menu_states_show();
    run();
    end.run();
    return Answer::done();
}

// The synchronize half keeps the connection whatever the site says: the
// engine is told so for that run alone, and the site's own setting in the
// data file is never changed for it.
Answer do_synchronize_and_update() {
    WorkMarker busy;
    global_facts().ftp_session_confused = false;
    auto site = selected_site();
    if (!site) return Answer::declined();
    // Only the item's presence matters here, not its value: a site without it does not start the
    // run.
    if (!cfgi_record(*site + "_config", core::key::connection_update_disconnect)) return Answer::declined();
    // Both flags stand from the start to the end of the pair, so between the two halves the states
    // never show an idle program.
    flag_add(flag_key::start, "synchronize");
    flag_add(flag_key::start, "update");
    plat::ScopeGuard end([] {
        flags_remove(flag_key::start, "synchronize");
        flags_remove(flag_key::start, "update");
        menu_states_show();
        status_text_set("");
    });
    menu_states_show();
    auto& n = facts().neighbours;
    // If this half throws, the update is skipped and the guard clears both flags.
    n.synchronize_run_keeping_connection();
    n.update_run();
    end.run();
    return Answer::done();
}

// No value means that the id is no View command or its item is missing; command_clauses then
// passes the command on to the local pane.
std::optional<Answer> cmd_view(Win w, int id) {
    const char* key = nullptr;
    for (const auto& v : view_items)
        if (v.id == id) key = v.key;
    if (!key) return std::nullopt;
    auto item = cfgi_record("_view_", key);
    if (!item) return std::nullopt;
    // Flips the lowest bit: 0 becomes 1 and 1 becomes 0. Another number also ends as 0 or 1, for
    // example 2 as 1.
    std::int64_t value = ~item->term.args[1].i & 1;
    data().replace(item->ref, cfgi(key, value));
    plat::menu_check(w, id, value != 0);
    // The zeros do no harm: layout_clause asks for the client size itself and takes nothing from
    // the event.
    plat::send(w, Event::size(0, 0));
    return Answer::done();
}

// The File menu's commands, and any other, are the local pane's.
Answer to_local_pane(Win w, const Event& e) {
    WorkMarker busy;
    // The answer is done whether or not the pane exists or accepts the command.
    if (Win pane = plat::child_by_id(w, id_local_pane)) plat::send(pane, Event::menu(e.id));
    return Answer::done();
}

}  // namespace

Neighbours& neighbours() { return facts().neighbours; }

std::optional<std::string> selected_site() {
    Win list = global_facts().site_list;
    int i = plat::list_selected(list);
    if (i < 0) return std::nullopt;
    return plat::list_item(list, i);
}

// The switch takes the commands handled in this module, cmd_view gets the next try, and what
// remains goes to the local pane. A new command needs a case here, or it ends up in that pane.
Answer command_clauses(Win w, const Event& e) {
    auto& n = facts().neighbours;
    switch (e.id) {
        case cmd_exit:
            plat::request_close(w);
            return Answer::done();
        case cmd_site_new: return do_new(w);
        case cmd_site_edit: return do_edit(w);
        case cmd_site_delete: return do_delete(w);
        case cmd_options:
            n.options_dialog_open(w);
            return Answer::done();
        case cmd_connect: return do_connect();
        case cmd_disconnect: return do_disconnect();
        case cmd_stop: return do_stop();
        // The lambda looks into the table only when the run starts, so it calls the function that
        // stands there at that moment.
        case cmd_update: return do_run("update", [&n] { n.update_run(); }, false);
        case cmd_synchronize: return do_run("synchronize", [&n] { n.synchronize_run(); }, true);
        case cmd_synchronize_update: return do_synchronize_and_update();
        case cmd_tip_of_the_day:
            tip_of_the_day_show(w);
            return Answer::done();
        case cmd_help:
            help_show(0);
            return Answer::done();
        case cmd_about:
            about_show(w);
            return Answer::done();
        default:
            break;
    }
    if (auto a = cmd_view(w, e.id)) return *a;
    return to_local_pane(w, e);
}

}  // namespace app
