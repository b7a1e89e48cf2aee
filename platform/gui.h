// The window layer: windows, the event loop, menus, controls, input, fonts and
// message boxes. The rest of the program sees only this vocabulary; Qt stays
// inside platform/. What simulates a user is in platform/testing.h.
#pragma once

#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/menus.h"
#include "platform/msgbox.h"
#include "platform/window.h"
