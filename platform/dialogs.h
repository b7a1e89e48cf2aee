// Modal dialogs built from in-memory templates in dialog units, the keyboard
// rules of a dialog, and the test hook that answers them without blocking.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui.h"

namespace plat {

enum DlgStyle : unsigned {
    dlg_title = 1u << 0,    // a title bar
    dlg_sysmenu = 1u << 1,  // a system menu, and with it the close box
    dlg_no_site_state = 1u << 2,  // holds nothing of a site: work may start while it is open
};

enum ItemStyle : unsigned {
    is_none = 0,
    is_tabstop = 1u << 0,
    is_group = 1u << 1,
    is_default = 1u << 2,     // the default push button
    is_password = 1u << 3,    // an edit that shows no typed characters
    is_autohscroll = 1u << 4, // an edit that scrolls sideways
    is_left = 1u << 5,        // left-aligned static text, word-wrapped
    is_disabled = 1u << 6,    // created disabled
    is_hidden = 1u << 7,      // created hidden
    is_readonly = 1u << 8,    // an edit the user cannot change
    is_ownerdraw = 1u << 9,   // a push button or list box whose face or rows the dialog draws (e_ownerdraw)
    is_border = 1u << 10,     // a list box with a border
};

struct DlgItem {
    Ctl kind = Ctl::static_text;  // a standard control, unless cls names a window class
    std::string cls;
    int id = 0;
    Rect r;  // dialog units
    std::string text;
    unsigned style = is_none;
};

struct DlgTemplate {
    Rect r;  // dialog units, from the parent's client origin
    std::string title;
    Font font{"MS Sans Serif", 8, fs_none};
    unsigned style = dlg_title;
    std::vector<DlgItem> items;  // creation order is the tab order
};

// Creates items inside dlg, each at (ox, oy) pixels plus its rectangle in
// dialog units of font; the windows in item order. A radio button marked
// is_group starts a group, the radio buttons after it join it, and any other
// item marked is_group ends it. An owner-drawn push button asks dlg to draw
// its face (e_ownerdraw, ctl = the button) and reports clicks as a button does.
std::vector<Win> dialog_items_create(Win dlg, const Font& font, const std::vector<DlgItem>& items, int ox, int oy);

// Runs the dialog modally over parent and returns once it is destroyed.
// The handler gets e_create when every control exists (the first tab stop
// has the focus), e_control from the controls and e_closerequest from the
// close box. Keys: Enter presses the focused push button, else the default
// push button, else id 1; Esc presses id 2. A close request the handler
// declines presses id 2; a press of id 1 or 2 the handler declines ends the
// dialog.
void dialog_modal(Win parent, const DlgTemplate& t, Handler h);

// What answers modal dialogs in place of the user (platform/testing.h
// installs it): the hook gets each dialog once it is shown, drives it through
// events and returns. A dialog the hook leaves open is then destroyed, so no
// dialog ever waits while a hook is set.
using DialogHook = std::function<void(Win dialog)>;

// Ends every modal dialog that is open, as if cancelled: each is destroyed
// without an answer and its dialog_modal returns.
void modal_dialogs_end();

// A modal dialog that holds site state, or a message box, is open.
bool modal_dialog_open();

// A rectangle in dialog units as pixels, for the given dialog font.
Rect dialog_units(const Font& f, Rect r);

}  // namespace plat
