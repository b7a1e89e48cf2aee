// Until the settings dialogs exist, opening one is the same as its Cancel.
#include "settings/settings.h"

namespace settings {

bool site_dialog_open(plat::Win) { return true; }

void options_dialog_open(plat::Win) {}

}  // namespace settings
