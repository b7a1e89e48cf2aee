// Message boxes over QMessageBox.
#include "platform/msgbox.h"

#include <QMessageBox>
#include <QWidget>

#include "platform/input.h"
#include "platform/loop.h"
#include "platform/pointer_internal.h"
#include "platform/window_internal.h"
#include "platform/test_hooks_internal.h"

namespace plat {

// Gives the hook itself by reference: assigning to the result installs an answerer, and assigning
// an empty function brings the real box back.
MessageBoxHook& message_box_hook() {
    static MessageBoxHook h;
    return h;
}

namespace {

int message_box_shown(Win parent, const std::string& text, const std::string& title, Icon icon, Buttons buttons) {
    // A set hook answers before app_init and before any widget is made; its number goes back to
    // the caller as it is.
    if (message_box_hook()) return message_box_hook()(MessageBoxInfo{parent, text, title, icon, buttons});
    app_init();
    QMessageBox box;
    // The Qt::Dialog flag keeps the box a window of its own, where a plain setParent would embed
    // it in the parent's widget. When no widget is found the box has no parent.
    if (WinObj* p = find(parent); p && p->widget) box.setParent(p->widget, Qt::Dialog);
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(title));
    switch (icon) {
        case Icon::info: box.setIcon(QMessageBox::Information); break;
        case Icon::warning: box.setIcon(QMessageBox::Warning); break;
        case Icon::stop: box.setIcon(QMessageBox::Critical); break;
        case Icon::question: box.setIcon(QMessageBox::Question); break;
        case Icon::none: break;
    }
    switch (buttons) {
        case Buttons::ok: box.setStandardButtons(QMessageBox::Ok); break;
        case Buttons::ok_cancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case Buttons::yes_no: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case Buttons::yes_no_cancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    // exec blocks until the box is answered. Qt's button values differ from BoxAnswer's, so they
    // are translated: Yes becomes 6, and Cancel or any other result becomes 2.
    switch (box.exec()) {
        case QMessageBox::Ok: return ans_ok;
        case QMessageBox::Yes: return ans_yes;
        case QMessageBox::No: return ans_no;
        default: return ans_cancel;
    }
}

}  // namespace

// The two pointer steps also run around an answer given by the hook.
int message_box(Win parent, const std::string& text, const std::string& title, Icon icon, Buttons buttons) {
    release_mouse();  // the windows behind the box let go of the mouse
    int answer = message_box_shown(parent, text, title, icon, buttons);
    pointer_move_soon();  // the box has gone from under the pointer
    return answer;
}

}  // namespace plat
