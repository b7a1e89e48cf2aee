// Files dropped from the desktop: a file manager's drag of file URLs onto a
// window that accepts drops becomes the drop notice, posted to the window,
// with a handle that keeps the paths and the point until it is finished.
#include "platform/drops.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <map>
#include <set>
#include <vector>

#include "platform/window_internal.h"

namespace plat {

namespace {

struct DropRecord {
    Win win = no_win;
    std::vector<std::string> paths;
    Point at;
};

struct DropFacts {
    std::set<Win> accepting;
    std::map<DropHandle, DropRecord> drops;
    DropHandle next = 1;
};

DropFacts& df() {
    static DropFacts f;
    return f;
}

// The local paths a drag carries, as bytes: file URLs of this machine only.
std::vector<std::string> local_paths(const QMimeData* mime) {
    std::vector<std::string> out;
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl& u : mime->urls()) {
        if (u.scheme() != QLatin1String("file")) continue;
        const QString host = u.host();
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) continue;
        // Decoded from the escaped form, so a name's bytes come through as they are.
        QByteArray raw = QByteArray::fromPercentEncoding(u.path(QUrl::FullyEncoded).toLatin1());
        if (raw.isEmpty() || raw.front() != '/' || raw.contains('\0')) continue;
        out.emplace_back(raw.constData(), static_cast<std::size_t>(raw.size()));
    }
    return out;
}

// Handles of windows that are gone never reach a handler.
void drops_sweep() {
    auto& d = df().drops;
    for (auto it = d.begin(); it != d.end();) it = alive(it->second.win) ? std::next(it) : d.erase(it);
}

class DropFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override {
        switch (e->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* m = static_cast<QDragMoveEvent*>(e);
                if (taker(obj) && !local_paths(m->mimeData()).empty()) {
                    m->setDropAction(Qt::CopyAction);
                    m->accept();
                } else {
                    m->ignore();
                }
                return true;
            }
            case QEvent::Drop: {
                auto* m = static_cast<QDropEvent*>(e);
                Win w = taker(obj);
                std::vector<std::string> paths = local_paths(m->mimeData());
                if (!w || paths.empty()) {
                    m->ignore();
                    return true;
                }
                m->setDropAction(Qt::CopyAction);
                m->accept();
                drops_sweep();
                DropHandle h = df().next++;
                const QPoint p = m->position().toPoint();
                df().drops[h] = DropRecord{w, std::move(paths), Point{p.x(), p.y()}};
                // Posted: the source's drag ends before the handler asks anything.
                post_native(w, nm_dropfiles, h, 0);
                return true;
            }
            default: return false;
        }
    }

private:
    static Win taker(QObject* obj) {
        Win w = win_of(obj);
        return w && widget_of(w) == obj && df().accepting.count(w) ? w : no_win;
    }
};

DropFilter* filter() {
    static DropFilter* f = new DropFilter;
    return f;
}

}  // namespace

void drag_accept_files(Win w, bool accept) {
    QWidget* q = widget_of(w);
    if (!q) return;
    if (accept) {
        df().accepting.insert(w);
        q->installEventFilter(filter());
    } else {
        df().accepting.erase(w);
        q->removeEventFilter(filter());
    }
    q->setAcceptDrops(accept);
}

bool drag_accepts_files(Win w) { return alive(w) && df().accepting.count(w) > 0; }

std::optional<std::string> drag_query_file(DropHandle h, std::size_t index) {
    auto it = df().drops.find(h);
    if (it == df().drops.end() || index >= it->second.paths.size()) return std::nullopt;
    return it->second.paths[index];
}

std::optional<Point> drag_query_point(DropHandle h) {
    auto it = df().drops.find(h);
    if (it == df().drops.end()) return std::nullopt;
    return it->second.at;
}

void drag_finish(DropHandle h) { df().drops.erase(h); }

}  // namespace plat
