// Helpers of the self-drawn check box.
#pragma once

#include <cstdint>
#include <string>
#include "platform/gui.h"

namespace core {

void checkbox_caption_draw(plat::Win w, int y);
void caption_extent_focus(plat::Win w);
void window_value_get(plat::Win w, int ctl_id, std::string& text, std::intptr_t& value);
void window_value_set(plat::Win w, int ctl_id, const std::string& text, std::intptr_t value);

}  // namespace core
