// The icon in the desktop's notification area (the tray).
#pragma once

#include <cstdint>
#include <string>

#include "platform/draw.h"
#include "platform/gui.h"

namespace plat {

// Adds (or replaces) the icon `uid` of `owner`. Mouse actions on it reach the
// owner as e_native(callback_msg, uid, mouse message: mm_lbuttonup,
// mm_lbuttondblclk, mm_rbuttonup). False when there is no notification area.
bool tray_add(Win owner, unsigned uid, std::uint32_t callback_msg, const Picture& icon, const std::string& tip);
bool tray_modify(Win owner, unsigned uid, const Picture& icon, const std::string& tip);
bool tray_delete(Win owner, unsigned uid);  // false when there is no such icon
// True only while the icon really shows in a notification area.
bool tray_shown(Win owner, unsigned uid);
bool tray_exists(Win owner, unsigned uid);  // added and not deleted, shown or not

}  // namespace plat
