// What a user does to the fields of the settings dialogs: typing into a text
// or number field, ticking a box, pressing a button, choosing a tab; and
// reading what the fields show.
#pragma once

#include <string>

#include "platform/dlgpkg.h"
#include "platform/testing.h"
#include "tests/support/check_box.h"

namespace testing_support {

// The edit a text field ("VEDIT"), a number field ("VEDITDIGIT") or a
// list-edit field ("VLISTEDIT") types into. A standard control is its own edit.
inline plat::Win field_edit(plat::Win dialog, int id) {
    plat::Win f = plat::child_by_id(dialog, id);
    if (plat::class_of(f).empty()) return f;
    if (plat::class_of(f) == "VEDITDIGIT" || plat::class_of(f) == "VLISTEDIT") f = plat::child_by_id(f, 1);
    return plat::child_by_id(f, 1);
}

// Replaces what the field holds, as selecting it all and typing would.
inline void type_over(plat::Win dialog, int id, const std::string& text) {
    plat::set_text(field_edit(dialog, id), text);
}

// Types the characters at the end of what the field holds.
inline void type_keys(plat::Win dialog, int id, const std::string& keys) {
    plat::Win e = field_edit(dialog, id);
    plat::set_focus(e);
    int n = static_cast<int>(plat::text(e).size());
    plat::edit_set_selection(e, n, n);
    for (char c : keys) plat::key_press(e, c);
}

inline std::string shown(plat::Win dialog, int id) { return plat::dlgpkg_field_custom(dialog, id).text; }
inline bool ticked(plat::Win dialog, int id) { return plat::dlgpkg_field_custom(dialog, id).number != 0; }
inline bool on(plat::Win dialog, int id) { return plat::enabled(plat::child_by_id(dialog, id)); }

inline void tick(plat::Win dialog, int id) { click_check_box(plat::child_by_id(dialog, id)); }
inline void push(plat::Win dialog, int id) { plat::click(plat::child_by_id(dialog, id)); }

// A click on the tab of the sheet titled title.
inline void choose_tab(plat::Win dialog, int tab_id, const std::string& title) {
    for (const auto& [t, r] : plat::tabpkg_tabs(dialog, tab_id))
        if (t == title) {
            plat::Win tab = plat::child_by_id(dialog, tab_id);
            plat::mouse_user(tab, plat::Ev::mousedown, (r.l + r.r) / 2, (r.t + r.b) / 2, plat::btn_left);
            plat::mouse_user(tab, plat::Ev::mouseup, (r.l + r.r) / 2, (r.t + r.b) / 2, plat::btn_left);
        }
}

// Whether the keyboard focus of dialog lies in the control id (or inside it).
inline bool focus_on(plat::Win dialog, int id) {
    plat::Win c = plat::child_by_id(dialog, id);
    for (plat::Win f = plat::focus_in(dialog); f; f = plat::parent_of(f))
        if (f == c) return true;
    return false;
}

}  // namespace testing_support
