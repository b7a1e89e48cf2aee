// What the tests of the drawn controls share: a fresh data file for the
// picture cache, and running what is pending.
#pragma once

#include "core/globals.h"
#include "core/pictures.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "platform/store.h"
#include "tests/support/fixture.h"
#include "tests/support/settle.h"

namespace testing_support {

// Opens a fresh data file as the program's, with empty global facts.
inline void controls_begin() {
    plat::app_init();
    core::globals_reset();
    core::global_facts().data = plat::Store::open(plat::path_join(make_program_folder(), "brisklane.dat"));
}

// Destroys the test's window and drops the cache, the data file and the facts.
inline void controls_end(plat::Win top) {
    plat::destroy(top);
    settle();
    core::pictures_destroy_all();
    core::global_facts().data.reset();
    core::globals_reset();
}

// A window standing for a dialog: the dialog font, nothing answered.
inline plat::Win field_dialog(plat::Rect r, plat::Handler h) {
    plat::Win d = plat::create_modeless(plat::desktop(), "", r, 0, std::move(h));
    plat::set_font(d, plat::Font{"MS Sans Serif", 8, plat::fs_none});
    return d;
}

// Shows it active, so that the focus moves inside it.
inline void field_dialog_show(plat::Win d) {
    plat::show(d, true);
    plat::foreground(d);
    settle();
}

inline void field_dialog_end(plat::Win d) {
    plat::destroy(d);
    settle();
    core::globals_reset();
}

}  // namespace testing_support
