// What the window layer tells the handler chains of a control.
#pragma once

#include <string>

#include "platform/handler_chain.h"

namespace plat {

// Sends e_state to the window: its chain first, then its own handler.
void state_notify(Win w, StateKind k, const std::string& text = {});

}  // namespace plat
