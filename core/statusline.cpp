// The status line: status text, the two progress rows and the speed.
#include "core/core.h"
#include "core/mainwin.h"

namespace core {

using plat::Answer;
using plat::Ev;

Answer statusline_eh(plat::Win w, const plat::Event& e) {
    switch (e.kind) {
        case Ev::create:
            plat::create_control(w, plat::Ctl::static_text, id_status_text, plat::Rect{2, 2, 300, 22}, "", 0);
            plat::create_class(w, "MYPROGRESS", id_progress, plat::Rect{302, 2, 500, 22}, "", 0);
            plat::create_control(w, plat::Ctl::static_text, id_speed, plat::Rect{502, 2, 600, 22}, "0 b/s", 0);
            return Answer::done();
        case Ev::timer:
            // The start-up tick runs once.
            plat::timer_kill(w, e.id);
            return Answer::done();
        default:
            return Answer::declined();
    }
}

void status_text_set(const std::string& text) {
    plat::Win t = plat::child_by_id(g().status_line, id_status_text);
    if (t) plat::set_text(t, text);
}

Answer progress_eh(plat::Win, const plat::Event&) { return Answer::declined(); }

}  // namespace core
