// What the window layer needs of the window-owned scroll bars.
#pragma once

#include "platform/gui.h"
#include "platform/scrollbars.h"

class QWheelEvent;
class QWidget;

namespace plat {

// The scroll code of what the user did on a bar (a QAbstractSlider action).
Note scroll_note(int action);
// What the user's action on one of a window's own bars sends (platform/testing.h).
void win_scroll_notify(Win w, Bar b, Note n, int track_pos);
// The frame that holds a window's client widget and its own scroll bars.
QWidget* scroll_frame_new(QWidget* parent, unsigned style);
// Puts `client` into the frame; the frame lays it out beside the bars.
void scroll_frame_set_client(QWidget* frame, QWidget* client, Win w);
// The wheel turned over a framed client, as its bars' line steps; false
// when the client has no such bar shown.
bool scroll_frame_wheel(QWidget* client, const QWheelEvent* e);

}  // namespace plat
