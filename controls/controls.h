// Custom controls: tool buttons, check boxes, edit fields, menu items with icons.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "controls/vedit.h"
#include "platform/gui.h"

namespace controls {

// The kind the program's own window classes report in e_control's data.
constexpr int kind_own_class = 20;
// The two-state check box; its state is the window's value.
plat::Answer checkbox_eh(plat::Win w, const plat::Event& e);
plat::Answer button_eh(plat::Win w, const plat::Event& e);
plat::Answer time_control_eh(plat::Win w, const plat::Event& e);
// "HYPER_LINK": the shown text, a ";" and the address it opens.
plat::Answer hyper_link_eh(plat::Win w, const plat::Event& e);
// Opens a file (its path) or a web or mail address with the desktop's
// program for it, the target handed over as one argument; false when
// nothing could be started. The extension is not needed here.
bool shell_open(const std::string& extension, const std::string& target);
// Replaces the button's row with one in the new state, at the end of the
// table; false when the button has no row. It does not repaint.
bool button_set_state(int button_id, core::ButtonState state);
std::optional<core::ButtonCharacteristics> button_in_state(int button_id, core::ButtonState state);
// Sets each button's state and repaints it at once, in list order; stops at
// the first id that is no tool button.
void toolbar_set_state(const std::vector<int>& button_ids, core::ButtonState state);
void toolbar_set_state(int button_id, core::ButtonState state);
// While one lives, toolbar_set_state sets the states and paints nothing; when
// the outermost ends, each button it touched is painted once, and only when
// its state is not the one it had before. A refresh that first makes every
// button up and then takes some away so paints only the buttons it changed.
class ToolbarBatch {
public:
    ToolbarBatch();
    ~ToolbarBatch();
    ToolbarBatch(const ToolbarBatch&) = delete;
    ToolbarBatch& operator=(const ToolbarBatch&) = delete;
};

// Paints a browse button's face from its owner-draw event (actions are
// plat::OwnerAction bits, states plat::OwnerState bits); false, drawing
// nothing, for any case but drawing it whole, pressing and releasing.
bool browse_button_draw(plat::Win button, plat::Rect item, int actions, int states);

struct MenuItemInfo {
    int image_code;
    std::string caption;
};
std::optional<MenuItemInfo> menu_item_info(int id);
// The size of the command's owner-drawn menu item: its caption's width in the
// window's font plus 20, the menu bar's height; nullopt for a command
// without an icon row.
std::optional<plat::Size> menu_item_measure(plat::Win w, int command);
// Paints the command's item into r through w's drawing state (ods_* state);
// false, painting nothing, for a command without an icon row.
bool menu_item_draw(plat::Win w, int command, int state, plat::Rect r);
// A window's answer to the measure and draw events of its owner-drawn menu
// items; declined for every other event and for items without an icon row.
plat::Answer menu_item_event(plat::Win w, const plat::Event& e);
std::optional<std::string> hint_text(int id);

}  // namespace controls
