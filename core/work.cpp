/*
 * Keeps one shared record of how deep the waiting work is nested, and uses it to put off a close
 * until that work has unwound. close_must_wait sets the pending flag and sends the stop command;
 * the end of the outermost marker takes the flag back and asks for the close again. Scheduled runs
 * are counted the same way, and their kept answers last as long as the outermost run.
 */
#include "core/work.h"

#include "core/globals.h"
#include "core/ids.h"
#include "platform/dialogs.h"

namespace core {

namespace {

struct WorkFacts {
    int depth = 0;       // markers held, nested
    std::string site;    // the site selected when the outermost was taken
    bool close_pending = false;
    int unattended = 0;  // UnattendedRun scopes held
    std::map<int, int> kept_answers;  // of the unattended run, by help topic
};
WorkFacts& facts() { return module_facts<WorkFacts>(); }

std::string selected_site_text() {
    Win list = global_facts().site_list;
    int i = plat::list_selected(list);
    return i < 0 ? std::string() : plat::list_item(list, i);
}

}  // namespace

WorkMarker::WorkMarker() {
    auto& f = facts();
    // Nested markers keep this site, even when another one is selected meanwhile.
    if (f.depth++ == 0) f.site = selected_site_text();
}

WorkMarker::~WorkMarker() {
    auto& f = facts();
    // With two markers held, the inner one leaves depth at 1 and returns here; only the outer one
    // goes on.
    if (--f.depth > 0 || !f.close_pending) return;
    f.close_pending = false;
    // An exception leaving a destructor would end the program.
    try {
        Win main = global_facts().main;
        if (plat::alive(main)) plat::request_close(main);
    } catch (...) {
    }
}

bool work_in_progress() {
    return facts().depth > 0 || has_flag(flag_key::start) || has_flag(flag_key::connect) || has_flag(flag_key::dialup);
}

std::string work_site() {
    if (auto s = global_facts().ftp_session.first()) return s->site;
    return facts().site;
}

bool close_must_wait(Win main) {
    auto& f = facts();
    if (f.depth == 0) return false;
    if (f.close_pending) return true;
    // Set before the stop goes out, so a close asked for while it is handled sends no second stop.
    f.close_pending = true;
    plat::send(main, plat::Event::menu(cmd_stop));
    // A question the work waits on closes as cancelled, so the work can end.
    plat::modal_dialogs_end();
    return true;
}

bool close_requested() { return facts().close_pending; }

UnattendedRun::UnattendedRun() {
    if (facts().unattended++ == 0) facts().kept_answers.clear();
}

UnattendedRun::~UnattendedRun() {
    auto& f = facts();
    if (f.unattended > 0 && --f.unattended == 0) f.kept_answers.clear();
}

bool unattended_run() { return facts().unattended > 0; }

std::optional<int> unattended_answer(int help_topic) {
    auto& kept = facts().kept_answers;
    auto it = kept.find(help_topic);
    if (it == kept.end()) return std::nullopt;
    return it->second;
}

void unattended_answer_keep(int help_topic, int button) { facts().kept_answers[help_topic] = button; }

}  // namespace core
