// What the field classes of one module share inside it.
#pragma once

#include "platform/gui.h"

namespace controls {

// Builds a field of an inner "VEDIT" (id 1, over the whole client area, with
// the field's text) and a side control (id 2, kind, style) at its right
// edge above it, as one stop of the focus order; returns the side control.
plat::Win field_with_side_control(plat::Win w, plat::Ctl kind, unsigned style);
// The control `id` of `dialog`; raises the missing control error when it is not there.
plat::Win field_in(plat::Win dialog, int id);

}  // namespace controls
