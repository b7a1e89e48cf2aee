// What the settings dialogs share: placing a dialog, the error box, help,
// the drawn type-list rows and browse button, and the list of type rows
// edited with Add, Change and Del.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui.h"
#include "settings/settings.h"

namespace settings {

// Places dlg's client area, of unchanged size, centred over ref's outer rectangle.
void centre_over(plat::Win dlg, plat::Win ref);
// The error box: title "Error", stop icon, one OK button.
void error_box(plat::Win parent, const std::string& text);
void help_show(int context);

// Draws an owner-drawn row of a type list, its fields at the column stops
// (dialog units); false when the event is no such row.
bool type_row_draw(const plat::Event& e, const std::vector<int>& stops);
inline const std::vector<int> type_list_stops{50, 80, 115, 125};
// The face of a browse button: three dots on a raised button.
void browse_face_draw(const plat::Event& e);

// The folder browser from the folder in field; the chosen one goes there.
// Declined when the user cancels.
plat::Answer browse_into(plat::Win dlg, int field);

// The list's items and an insert at a position.
std::vector<std::string> list_items(plat::Win list);
void list_insert_at(plat::Win list, int pos, const std::string& item);

// The list of type rows with its Add, Change and Del buttons; changed runs
// after every change of the rows. Declines what it does not handle, and a
// Type dialog that gives no row.
struct TypeList {
    int list, add, change, del;
    std::function<void()> changed;
};
plat::Answer type_list_clauses(plat::Win dlg, const plat::Event& e, const TypeList& t);

}  // namespace settings
