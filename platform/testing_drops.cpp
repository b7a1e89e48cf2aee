// A desktop drop for tests, through the window system's road: the drag
// events a file manager's drop sends to the top-level window.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include "platform/testing.h"
#include "platform/window_internal.h"

namespace plat {

bool desktop_drop(Win w, const std::vector<std::string>& paths, Point at) {
    std::vector<std::string> urls;
    for (const auto& p : paths) urls.push_back("file://" + QByteArray::fromStdString(p).toPercentEncoding("/").toStdString());
    return desktop_drop_urls(w, urls, at);
}

bool desktop_drop_urls(Win w, const std::vector<std::string>& urls, Point at) {
    QWidget* q = widget_of(w);
    if (!q) return false;
    QWidget* top = q->window();
    QWindow* win = top->windowHandle();
    if (!win) return false;
    QList<QUrl> list;
    for (const auto& u : urls) list.push_back(QUrl::fromEncoded(QByteArray::fromStdString(u)));
    QMimeData mime;
    mime.setUrls(list);
    // What the window system hands the top-level window, in its coordinates.
    const QPoint pos = q->mapTo(top, QPoint(at.x, at.y));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(win, &enter);
    QDragMoveEvent move(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    if (enter.isAccepted()) QApplication::sendEvent(win, &move);
    if (!enter.isAccepted() || !move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(win, &leave);
        return false;
    }
    QDropEvent drop(QPointF(pos), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(win, &drop);
    return drop.isAccepted();
}

}  // namespace plat
