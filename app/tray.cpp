// The program's icon in the tray.
#include "app/app.h"
#include "app/mainwin.h"
#include "core/globals.h"
#include "core/pictures.h"
#include "platform/tray.h"

namespace app {

using namespace core;

namespace {
const char* const tray_tip = "Brisklane";
}  // namespace

// Mode 0 adds the icon, 1 changes it, 2 removes it. What the platform
// answers is not looked at: a removal without an icon changes nothing.
void tray_icon(int mode, int icon_index) {
    Win w = global_facts().main;
    switch (mode) {
        case 0: plat::tray_add(w, tray_id, msg_tray, program_icon(icon_index, true), tray_tip); break;
        case 1: plat::tray_modify(w, tray_id, program_icon(icon_index, true), tray_tip); break;
        case 2: plat::tray_delete(w, tray_id); break;
        default: break;
    }
}

bool tray_icon_shown() { return plat::tray_shown(global_facts().main, tray_id); }

}  // namespace app
