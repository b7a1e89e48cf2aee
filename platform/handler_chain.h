// Handlers in front of a standard control, and the state changes a window is
// told of.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace plat {

// What an e_state event carries in `data`; a text change carries the new
// text in `text`. Every set_text and enable tells the window.
enum StateKind : std::intptr_t { state_text = 1, state_enabled = 2, state_disabled = 3 };

// Puts `h` in front of a standard control: keys (e_key_down), characters
// (e_char), focus in and out, mouse and e_state reach it first. A handled
// key, character or mouse event goes no further; focus changes always reach
// the control as well, so it keeps its own caret and selection right.
// Handlers pushed later run first.
void chain_push(Win control, Handler h);

}  // namespace plat
