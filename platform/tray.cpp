// The tray icon over QSystemTrayIcon.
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

namespace plat {

namespace {

std::map<std::pair<Win, unsigned>, std::unique_ptr<QSystemTrayIcon>>& icons() {
    static std::map<std::pair<Win, unsigned>, std::unique_ptr<QSystemTrayIcon>> m;
    return m;
}

QIcon qicon(const Picture& p) {
    if (p.null()) return {};
    return QIcon(QPixmap::fromImage(picture_qimage(p)));
}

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
    auto t = std::make_unique<QSystemTrayIcon>();
    t->setIcon(qicon(icon));
    t->setToolTip(QString::fromStdString(tip));
    QObject::connect(t.get(), &QSystemTrayIcon::activated, t.get(),
                     [owner, uid, callback_msg](QSystemTrayIcon::ActivationReason r) {
                         if (std::intptr_t m = mouse_message(r)) post_native(owner, callback_msg, uid, m);
                     });
    if (QSystemTrayIcon::isSystemTrayAvailable()) t->show();
    icons()[{owner, uid}] = std::move(t);
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool tray_modify(Win owner, unsigned uid, const Picture& icon, const std::string& tip) {
    auto it = icons().find({owner, uid});
    if (it == icons().end()) return false;
    it->second->setIcon(qicon(icon));
    it->second->setToolTip(QString::fromStdString(tip));
    return true;
}

bool tray_delete(Win owner, unsigned uid) { return icons().erase({owner, uid}) > 0; }

bool tray_shown(Win owner, unsigned uid) {
    auto it = icons().find({owner, uid});
    return it != icons().end() && QSystemTrayIcon::isSystemTrayAvailable() && it->second->isVisible();
}

bool tray_exists(Win owner, unsigned uid) { return icons().count({owner, uid}) > 0; }

}  // namespace plat
