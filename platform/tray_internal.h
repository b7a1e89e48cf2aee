// What the platform's test helpers need of the tray.
#pragma once

#include "platform/tray.h"

namespace plat {

// The tray's stand-in notification area and a user's action on an icon.
void tray_stand_in(bool on);
bool tray_user_action(Win owner, unsigned uid, std::intptr_t mouse_msg);

}  // namespace plat
