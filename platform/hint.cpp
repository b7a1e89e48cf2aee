// The hint window over Qt: a tool-tip window that shows without activation.
#include "platform/hint.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "platform/draw.h"
#include "platform/gui_internal.h"

namespace plat {

namespace {

QColor qc(Colour c) { return QColor(red_of(c), green_of(c), blue_of(c)); }

class HintWidget : public QWidget {
public:
    HintWidget()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    std::string text;
    Font font;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), qc(sys_colour(SysColour::infobk)));
        p.setPen(qc(sys_colour(SysColour::infotext)));
        p.drawRect(0, 0, width() - 1, height() - 1);
        QFont f = font_to_qfont(font);
        f.setStyleStrategy(QFont::NoAntialias);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(text));
    }
};

QPointer<HintWidget>& hint() {
    static QPointer<HintWidget> h;
    return h;
}

}  // namespace

void hint_window_show(Rect r, const std::string& text, const Font& f) {
    app_init();
    if (!hint()) hint() = new HintWidget;
    HintWidget* h = hint();
    QRect g(r.l, r.t, std::max(1, r.width()), std::max(1, r.height()));
    if (QScreen* s = QGuiApplication::screenAt(g.topLeft()) ? QGuiApplication::screenAt(g.topLeft())
                                                            : QGuiApplication::primaryScreen()) {
        QRect area = s->geometry();
        g.moveLeft(std::clamp(g.left(), area.left(), std::max(area.left(), area.right() + 1 - g.width())));
        g.moveTop(std::clamp(g.top(), area.top(), std::max(area.top(), area.bottom() + 1 - g.height())));
    }
    h->text = text;
    h->font = f;
    h->setGeometry(g);
    h->show();
    h->raise();
    h->update();
}

void hint_window_hide() {
    if (hint()) hint()->hide();
}

bool hint_window_shown() { return hint() && hint()->isVisible(); }

Rect hint_window_rect() {
    if (!hint_window_shown()) return {};
    QRect g = hint()->geometry();
    return Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

std::string hint_window_text() { return hint_window_shown() ? hint()->text : std::string(); }

}  // namespace plat
