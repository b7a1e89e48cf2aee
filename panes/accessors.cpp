// Read-only questions the pane code asks of the facts.
#include "panes/pane_facts_internal.h"

namespace panes {

PaneFacts& pane_facts() { return core::module_facts<PaneFacts>(); }

std::vector<std::string> flag_get(std::string_view name) { return core::flag_values(name); }

std::vector<core::Flag> flag_enum() { return core::global_facts().flag.all(); }

std::optional<core::TreeObjects> tree_objects_get() { return core::global_facts().treeobject.first(); }

std::optional<SizeCount> files_size_get() { return pane_facts().files_size.first(); }
std::optional<SizeCount> newfiles_size_get() { return pane_facts().newfiles_size.first(); }
std::vector<tree::TreeDom> temp_enum() { return pane_facts().temp.all(); }
std::vector<tree::TreeDom> temp2_enum() { return pane_facts().temp2.all(); }

PaneBusy::PaneBusy() {
    auto& pf = pane_facts();
    // Only the outermost guard, taking busy from 0 to 1, clears an old stop; a nested one, from 1
    // to 2, leaves a pending request in force.
    if (pf.busy++ == 0) pf.stop = false;
    if (auto f = ftp_session_find()) session_ = f->session;
    core::menu_states_refresh();
}

PaneBusy::~PaneBusy() {
    auto& pf = pane_facts();
    if (--pf.busy == 0) pf.stop = false;
    // An exception leaving a destructor would end the program, so a failed refresh is swallowed.
    try {
        core::menu_states_refresh();
    } catch (...) {
    }
}

// The session is looked up afresh on each call, so a walk also ends when its session is gone or
// another has replaced it.
bool PaneBusy::walk_must_end() const {
    if (pane_facts().stop) return true;
    auto f = ftp_session_find();
    return !f || f->session != session_;
}

bool pane_busy() { return pane_facts().busy > 0; }

void pane_stop_request() {
    // With no guard alive the request is dropped, not kept for the next command.
    if (pane_busy()) pane_facts().stop = true;
}

}  // namespace panes
