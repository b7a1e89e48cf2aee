// What answers in place of the user while a test has installed it.
#pragma once

#include "platform/dialogs.h"
#include "platform/menus.h"
#include "platform/msgbox.h"

namespace plat {

MessageBoxHook& message_box_hook();
PopupHook& popup_hook();
DialogHook& dialog_hook();

}  // namespace plat
