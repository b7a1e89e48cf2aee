// The text and number fields of the settings dialogs: "VEDIT", a one-line
// field with its own frame around a borderless edit, "VEDITDIGIT", a VEDIT
// with arrows that step its number inside a range, and "VLISTEDIT", a VEDIT
// with a drop button that unrolls a list of earlier values.
#pragma once

#include <cstddef>

#include <string>
#include <vector>

#include "platform/gui.h"

namespace controls {

// Registers "VEDIT", "VEDITDIGIT", "VLISTEDIT" and "VGROUPBOX".
void vctl_register_classes();

plat::Answer vedit_eh(plat::Win w, const plat::Event& e);
plat::Answer veditdigit_eh(plat::Win w, const plat::Event& e);
plat::Answer vlistedit_eh(plat::Win w, const plat::Event& e);
plat::Answer vgroupbox_eh(plat::Win w, const plat::Event& e);

// Gives the number field `id` of `dialog` its range; raises the missing
// control error for an id that is not there.
void veditdigit_set_minmax(plat::Win dialog, int id, int min, int max);
// The ranges held: one for each live number field that was given one.
std::size_t veditdigit_range_count();

// Gives the list-edit field `id` of `dialog` its list of earlier values;
// raises the missing control error for an id that is not there.
void vlistedit_set_list(plat::Win dialog, int id, std::vector<std::string> items);

// The password field masks what is typed.
constexpr int id_password_field = 10135;
bool vedit_masked_for_id(int id);

// The id every field reports in e_user for each character typed into it.
constexpr int user_char_typed = 16;

}  // namespace controls
