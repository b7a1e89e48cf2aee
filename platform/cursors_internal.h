// What the pointer module asks of the drawn cursors.
#pragma once

class QWidget;

namespace plat {

// Sets the registered cursor `id` on q; false when there is none.
bool drawn_cursor_set(QWidget* q, int id);
// The id of the registered cursor q shows, 0 when none.
int drawn_cursor_of(const QWidget* q);

}  // namespace plat
