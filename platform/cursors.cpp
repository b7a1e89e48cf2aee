// The registry of drawn cursors; the pointer module asks it for any id it
// does not know itself.
#include "platform/cursors.h"

#include <QCursor>
#include <QPixmap>
#include <QWidget>

#include <map>

#include "platform/cursors_internal.h"

namespace plat {
namespace {

// Keeps XPM pictures and hot spots by resource id, by pointer and not as copies, so the picture
// data must outlive its registration, and records on each widget which id it was given.
struct DrawnCursor {
    const char* const* xpm;
    Point hot;
};
std::map<int, DrawnCursor>& registry() {
    static std::map<int, DrawnCursor> m;
    return m;
}
const char* const prop_cursor = "bl_cursor_res";

}  // namespace

void cursor_register(int id, const char* const* xpm, Point hot) { registry()[id] = DrawnCursor{xpm, hot}; }
bool cursor_registered(int id) { return registry().count(id) != 0; }

bool drawn_cursor_set(QWidget* q, int id) {
    auto it = registry().find(id);
    if (it == registry().end()) {
        // An invalid value removes the property, so the widget no longer reports an earlier drawn
        // cursor.
        q->setProperty(prop_cursor, QVariant());
        return false;
    }
    QPixmap pm(it->second.xpm);
    q->setCursor(QCursor(pm, it->second.hot.x, it->second.hot.y));
    q->setProperty(prop_cursor, id);
    return true;
}

int drawn_cursor_of(const QWidget* q) {
    QVariant v = q->property(prop_cursor);
    // The property survives a later plain setCursor, so the shape is checked as well.
    return v.isValid() && q->cursor().shape() == Qt::BitmapCursor ? v.toInt() : 0;
}

}  // namespace plat
