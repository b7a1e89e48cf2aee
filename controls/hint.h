// The hint the tool buttons and the folder trees share: one window, one
// pending hover timer (`button_tooltip_timer`), one prepared point
// (`button_tooltip_now`).
#pragma once

#include <string>

#include "platform/window.h"

namespace controls {

// Hides the hint and drops a pending hover timer; always succeeds.
void hint_hide();
// Text with its top-left corner 2 px right of and 20 px below the pointer.
void hint_show_at_cursor(const std::string& text);
// Text with its top-left corner at the screen point (x, y), moved left to
// stay on the screen.
void hint_show_at(int x, int y, const std::string& text);

// The handler a dialog puts in front of each of its controls: pointer moves
// over the control reach the dialog (at the cursor, in its client pixels, no
// button), a press hides the hint; the control then handles both as usual.
plat::Answer controls_sub_eh(plat::Win control, const plat::Event& e);

}  // namespace controls
