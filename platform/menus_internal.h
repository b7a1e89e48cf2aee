// What the platform's own files need of the menus: the owner-drawn items'
// notifications and the popups its test helpers fill.
#pragma once

#include "platform/menus.h"

class QAction;
class QMenu;

namespace plat {

// Owner drawing and menu notifications.
void menu_attach(Win top, QMenu* m);
void menu_mark_owner(QAction* a);

// Fills qm with the items of a popup over owner, as a popup would show them.
void fill_popup(Win owner, QMenu* qm, const Menu& m);

}  // namespace plat
