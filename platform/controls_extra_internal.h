// What the standard controls' file needs of the custom controls' additions.
#pragma once

#include "platform/window.h"

class QListWidget;
class QPushButton;
class QWidget;

namespace plat {

// A push button whose parent paints its face.
QPushButton* owner_button_new(Win w, QWidget* parent);
// A click on the row that is selected already notifies selchanged too.
void list_click_watch(Win list, QListWidget* l);

}  // namespace plat
