// The application palette from the system colour table, so Qt's own widgets
// and dialogs wear the same colours as the windows the program draws.
#include <QApplication>
#include <QColor>
#include <QPalette>

#include "platform/draw.h"
#include "platform/palette_internal.h"

namespace plat {

namespace {

QColor qcolour(SysColour c) {
    Colour v = sys_colour(c);
    return QColor(red_of(v), green_of(v), blue_of(v));
}

// Takes the colours by value, so a later change of the system colour table shows only after
// system_palette_apply runs again. Several roles share a colour: Mid and Dark are both btnshadow.
QPalette system_palette() {
    QPalette p;
    const struct {
        QPalette::ColorRole role;
        SysColour colour;
    } roles[] = {
        {QPalette::Window, SysColour::btnface},
        {QPalette::WindowText, SysColour::windowtext},
        {QPalette::Button, SysColour::btnface},
        {QPalette::ButtonText, SysColour::windowtext},
        {QPalette::Base, SysColour::window},
        {QPalette::AlternateBase, SysColour::btnface},
        {QPalette::Text, SysColour::windowtext},
        {QPalette::Highlight, SysColour::highlight},
        {QPalette::HighlightedText, SysColour::highlighttext},
        {QPalette::Light, SysColour::btnhighlight},
        {QPalette::Midlight, SysColour::btnface},
        {QPalette::Mid, SysColour::btnshadow},
        {QPalette::Dark, SysColour::btnshadow},
        {QPalette::Shadow, SysColour::btndkshadow},
        {QPalette::ToolTipBase, SysColour::infobk},
        {QPalette::ToolTipText, SysColour::infotext},
        {QPalette::PlaceholderText, SysColour::graytext},
        {QPalette::BrightText, SysColour::btnhighlight},
    };
    // setColor without a group writes the active, inactive and disabled colours alike, so the
    // greying of disabled text has to come after this loop or it would be overwritten.
    for (const auto& r : roles) p.setColor(r.role, qcolour(r.colour));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(QPalette::Disabled, role, qcolour(SysColour::graytext));
    return p;
}

}  // namespace

void system_palette_apply() {
    QPalette p = system_palette();
    // The palette for all widgets goes first: setting one without a class name discards the
    // palettes set for single classes, so the other order would lose the one for QMenu.
    QApplication::setPalette(p);
    // Menus are drawn on their base colour: the menu colour of the table.
    p.setColor(QPalette::Base, qcolour(SysColour::menu));
    // p is changed further from here on, which leaves the palette already given to the application
    // as it was.
    p.setColor(QPalette::Window, qcolour(SysColour::menu));
    p.setColor(QPalette::Text, qcolour(SysColour::menutext));
    p.setColor(QPalette::WindowText, qcolour(SysColour::menutext));
    // Applies to QMenu and the classes derived from it; the roles not changed above keep the
    // application's colours.
    QApplication::setPalette(p, "QMenu");
}

}  // namespace plat

