// What other files of the platform layer need of the window layer's insides.
#pragma once

#include <string>

#include "platform/dialogs.h"
#include "platform/gui.h"

class QObject;
class QWidget;
class QImage;
class QFont;
class QMenu;
class QAction;
class QPainter;

namespace plat {

QWidget* widget_of(Win w);    // the widget that shows the window's client area
QImage* backing_of(Win w);    // the retained image of a self-drawn window, or null
Answer dispatch_to(Win w, const Event& e);  // calls the handler inside the trap
Win win_of(const QObject* q);  // the window a widget (or its nearest tagged parent) belongs to
Answer call_trapped(Win w, const Handler& h, const Event& e);  // another handler, inside the same trap
void backing_changed(Win w);   // drawn on outside painting: show the retained image again
bool native_delivery(Win w);   // e_native events reach the window's handler
QFont font_to_qfont(const Font& f);
void system_palette_apply();  // the application's palette, from the system colour table
// Owner drawing and menu notifications.
void menu_attach(Win top, QMenu* m);
void menu_mark_owner(QAction* a);
void list_owner_draw_attach(Win list);
// One row of an owner-drawn list, drawn by the list's parent across the
// whole width, clipped to its row; and the row height the parent gives
// (`fallback` when it gives none).
void owner_row_paint(Win list, QPainter* p, int row, int top, int width, int height, unsigned state,
                     const std::string& text);
int owner_row_height(Win list, int row, int fallback);

// The tray's stand-in notification area and a user's action on an icon.
void tray_stand_in(bool on);
bool tray_user_action(Win owner, unsigned uid, std::intptr_t mouse_msg);

// What answers in place of the user while a test has installed it.
MessageBoxHook& message_box_hook();
PopupHook& popup_hook();
DialogHook& dialog_hook();

}  // namespace plat
