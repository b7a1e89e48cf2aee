// Scroll bars that belong to a self-drawn window: created with the window
// (styles st_hscroll, st_vscroll), shown while their range does not fit in
// their page, and outside the window's client rectangle. What the user does
// on them reaches the window's own handler as e_hscroll / e_vscroll with the
// scroll code in `note` and, for thumb_track, the tracked position in
// `data`; the position moves only when the program sets it.
#pragma once

#include "platform/gui.h"

namespace plat {

constexpr unsigned st_hscroll = 1u << 12;
constexpr unsigned st_vscroll = 1u << 13;

enum class Bar { horz, vert };

// A bar is shown while max - min >= page (with page 0: while max > min);
// the position is kept within min .. max - (page - 1).
void win_scroll_set_range(Win w, Bar b, int min, int max);
void win_scroll_set_page(Win w, Bar b, int page);
void win_scroll_set_pos(Win w, Bar b, int pos);
int win_scroll_pos(Win w, Bar b);
int win_scroll_min(Win w, Bar b);
int win_scroll_max(Win w, Bar b);
int win_scroll_page(Win w, Bar b);
bool win_scroll_shown(Win w, Bar b);

}  // namespace plat
