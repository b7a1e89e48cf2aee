// Menus over Qt: the menu bar built from the program's menu, kept in step
// with it, owner-drawn items, menu notifications and popup menus.
#include "platform/menus.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QWidget>

#include "platform/draw_internal.h"
#include "platform/loop.h"
#include "platform/pointer.h"
#include "platform/menus_internal.h"
#include "platform/window_internal.h"
#include "platform/test_hooks_internal.h"

namespace plat {
namespace {

// Holds the program's menu in two forms: the Menu in the window object, which is the authority,
// and the Qt actions built from it. Changes are written to the first, then rebuild_bar updates the
// actions in place or builds them anew, waiting while a menu of the bar is open. Choices travel
// back by id: an action of the bar leads to menu_fire, which looks the id up in the program's menu
// before it dispatches. Popup menus are filled by the same code but only yield the chosen id. Each
// QMenu carries its window as a property, through which the shared style reaches the window.
const char* const prop_owner = "bl_owner";
const char* const prop_top = "bl_menu_top";

// ---------------------------------------------------------------- owner-drawn items, notifications

bool is_owner(const QAction* a) { return a && a->property(prop_owner).toBool(); }

// A menu that never went through menu_attach has no such property and gives no_win; the style then
// leaves it to Qt.
Win menu_top(const QWidget* m) {
    QVariant v = m->property(prop_top);
    return v.isValid() ? v.value<quint32>() : no_win;
}

int owner_state(const QStyleOption* opt) {
    int s = 0;
    if (opt->state & QStyle::State_Selected) s |= ods_selected;
    if (!(opt->state & QStyle::State_Enabled)) s |= ods_grayed | ods_disabled;
    if (auto* mo = qstyleoption_cast<const QStyleOptionMenuItem*>(opt); mo && mo->checked) s |= ods_checked;
    return s;
}

QColor sysq(SysColour c) {
    Colour v = sys_colour(c);
    return QColor(red_of(v), green_of(v), blue_of(v));
}

// The items the program does not draw itself, in the same colours as those
// it does: the menu colour, captions beside the icon column, the grayed
// caption embossed, separators etched.
void draw_plain_item(const QStyleOptionMenuItem* mo, QPainter* p) {
    const QRect r = mo->rect;
    p->save();
    if (mo->menuItemType == QStyleOptionMenuItem::Separator) {
        p->fillRect(r, sysq(SysColour::menu));
        // In a row 8 high with its top at 0, the dark line lies at y = 3 and the light one at 4.
        const int y = r.top() + r.height() / 2 - 1;
        p->fillRect(QRect(r.left() + 1, y, r.width() - 2, 1), sysq(SysColour::btnshadow));
        p->fillRect(QRect(r.left() + 1, y + 1, r.width() - 2, 1), sysq(SysColour::btnhighlight));
        p->restore();
        return;
    }
    const bool selected = mo->state & QStyle::State_Selected;
    const bool enabled = mo->state & QStyle::State_Enabled;
    p->fillRect(r, sysq(selected ? SysColour::highlight : SysColour::menu));
    QString text = mo->text, keys;
    // The key text follows a tab in the caption: "Open\tCtrl+O" is split into "Open", drawn at the
    // left, and "Ctrl+O", drawn at the right.
    if (int tab = text.indexOf('\t'); tab >= 0) {
        keys = text.mid(tab + 1);
        text = text.left(tab);
    }
    QFont f = mo->font;
    f.setStyleStrategy(QFont::NoAntialias);
    p->setFont(f);
    // 22 pixels stay free on the left for the tick and 14 on the right for the submenu arrow, so a
    // row 200 wide leaves 164 for text.
    const QRect tr(r.left() + 22, r.top(), r.width() - 22 - 14, r.height());
    const int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
    auto caption = [&](const QRect& at, const QColor& c) {
        p->setPen(c);
        p->drawText(at, flags | Qt::AlignLeft, text);
        if (!keys.isEmpty()) p->drawText(at, flags | Qt::AlignRight, keys);
    };
    QColor ink = sysq(selected ? SysColour::highlighttext : SysColour::menutext);
    if (!enabled) {
        // The light copy, one pixel down and to the right, must come first so that the gray
        // caption covers it. On the highlight it is left out.
        if (!selected) caption(tr.translated(1, 1), sysq(SysColour::window));
        ink = sysq(SysColour::graytext);
    }
    caption(tr, ink);
    if (mo->checked) {
        // A tick in the icon column.
        const int x = r.left() + 4, y = r.top() + r.height() / 2 - 1;
        // Seven columns, each 3 pixels high, with dy running 0, 1, 2, 1, 0, -1, -2: a short stroke
        // down, then a longer one up.
        for (int i = 0; i < 7; ++i) {
            const int dy = i < 2 ? i : 4 - i;
            p->fillRect(QRect(x + i, y + dy, 1, 3), ink);
        }
    }
    if (mo->menuItemType == QStyleOptionMenuItem::SubMenu) {
        const int x = r.right() - 8, y = r.top() + r.height() / 2;
        // Four columns of height 7, 5, 3 and 1, centred on y, make a triangle pointing right.
        for (int i = 0; i < 4; ++i) p->fillRect(QRect(x + i, y - 3 + i, 1, 7 - 2 * i), ink);
    }
    p->restore();
}

// Draws and measures the items of attached menus. Owner items are put to the window by events
// dispatched from inside the paint or layout, so its handler runs there and then. What the window
// does not handle, and every menu without a window, falls through to the base style.
class OwnerMenuStyle : public QProxyStyle {
public:
    void drawControl(ControlElement el, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
        if (el == CE_MenuItem) {
            if (auto* m = qobject_cast<const QMenu*>(w)) {
                // The option does not say which action it is for, so the action is found by its
                // place in the menu. With none there, a is null and the item counts as a plain
                // one.
                QAction* a = m->actionAt(opt->rect.center());
                Win top = menu_top(m);
                auto* mo = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
                if (top && mo && !is_owner(a)) {
                    draw_plain_item(mo, p);
                    return;
                }
                if (is_owner(a) && top) {
                    Event e = Event::of(Ev::ownerdraw);
                    e.id = a->data().toInt();
                    e.wparam = odt_menu;
                    e.lparam = oda_drawentire;
                    e.item_state = owner_state(opt);
                    // Right and bottom are one past the last pixel: left 0 and width 100 give 100,
                    // where QRect::right() would give 99.
                    e.rect = Rect{opt->rect.left(), opt->rect.top(), opt->rect.left() + opt->rect.width(),
                                  opt->rect.top() + opt->rect.height()};
                    PainterLoan loan(top, p);
                    if (dispatch_to(top, e).handled) return;
                }
            }
        }
        QProxyStyle::drawControl(el, opt, p, w);
    }

    QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& sz, const QWidget* w) const override {
        if (ct == CT_MenuItem) {
            auto* m = qobject_cast<const QMenu*>(w);
            auto* mo = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
            Win top = m ? menu_top(m) : no_win;
            if (m && mo && top) {
                // Items of one caption measure alike, so the first one stands for all.
                for (QAction* a : m->actions()) {
                    if (!is_owner(a) || a->text() != mo->text) continue;
                    Event e = Event::of(Ev::ownermeasureitem);
                    e.id = a->data().toInt();
                    e.wparam = odt_menu;
                    Answer ans = dispatch_to(top, e);
                    // The answer packs the width in its low 16 bits and the height in the next 16:
                    // 0x00140064 is 100 wide and 20 high.
                    if (ans.handled)
                        return QSize(static_cast<int>(ans.value & 0xFFFF), static_cast<int>((ans.value >> 16) & 0xFFFF));
                    // An unhandled question is not repeated for later items of the same caption;
                    // the base style measures instead.
                    break;
                }
            }
        }
        return QProxyStyle::sizeFromContents(ct, opt, sz, w);
    }
};

// One style serves all the menus. A widget does not own the style set on it, so the style outlives
// each menu; should it be deleted, the QPointer turns null and the next call makes another.
QStyle* owner_menu_style() {
    static QPointer<OwnerMenuStyle> style;
    if (!style) style = new OwnerMenuStyle;
    return style;
}

void menu_hovered(Win top, QAction* a) {
    if (!a || !native_delivery(top)) return;
    std::uintptr_t flags = 0;
    if (a->menu()) flags |= 0x10;
    if (is_owner(a)) flags |= 0x100;
    if (a->isChecked()) flags |= 0x8;
    if (!a->isEnabled()) flags |= 0x3;
    // The id takes the low 16 bits, cut to that size, and the flags go above it: an enabled,
    // checked item with id 5 gives 0x80005.
    std::uintptr_t id = static_cast<std::uintptr_t>(a->data().toInt()) & 0xFFFF;
    dispatch_to(top, Event::native(nm_menuselect, id | (flags << 16), 0));
}

// The menu loop has ended once no menu is open any more.
void menu_loop_check(Win top) {
    // Put off to the next turn of the loop, because aboutToHide comes before the menu is gone. By
    // then a move to a neighbouring menu, or a closed submenu whose parent stays open, shows as an
    // active popup and nothing is sent. Only the window is captured, so the menu itself may be
    // destroyed meanwhile.
    QTimer::singleShot(0, qApp, [top] {
        if (QApplication::activePopupWidget()) return;
        if (native_delivery(top)) dispatch_to(top, Event::native(nm_exitmenuloop, 0, 0));
    });
}

// Searches depth first for a command. An entry that opens a submenu is never returned itself, even
// when its id matches, unlike in find_item.
QAction* find_action(const QList<QAction*>& acts, int id) {
    for (QAction* a : acts) {
        if (a->isSeparator()) continue;
        if (!a->menu() && a->data().toInt() == id) return a;
        if (a->menu())
            if (QAction* r = find_action(a->menu()->actions(), id)) return r;
    }
    return nullptr;
}

// ---------------------------------------------------------------- the menu bar

bool same_shape(const Menu& a, const Menu& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only type, id and nesting make the shape. Captions, enabling and check marks may differ,
        // since sync_actions can change those on the existing actions.
        if (a[i].type != b[i].type || a[i].id != b[i].id) return false;
        if (!same_shape(a[i].sub, b[i].sub)) return false;
    }
    return true;
}

QString menu_caption(const MenuItem& m) { return QString::fromStdString(m.caption); }

// Only an item that carries a check mark shows a check box.
void set_check(QAction* a, bool on) {
    // Only a checkable action can be checked, so this goes first.
    a->setCheckable(on);
    a->setChecked(on);
}

// Fills a menu of `top`; the items of the menu bar's menus fire their commands
// when chosen, those of a popup menu are returned by its exec.
void fill_menu(Win top, QMenu* qm, const Menu& items, bool fire) {
    menu_attach(top, qm);
    for (const auto& it : items) {
        if (it.type == MenuItem::Type::separator) {
            qm->addSeparator();
            continue;
        }
        // Having items is what makes an entry a submenu: one whose sub is empty becomes an
        // ordinary command below. The recursion attaches each submenu in turn, as every QMenu
        // needs its own property, style and connections.
        if (!it.sub.empty()) {
            QMenu* sub = qm->addMenu(menu_caption(it));
            sub->menuAction()->setData(it.id);
            sub->menuAction()->setEnabled(it.enabled);
            fill_menu(top, sub, it.sub, fire);
            continue;
        }
        QAction* a = qm->addAction(menu_caption(it));
        a->setData(it.id);
        if (it.type == MenuItem::Type::owner) menu_mark_owner(a);
        set_check(a, it.checked);
        a->setEnabled(it.enabled);
        if (!fire) continue;
        int id = it.id;
        // The id is captured rather than the item, which menu_set may have replaced by the time of
        // the click.
        QObject::connect(a, &QAction::triggered, a, [top, id, a](bool) {
            // The check mark belongs to the program: undo Qt's own toggle.
            if (auto m = menu_find(top, id)) set_check(a, m->checked);
            // The mark is put right before this call because the handler may itself change the
            // menu or the bar.
            menu_fire(top, id);
        });
    }
}

// Pairs actions and items by position alone, without comparing ids, so the two lists must match
// one to one.
void sync_actions(const QList<QAction*>& acts, const Menu& items) {
    int i = 0;
    for (QAction* a : acts) {
        if (i >= static_cast<int>(items.size())) break;
        const MenuItem& it = items[i++];
        if (it.type == MenuItem::Type::separator) continue;
        a->setText(menu_caption(it));
        a->setEnabled(it.enabled);
        if (a->menu()) {
            sync_actions(a->menu()->actions(), it.sub);
        } else {
            set_check(a, it.checked);
        }
    }
}

bool bar_menu_open(const WinObj& o) {
    if (!o.bar) return false;
    for (QAction* a : o.bar->actions())
        if (a->menu() && a->menu()->isVisible()) return true;
    return false;
}

// A menu is never pulled away while it is open: the new shape goes in once it has closed.
void rebuild_when_closed(Win top) {
    WinObj* o = find(top);
    if (!o || !o->bar) return;
    for (QAction* a : o->bar->actions()) {
        QMenu* m = a->menu();
        if (!m || !m->isVisible()) continue;
        // Queued, so that it runs after the menu has really closed: during aboutToHide it is still
        // visible and the bar must not be cleared. If another menu of the bar is open by then, the
        // wait moves on to that one. The window is looked up again, since it may have gone, and a
        // cleared bar_stale means the rebuild is already done.
        QObject::connect(
            m, &QMenu::aboutToHide, o->bar.data(),
            [top] {
                WinObj* ob = find(top);
                if (!ob || !ob->bar_stale) return;
                if (bar_menu_open(*ob))
                    rebuild_when_closed(top);
                else
                    rebuild_bar(top, *ob, false);
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
}

// The result points into the menu searched and must be used before that menu is replaced. With
// duplicate ids the first in depth-first order wins; entries that open a submenu match too.
MenuItem* find_item(Menu& m, int id) {
    for (auto& it : m) {
        if (it.type != MenuItem::Type::separator && it.id == id) return &it;
        if (MenuItem* r = find_item(it.sub, id)) return r;
    }
    return nullptr;
}

}  // namespace

void rebuild_bar(Win top, WinObj& o, bool shape_same) {
    if (!o.bar) return;
    // The actions of a stale bar still have the old shape, so pairing them with the new items
    // would go wrong. A menu_check after a menu_set made while a menu was open thus ends in the
    // wait below, not in a sync.
    if (o.bar_stale) shape_same = false;
    if (shape_same) {
        sync_actions(o.bar->actions(), o.menu);
        return;
    }
    if (bar_menu_open(o)) {
        // Only the first change made while a menu is open sets up the wait; later ones just alter
        // o.menu, which the rebuild reads when it comes.
        if (!o.bar_stale) rebuild_when_closed(top);
        o.bar_stale = true;
        return;
    }
    o.bar_stale = false;
    o.bar->clear();
    for (const auto& it : o.menu) {
        if (it.type == MenuItem::Type::separator) continue;
        if (it.sub.empty()) {
            QAction* a = o.bar->addAction(menu_caption(it));
            a->setData(it.id);
            a->setEnabled(it.enabled);
            int id = it.id;
            QObject::connect(a, &QAction::triggered, a, [top, id](bool) { menu_fire(top, id); });
        } else {
            QMenu* qm = o.bar->addMenu(menu_caption(it));
            qm->menuAction()->setData(it.id);
            qm->menuAction()->setEnabled(it.enabled);
            fill_menu(top, qm, it.sub, true);
        }
    }
}

// The result means something only when found is set, which tells a disabled item from an unknown
// id. For an enabled item in a disabled menu the inner call returns true, the outer one makes it
// true && false, and found is set: known, but not available.
bool item_enabled(const Menu& m, int id, bool& found) {
    for (const auto& it : m) {
        if (it.type != MenuItem::Type::separator && it.id == id) {
            found = true;
            return it.enabled;
        }
        bool sub_found = false;
        bool en = item_enabled(it.sub, id, sub_found);
        if (sub_found) {
            found = true;
            return en && it.enabled;  // nothing in a disabled menu is available
        }
    }
    return false;
}

// Judges by the program's menu, not by the action clicked, since a stale bar can still show an
// entry that has been removed or disabled. True means that the event was dispatched, whether or
// not the window handled it.
bool menu_fire(Win top, int id) {
    WinObj* o = find(top);
    if (!o) return false;
    bool found = false;
    if (!item_enabled(o->menu, id, found) || !found) return false;
    dispatch_to(top, Event::menu(id));
    return true;
}

QAction* bar_action(Win top, int id) {
    QWidget* q = widget_of(top);
    QMenuBar* bar = q ? q->window()->findChild<QMenuBar*>() : nullptr;
    return bar ? find_action(bar->actions(), id) : nullptr;
}

// To be called for every QMenu, submenus included: a style set on a widget does not pass to its
// children.
void menu_attach(Win top, QMenu* m) {
    m->setProperty(prop_top, QVariant::fromValue<quint32>(top));
    m->setStyle(owner_menu_style());
    QObject::connect(m, &QMenu::hovered, m, [top](QAction* a) { menu_hovered(top, a); });
    QObject::connect(m, &QMenu::aboutToHide, m, [top] { menu_loop_check(top); });
}

void menu_mark_owner(QAction* a) { a->setProperty(prop_owner, true); }

// ---------------------------------------------------------------- the program's menu

void menu_set(Win top, const Menu& m) {
    WinObj* o = find(top);
    if (!o) return;
    // Compared before the assignment below overwrites the old menu.
    bool same = same_shape(o->menu, m);
    o->menu = m;
    rebuild_bar(top, *o, same);
}

// Gives a copy; changes to it reach the bar only through menu_set.
Menu menu_get(Win top) {
    WinObj* o = find(top);
    return o ? o->menu : Menu{};
}

std::optional<MenuItem> menu_find(Win top, int id) {
    WinObj* o = find(top);
    if (!o) return std::nullopt;
    if (MenuItem* it = find_item(o->menu, id)) return *it;
    return std::nullopt;
}

void menu_check(Win top, int id, bool on) {
    WinObj* o = find(top);
    if (!o) return;
    if (MenuItem* it = find_item(o->menu, id)) {
        it->checked = on;
        rebuild_bar(top, *o, true);
    }
}

// Disabling an entry that opens a submenu makes everything in it unavailable to menu_fire, though
// the items keep their own flags.
void menu_enable(Win top, int id, bool on) {
    WinObj* o = find(top);
    if (!o) return;
    if (MenuItem* it = find_item(o->menu, id)) {
        it->enabled = on;
        rebuild_bar(top, *o, true);
    }
}

int menu_open_id(Win top) {
    WinObj* o = find(top);
    if (!o || !o->bar) return 0;
    for (QAction* a : o->bar->actions())
        if (a->menu() && a->menu()->isVisible()) return a->data().toInt();
    return 0;
}

// Closes every open popup of the application, the latest first, not just those of this window. The
// check that follows is made even when none was open.
void menu_close(Win top) {
    while (QWidget* p = QApplication::activePopupWidget()) p->close();
    menu_loop_check(top);
}

// Reads the captions from the Qt bar, so while a rebuild waits for a menu to close these can lag
// behind menu_get.
std::vector<std::string> menu_bar_shown(Win top) {
    std::vector<std::string> out;
    WinObj* o = find(top);
    if (!o || !o->bar) return out;
    for (QAction* a : o->bar->actions()) out.push_back(a->text().toStdString());
    return out;
}

// ---------------------------------------------------------------- popup menus

PopupHook& popup_hook() {
    static PopupHook h;
    return h;
}

namespace {

int popup_choose(Win owner, const Menu& m, int x, int y) {
    // A hook that is set answers in place of the menu: nothing is shown, and what it returns
    // counts as the chosen id.
    if (popup_hook()) return popup_hook()(owner, m, x, y);
    QWidget* q = widget_of(owner);
    QMenu menu(q ? q->window() : nullptr);
    fill_menu(owner, &menu, m, false);
    // Blocks in a nested loop until the menu closes, so handlers can run meanwhile. Dismissal
    // gives null and so 0, which means that an item with id 0 cannot be told from no choice.
    QAction* a = menu.exec(QPoint(x, y));
    return a ? a->data().toInt() : 0;
}

}  // namespace

// The items fire nothing when chosen; the caller acts on the chosen action, whose data holds the
// id.
void fill_popup(Win owner, QMenu* qm, const Menu& m) { fill_menu(owner, qm, m, false); }

// Dispatches directly, so the command's handler has finished by the time this returns. It does not
// go through menu_fire, which would look for the id in the window's own menu.
int popup_menu(Win owner, const Menu& m, int x, int y) {
    int chosen = popup_choose(owner, m, x, y);
    if (chosen) dispatch_to(owner, Event::menu(chosen));
    return chosen;
}

int popup_menu_at(Win owner, const Menu& m, Point client) {
    Point at = client_to_screen(owner, client);
    int chosen = popup_choose(owner, m, at.x, at.y);
    // The owner hears that the menu has closed before the command arrives.
    if (native_delivery(owner)) dispatch_to(owner, Event::native(nm_exitmenuloop, 0, 0));
    // Posted, unlike in popup_menu: the caller gets the id back before the command is handled.
    if (chosen) post(owner, Event::menu(chosen));
    return chosen;
}

}  // namespace plat
