// What the list controls share of owner-drawn rows.
#pragma once

#include "platform/window.h"

class QPainter;

namespace plat {

void list_owner_draw_attach(Win list);
// One row of an owner-drawn list, drawn by the list's parent across the
// whole width, clipped to its row; and the row height the parent gives
// (`fallback` when it gives none).
void owner_row_paint(Win list, QPainter* p, int row, int top, int width, int height, unsigned state,
                     const std::string& text);
int owner_row_height(Win list, int row, int fallback);

}  // namespace plat
