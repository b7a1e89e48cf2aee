// What other files of the platform layer need of the window layer's insides.
#pragma once

#include "platform/gui.h"

class QObject;
class QWidget;
class QImage;

namespace plat {

QWidget* widget_of(Win w);    // the widget that shows the window's client area
QImage* backing_of(Win w);    // the retained image of a self-drawn window, or null
Answer dispatch_to(Win w, const Event& e);  // calls the handler inside the trap
Win win_of(const QObject* q);  // the window a widget (or its nearest tagged parent) belongs to

}  // namespace plat
