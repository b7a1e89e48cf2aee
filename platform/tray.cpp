// The tray icon over QSystemTrayIcon, or over a stand-in notification area
// that tests install where the desktop has none.
#include "platform/tray.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <map>
#include <memory>
#include <utility>

#include "platform/draw_internal.h"
#include "platform/window.h"
#include "platform/tray_internal.h"

namespace plat {

namespace {

struct TrayIcon {
    std::unique_ptr<QSystemTrayIcon> icon;  // null on the stand-in
    std::uint32_t callback_msg = 0;
};

struct TrayFacts {
    // Keyed by window and uid together, so two windows can use the same uid without touching each
    // other's icon.
    std::map<std::pair<Win, unsigned>, TrayIcon> icons;
    bool stand_in = false;
};

TrayFacts& facts() {
    static TrayFacts f;
    return f;
}

bool area_available() { return facts().stand_in || QSystemTrayIcon::isSystemTrayAvailable(); }

QIcon qicon(const Picture& p) {
    if (p.null()) return {};
    return QIcon(QPixmap::fromImage(picture_qimage(p)));
}

// Zero stands for an activation with no message of its own, such as a middle click; the caller
// then posts nothing.
std::intptr_t mouse_message(QSystemTrayIcon::ActivationReason r) {
    switch (r) {
        case QSystemTrayIcon::DoubleClick: return mm_lbuttondblclk;
        case QSystemTrayIcon::Trigger: return mm_lbuttonup;
        case QSystemTrayIcon::Context: return mm_rbuttonup;
        default: return 0;
    }
}

}  // namespace

bool tray_add(Win owner, unsigned uid, std::uint32_t callback_msg, const Picture& icon, const std::string& tip) {
    app_init();
    TrayIcon entry;
    entry.callback_msg = callback_msg;
    if (!facts().stand_in) {
        auto t = std::make_unique<QSystemTrayIcon>();
        t->setIcon(qicon(icon));
        t->setToolTip(QString::fromStdString(tip));
        // The icon is also the connection's context, so the handler goes when the icon does. It
        // captures plain values and never looks into the map.
        QObject::connect(t.get(), &QSystemTrayIcon::activated, t.get(),
                         [owner, uid, callback_msg](QSystemTrayIcon::ActivationReason r) {
                             if (std::intptr_t m = mouse_message(r)) post_native(owner, callback_msg, uid, m);
                         });
        if (QSystemTrayIcon::isSystemTrayAvailable()) t->show();
        entry.icon = std::move(t);
    }
    // An earlier entry under the same key is overwritten, which destroys its QSystemTrayIcon and
    // takes it off the desktop.
    facts().icons[{owner, uid}] = std::move(entry);
    // The entry stays even when this is false: tray_exists then says true, and tray_modify still
    // works on the hidden icon.
    return area_available();
}

bool tray_modify(Win owner, unsigned uid, const Picture& icon, const std::string& tip) {
    auto it = facts().icons.find({owner, uid});
    if (it == facts().icons.end()) return false;
    if (auto& t = it->second.icon) {
        t->setIcon(qicon(icon));
        t->setToolTip(QString::fromStdString(tip));
    }
    return true;
}

// Erasing the entry destroys the icon it owns, which also removes it from the area.
bool tray_delete(Win owner, unsigned uid) { return facts().icons.erase({owner, uid}) > 0; }

bool tray_shown(Win owner, unsigned uid) {
    auto it = facts().icons.find({owner, uid});
    if (it == facts().icons.end()) return false;
    if (!it->second.icon) return true;  // the stand-in always shows its icons
    return QSystemTrayIcon::isSystemTrayAvailable() && it->second.icon->isVisible();
}

bool tray_exists(Win owner, unsigned uid) { return facts().icons.count({owner, uid}) > 0; }

// ---- for tests (platform/testing.h) ----

void tray_stand_in(bool on) { facts().stand_in = on; }

// Posts the message that was recorded at tray_add, by the same call a real click uses, but passes
// mouse_msg on unmapped. An icon that isn't showing can't be clicked, so that gives false and
// posts nothing.
bool tray_user_action(Win owner, unsigned uid, std::intptr_t mouse_msg) {
    auto it = facts().icons.find({owner, uid});
    if (it == facts().icons.end() || !tray_shown(owner, uid)) return false;
    post_native(owner, it->second.callback_msg, uid, mouse_msg);
    return true;
}

}  // namespace plat
