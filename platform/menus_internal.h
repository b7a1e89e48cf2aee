// What the platform's own test helpers need of the menus.
#pragma once

#include "platform/menus.h"

class QMenu;

namespace plat {

// Fills qm with the items of a popup over owner, as a popup would show them.
void fill_popup(Win owner, QMenu* qm, const Menu& m);

}  // namespace plat
