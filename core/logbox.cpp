// The log box: a list of log lines filling the control.
#include "core/core.h"
#include "core/mainwin.h"

namespace core {

using plat::Answer;
using plat::Ev;

Answer listbox_eh(plat::Win w, const plat::Event& e) {
    switch (e.kind) {
        case Ev::create:
            plat::create_control(w, plat::Ctl::listbox, 1, plat::client_rect(w), "", 0);
            return Answer::done();
        case Ev::size: {
            plat::Rect c = plat::client_rect(w);
            if (plat::Win list = plat::child_by_id(w, 1)) plat::move(list, c);
            return Answer::done();
        }
        default:
            return Answer::declined();
    }
}

}  // namespace core
