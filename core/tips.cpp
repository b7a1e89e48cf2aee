// The tip of the day, rotated in place in "_tips_", and the About box.
#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/keys.h"
#include "core/pictures.h"
#include "platform/dialogs.h"

namespace core {

using plat::Answer;
using plat::Dc;
using plat::DlgItem;
using plat::DlgTemplate;
using plat::Ev;
using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::sys_colour;

namespace {

constexpr int id_next = 1;
constexpr int id_close = 2;
constexpr int id_show_box = 10175;
// The number of the user event that the tip dialog sends to itself when Next or Close is clicked.
constexpr int user_rotate = 1;
const char* const tips_chain = "_tips_";

// The drawing child of the open tip of the day.
struct TipFacts {
    // Set when the dialog is created, and read when Next must have the tip drawn again.
    Win area = plat::no_win;
};
TipFacts& tip_facts() { return module_facts<TipFacts>(); }

// The head of the chain is the current tip. No position is kept elsewhere, so rotating the chain
// is what moves on to the next one.
std::optional<plat::Store::Record> first_tip() {
    return first_record(tips_chain);
}

// Reads the current tip anew at each repaint and keeps no copy, so after a rotation it is enough
// to invalidate this window.
Answer tip_child_eh(Win w, const Event& e) {
    if (e.kind != Ev::update) return Answer::declined();
    auto tip = first_tip();
    if (!tip) return Answer::done();
    // A record that is not plain text is shown in its term's written form instead of being
    // skipped.
    std::string text = tip->term.is_text() ? tip->term.s : tip->term.to_text();
    Rect c = plat::client_rect(w);
    int cw = c.width(), ch = c.height();
    Dc dc(w);
    plat::Font font = plat::font_of(global_facts().main);
    dc.set_font(font);
    plat::Colour window = sys_colour(SysColour::window);
    plat::Colour band = sys_colour(SysColour::appworkspace);
    dc.fill_rect(c, window);
    dc.set_bk_colour(window);
    dc.set_text_colour(sys_colour(SysColour::windowtext));
    dc.set_pen(band);
    dc.set_brush(band);
    // The band ends at x = 30 and the texts start at 35, which keeps them clear of it.
    dc.rectangle(Rect{1, 1, 30, ch - 2});
    dc.set_pen(sys_colour(SysColour::btnshadow));
    dc.polyline({{0, ch - 2}, {0, 0}, {cw, 0}});
    dc.polyline({{1, ch - 2}, {1, 1}, {cw, 1}});
    dc.set_pen(sys_colour(SysColour::btnface));
    dc.polyline({{0, ch - 2}, {cw - 2, ch - 2}, {cw - 2, 1}});
    // The band's colour is passed as the background, so the picture's key-coloured pixels blend
    // into the band.
    image_code_draw(dc, 6, 7, "21", band);
    dc.draw_text(Rect{35, 35, cw - 5, ch}, text, plat::dt_left | plat::dt_wordbreak | plat::dt_noprefix);
    // The heading comes after the body because this changes the context's font; drawn earlier, it
    // would leave the body in bold too.
    dc.set_font(plat::Font{font.face, 10, plat::fs_bold});
    dc.draw_text(Rect{35, 5, cw - 5, 35}, "Did you know?", plat::dt_left | plat::dt_singleline | plat::dt_noprefix);
    return Answer::done();
}

// Moves the head of the chain to its end: A, B, C becomes B, C, A. A single tip comes back as the
// head, and an empty chain is left alone.
void rotate_tips() {
    auto tip = first_tip();
    if (!tip) return;
    try {
        // Removed before it is appended, and given up when the removal fails; appending anyway
        // would leave the tip in the chain twice.
        data().remove(tip->ref);
    } catch (const plat::RunError&) {
        return;
    }
    data().append(tips_chain, tip->term);
}

Answer dlg_tip_of_the_day_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: {
            // A missing setting shows as an unticked box.
            plat::set_value(plat::child_by_id(w, id_show_box),
                            cfgi_get("_options_", core::key::behavior_show).value_or(0));
            centre_over_main(w);
            Rect c = plat::client_rect(w);
            int cw = c.width(), ch = c.height();
            // The tip's area has a margin of 10 and ends at three quarters of the height, leaving
            // the rest to the buttons: with a client height of 200 it runs from 10 to 150.
            tip_facts().area = plat::create_child(w, 0, Rect{10, 10, cw - 10, ch - ch / 4}, "", 0, tip_child_eh);
            return Answer::done();
        }
        case Ev::control:
            if (e.id == id_show_box) {
                // Stored at once as 1 or 0, without waiting for the dialog to close. The start-up
                // tick in statusline_eh opens the dialog only when it reads 1.
                auto state = plat::value(plat::child_by_id(w, id_show_box)) ? 1 : 0;
                cfgi_replace("_options_", core::key::behavior_show, state);
                return Answer::done();
            }
            if (e.id == id_next && e.note == plat::Note::clicked) {
                // The rotation goes ahead of the repaint, which draws whatever tip is then at the
                // head.
                plat::send(w, Event::user(user_rotate, 0));
                // The dialog's own repaint leaves its children as they were drawn.
                plat::invalidate(tip_facts().area);
                return Answer::done();
            }
            if (e.id == id_close && e.note == plat::Note::clicked) {
                // Close rotates as well, so the next opening starts with the tip after the one
                // just shown.
                plat::send(w, Event::user(user_rotate, 0));
                return Answer::declined();  // the dialog closes
            }
            return Answer::declined();
        case Ev::user:
            if (e.id != user_rotate) return Answer::declined();
            rotate_tips();
            return Answer::done();
        default: return Answer::declined();
    }
}

Answer about_picture_eh(Win w, const Event& e) {
    if (e.kind != Ev::update) return Answer::declined();
    Dc dc(w);
    // The large icon, 32 x 32, fills the child exactly: dlg_about_eh places it from 12 to 44 both
    // ways.
    dc.picture(0, 0, program_icon(0, false));
    return Answer::done();
}

// Only the creation is handled here; the OK button's click is declined, as the tip dialog does for
// Close.
Answer dlg_about_eh(Win w, const Event& e) {
    if (e.kind != Ev::create) return Answer::declined();
    centre_over_main(w);
    plat::create_child(w, 0, Rect{12, 12, 44, 44}, "", 0, about_picture_eh);
    return Answer::done();
}

}  // namespace

// Asks whether the setting exists, not what it holds: with 0 the dialog still opens, so it can be
// called up by hand and the box ticked again. The dialog is modal, so true comes back after it has
// closed.
bool tip_of_the_day_show(Win parent) {
    if (!cfgi_get("_options_", core::key::behavior_show)) return false;
    DlgTemplate t;
    t.r = Rect{0, 0, 250, 120};
    t.title = "Tip of the day";
    t.style = plat::dlg_title | plat::dlg_sysmenu | plat::dlg_no_site_state;
    t.items = {
        DlgItem{plat::Ctl::push_button, "", id_close, Rect{200, 100, 240, 112}, "Close", plat::is_default | plat::is_tabstop},
        DlgItem{plat::Ctl::push_button, "", id_next, Rect{150, 100, 190, 112}, "Next", plat::is_tabstop},
        DlgItem{plat::Ctl::check_box, "CHECKBOX", id_show_box, Rect{10, 100, 140, 110}, "Show this dialog on startup",
                plat::is_tabstop},
    };
    plat::dialog_modal(parent, t, dlg_tip_of_the_day_eh);
    return true;
}

void about_show(Win parent) {
    DlgTemplate t;
    t.r = Rect{0, 0, 160, 60};
    t.title = "About";
    t.style = plat::dlg_title | plat::dlg_sysmenu | plat::dlg_no_site_state;
    // The OK button reuses the number of the tip dialog's Next button; each dialog has its own
    // handler, so the two do not meet.
    t.items = {
        DlgItem{plat::Ctl::static_text, "", 0, Rect{40, 12, 150, 22}, "Brisklane", plat::is_left},
        DlgItem{plat::Ctl::push_button, "", id_next, Rect{100, 40, 150, 54}, "OK", plat::is_default | plat::is_tabstop},
    };
    plat::dialog_modal(parent, t, dlg_about_eh);
}

}  // namespace core
