// The common dialogs, described here rather than in resources: the question
// with "don't ask anymore", the yes-or-no question and the one-line input.
#include "core/dialogs.h"

#include "core/datafile.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/work.h"
#include "platform/dialogs.h"
#include "platform/fonts.h"
#include "platform/msgbox.h"
#include "platform/shell.h"

namespace core {

using plat::Answer;
using plat::Ctl;
using plat::DlgItem;
using plat::DlgTemplate;
using plat::Ev;
using plat::Event;
using plat::Rect;

namespace {

// What dlg_ask and its event handler pass each other, as the handler receives just the window and
// the event: the topic and the unattended button go in, the answer and the timeout mark come out.
struct AskFacts {
    plat::Facts<int> helptopic;
    plat::Facts<AskAnswer> answer;
    int unattended_button = 0;  // the question answers itself with it when its timer ticks
    bool timed_out = false;
};

// How long an unattended question waits; a setting of the tests, which
// outlives the facts that each main window starts afresh.
int& question_timeout_ms() {
    static int ms = 60000;
    return ms;
}

AskFacts& ask_facts() { return module_facts<AskFacts>(); }

// Places the dialog's client area, of unchanged size, with its top-left corner at (x, y).
void place_client(Win dlg, int x, int y) {
    Rect c = plat::client_rect(dlg);
    plat::move(dlg, Rect{x, y, x + c.width(), y + c.height()});
}

}  // namespace

void centre_over_main(Win dlg) {
    // Where the main window is now, maximised or not.
    Rect m = plat::rect_now(global_facts().main);
    Rect c = plat::client_rect(dlg);
    // Half the main window's width less half the dialog's: a main window from 100 to 900 and a
    // dialog 250 wide give 100 + 400 - 125 = 375 for the left edge.
    place_client(dlg, m.l + (m.r - m.l) / 2 - c.width() / 2, m.t + (m.b - m.t) / 2 - c.height() / 2);
}

namespace {

DlgItem button(int id, Rect r, std::string text, unsigned style) {
    return DlgItem{Ctl::push_button, "", id, r, std::move(text), style};
}

Answer dlg_ask_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create:
            centre_over_main(w);
            // A button of 0 means somebody is watching, and then no timer runs.
            if (ask_facts().unattended_button) plat::timer_start(w, question_timeout_ms());
            return Answer::done();
        case Ev::timer: {
            auto& f = ask_facts();
            // An answer already given stands; a late tick must not add a second one.
            if (!f.unattended_button || !f.answer.empty()) return Answer::done();
            f.timed_out = true;
            // The same form as a pressed button, with the check box taken as unchecked, so dlg_ask
            // reads both alike. The timed_out mark alone tells them apart.
            f.answer.add(AskAnswer{f.unattended_button, 0});
            plat::destroy(w);
            return Answer::done();
        }
        case Ev::control: {
            // Help opens the page and leaves the question standing.
            if (e.id == 3) {
                if (auto topic = ask_facts().helptopic.first()) help_show(*topic);
                return Answer::done();
            }
            // A click on the check box is no answer. Without this line it would be stored as
            // button 10 and end the dialog.
            if (e.id == 10) return Answer::declined();
            // The box must be read before the dialog is destroyed.
            int box = static_cast<int>(plat::value(plat::child_by_id(w, 10)));
            ask_facts().answer.add(AskAnswer{e.id, box});
            plat::destroy(w);
            return Answer::done();
        }
        case Ev::closerequest:
            // Handled without destroying the window, so a close request neither answers the
            // question nor ends it.
            return Answer::done();
        default:
            return Answer::declined();
    }
}

// A question longer than its box grows the box downwards, the buttons and
// the dialog with it, so that every line shows.
void fit_question(Win dlg) {
    // The question text of ask_yes_no has this id.
    Win q = plat::child_by_id(dlg, 11000);
    if (!q) return;
    const Rect r = plat::rect_of(q);
    const int need = plat::text_height_wrapped(plat::font_of(q), plat::text(q), r.width());
    // The width stays and the wrapped text decides the height: a box 25 high whose text needs 40
    // grows by 15, and the buttons move down by 15. Text that fits leaves the dialog unchanged.
    const int grow = need - r.height();
    if (grow <= 0) return;
    plat::move(q, Rect{r.l, r.t, r.r, r.t + need});
    for (int id : {1, 2})
        if (Win b = plat::child_by_id(dlg, id)) {
            const Rect br = plat::rect_of(b);
            plat::move(b, Rect{br.l, br.t + grow, br.r, br.b + grow});
        }
    // Both are read before the move; the top-left corner is kept and only the height changes.
    const Rect at = plat::rect_of(dlg), c = plat::client_rect(dlg);
    plat::move(dlg, Rect{at.l, at.t, at.l + c.width(), at.t + c.height() + grow});
}

Answer dlg_yes_no_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create:
            // Fitting comes before centring, which works from the dialog's final height.
            fit_question(w);
            centre_over_main(w);
            return Answer::done();
        case Ev::control:
            if (e.id == 1) {
                // The flag carries the Yes to ask_yes_no, which looks for it once the dialog is
                // gone. No leaves no flag.
                flag_add(flag_key::question, "yes");
                plat::destroy(w);
                return Answer::done();
            }
            if (e.id == 2) {
                plat::destroy(w);
                return Answer::done();
            }
            return Answer::declined();
        default:
            return Answer::declined();
    }
}

Answer dlg_password_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: {
            Rect c = plat::client_rect(w);
            // Centred on the screen, unlike the two question dialogs, which are centred over the
            // main window.
            place_client(w, plat::metric(plat::Metric::screen_w) / 2 - c.width() / 2,
                         plat::metric(plat::Metric::screen_h) / 2 - c.height() / 2);
            Win edit = plat::child_by_id(w, 11001);
            plat::set_focus(edit);
            std::string text = plat::text(edit);
            // Selects the whole initial text, so that typing replaces it.
            if (!text.empty()) plat::edit_set_selection(edit, 0, static_cast<int>(text.size()));
            return Answer::done();
        }
        case Ev::control:
            // Other notes from the controls must not end the dialog.
            if (e.note != plat::Note::clicked) return Answer::declined();
            // The text is taken while the edit still exists. An empty text is added as well, which
            // lets ask_string tell OK on an empty edit from Cancel.
            if (e.id == 1) flag_add(flag_key::password, plat::text(plat::child_by_id(w, 11001)));
            if (e.id != 1 && e.id != 2) return Answer::declined();
            plat::destroy(w);
            return Answer::done();
        default:
            return Answer::declined();
    }
}

}  // namespace

namespace {

// The answer that changes nothing on either side: no replace, no delete, no
// switch; at the end of a run the connection is broken.
int unchanging_button(int help_topic) { return help_topic == 28 ? 1 : 2; }

// The replace and delete questions offer an answer for all: their timed-out
// answer holds for the rest of the run.
bool answer_for_all(int help_topic) { return help_topic == 29 || help_topic == 30 || help_topic == 31; }

}  // namespace

void question_timeout_set_ms(int ms) { question_timeout_ms() = ms; }

std::optional<AskAnswer> dlg_ask(const std::string& question, const std::string& button1, const std::string& button2,
                                 int help_topic) {
    // This reference is held across the modal dialog, so the facts must not be started afresh
    // before the function returns.
    auto& f = ask_facts();
    // Once closing is requested no new question appears, and the caller gets no answer.
    if (close_requested()) return std::nullopt;
    // A scheduled task nobody watches: a question it timed out on before
    // has its answer already, others answer themselves after a while.
    const bool unattended = unattended_run();
    if (unattended)
        if (auto kept = unattended_answer(help_topic)) return AskAnswer{*kept, 0};
    // Must be set before the dialog is created, because the create event decides by it whether to
    // start the timer.
    f.unattended_button = unattended ? unchanging_button(help_topic) : 0;
    f.timed_out = false;
    f.helptopic.add(help_topic);
    plat::foreground(global_facts().main);
    DlgTemplate t;
    t.r = Rect{0, 0, 250, 60};
    t.style = plat::dlg_title;
    t.items = {
        button(1, Rect{10, 25, 70, 40}, button1, plat::is_group | plat::is_tabstop),
        button(2, Rect{95, 25, 155, 40}, button2, plat::is_tabstop),
        button(3, Rect{180, 25, 240, 40}, "Help", plat::is_tabstop),
        DlgItem{Ctl::static_text, "CHECKBOX", 10, Rect{10, 45, 240, 55}, "don't ask anymore",
                plat::is_group | plat::is_tabstop},
        DlgItem{Ctl::static_text, "", 100, Rect{10, 5, 240, 25}, question, plat::is_left},
    };
    // The handler has stored its answer in f by the time this returns.
    plat::dialog_modal(global_facts().main, t, dlg_ask_eh);
    // The facts outlive this call, so topic, button and answer are cleared; otherwise the next
    // question would find this one's first.
    f.helptopic.clear();
    f.unattended_button = 0;
    auto a = f.answer.first();
    f.answer.clear();
    if (f.timed_out && a) {
        f.timed_out = false;
        const bool for_all = answer_for_all(help_topic);
        // Kept under the help topic, where the next unattended question of that topic finds it
        // before showing a dialog.
        if (for_all) unattended_answer_keep(help_topic, a->button);
        // Milliseconds are rounded up to seconds: 60000 gives 60, and a wait of 50 gives 1 instead
        // of 0.
        log_at(LogLevel::info, "No answer within " + std::to_string((question_timeout_ms() + 999) / 1000) +
                                   " seconds to \"" + question + "\": \"" + (a->button == 1 ? button1 : button2) +
                                   "\" taken" + (for_all ? " for the rest of this run" : ""));
    }
    return a;
}

bool ask_yes_no(Win parent, const std::string& question) {
    if (close_requested()) return false;
    DlgTemplate t;
    t.r = Rect{50, 40, 220, 96};
    t.title = "Question";
    t.style = plat::dlg_title;
    t.items = {
        button(2, Rect{100, 38, 140, 50}, "&No", plat::is_group | plat::is_tabstop),
        button(1, Rect{30, 38, 70, 50}, "&Yes", plat::is_tabstop),
        DlgItem{Ctl::static_text, "", 11000, Rect{10, 5, 160, 30}, question, plat::is_left},
    };
    plat::dialog_modal(parent, t, dlg_yes_no_eh);
    // Tests for the Yes and removes it in one step, so it cannot answer a later question.
    return flag_remove(flag_key::question, "yes");
}

std::optional<std::string> ask_string(Win parent, const std::string& prompt, const std::string& initial,
                                      EditStyle style) {
    if (close_requested()) return std::nullopt;
    DlgTemplate t;
    t.r = Rect{50, 40, 200, 100};
    t.title = "?";
    t.style = plat::dlg_title | plat::dlg_sysmenu;
    unsigned edit_style = plat::is_tabstop | plat::is_autohscroll;
    if (style == edit_masked) edit_style |= plat::is_password;
    t.items = {
        button(1, Rect{15, 40, 55, 52}, "&OK", plat::is_default | plat::is_group | plat::is_tabstop),
        button(2, Rect{95, 40, 135, 52}, "&Cancel", plat::is_group | plat::is_tabstop),
        DlgItem{Ctl::edit, "", 11001, Rect{15, 20, 135, 32}, initial, edit_style},
        DlgItem{Ctl::static_text, "", 11002, Rect{15, 5, 110, 15}, prompt, plat::is_left},
    };
    plat::dialog_modal(parent, t, dlg_password_eh);
    // Takes the typed text and its flag away together. After Cancel there is no flag, and the
    // result is empty.
    return flag_take(flag_key::password);
}

namespace {

void help_not_shown(const std::string& page) {
    log_at(LogLevel::error, "No program could open the help page " + page);
    plat::message_box(global_facts().main, "No program could open the help page\n" + page, "Help", plat::Icon::warning,
                      plat::Buttons::ok);
}

}  // namespace

void help_show(int topic) {
    std::string page = plat::help_page(topic);
    // A topic without a page of its own still needs a path for the message, so the index page is
    // named.
    if (page.empty()) page = plat::path_join(plat::path_join(plat::program_folder(), "help"), "index.html");
    // Failure can arrive in two ways, as false from the call or through the callback. The callback
    // holds its own copy of page, so it does not depend on this function still running.
    if (!plat::help_open(topic, [page] { help_not_shown(page); })) help_not_shown(page);
}

}  // namespace core
