// How much room a standard control gives its text where it draws it, for
// tests that look for clipped captions. The program never includes it.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/draw.h"
#include "platform/menus.h"
#include "platform/window.h"

namespace plat {

struct TextFit {
    Size need;  // what the text takes in the control's font (wrapped lines for a word-wrapped label)
    Size room;  // where the control draws it
};
// For labels, push buttons, check boxes, radio buttons and edits with a
// text; nullopt for anything else.
std::optional<TextFit> text_fit(Win w);

// A popup menu as it would open over owner, drawn without opening it, and
// the rectangle (in the picture) of each of its command items by id.
struct PopupShot {
    Picture picture;
    std::vector<std::pair<int, Rect>> items;
};
PopupShot popup_shot(Win owner, const Menu& m);

}  // namespace plat
