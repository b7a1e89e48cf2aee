// Window-owned scroll bars: a frame around a self-drawn window's client
// widget with a horizontal and a vertical bar that come and go with their
// ranges.
#include "platform/scrollbars.h"

#include <QMetaObject>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "platform/scrollbars_internal.h"
#include "platform/window_internal.h"

namespace plat {

namespace {

struct BarModel {
    int min = 0, max = 0, page = 0, pos = 0;
    bool shown() const { return max > min && max - min >= page; }
    int last() const { return std::max(min, max - std::max(page - 1, 0)); }
    void clamp() { pos = std::clamp(pos, min, last()); }
};

class ScrollFrame : public QWidget {
public:
    ScrollFrame(QWidget* parent, unsigned style) : QWidget(parent) {
        if (style & st_hscroll) bars_[0] = make(Qt::Horizontal, Bar::horz);
        if (style & st_vscroll) bars_[1] = make(Qt::Vertical, Bar::vert);
    }
    void set_client(QWidget* c, Win w) {
        client_ = c;
        win_ = w;
        setFocusProxy(c);  // the window's keys go to its client
        layout();
    }
    BarModel* model(Bar b) { return bars_[index(b)] ? &models_[index(b)] : nullptr; }
    QScrollBar* bar(Bar b) { return bars_[index(b)]; }
    // The bar shows the model; the client area follows when a bar comes or goes.
    void changed(Bar b) {
        BarModel& m = models_[index(b)];
        m.clamp();
        QScrollBar* sb = bars_[index(b)];
        if (!sb) return;
        const QSignalBlocker quiet(sb);
        sb->setRange(m.min, m.last());
        sb->setPageStep(std::max(1, m.page));
        sb->setValue(m.pos);
        if (m.shown() != shown_[index(b)]) {
            shown_[index(b)] = m.shown();
            // Later, not now: the change may come from inside the client's
            // paint, which must not see its retained image replaced.
            if (!layout_pending_) {
                layout_pending_ = true;
                QMetaObject::invokeMethod(this, [this] {
                    layout_pending_ = false;
                    layout();
                }, Qt::QueuedConnection);
            }
        }
    }
    void user(Bar b, int action, int proposed) {
        QScrollBar* sb = bars_[index(b)];
        if (!sb) return;
        notify(b, scroll_note(action), proposed);
    }
    void notify(Bar b, Note n, int track) {
        Event e = Event::of(b == Bar::horz ? Ev::hscroll : Ev::vscroll);
        e.note = n;
        e.data = n == Note::thumb_track ? track : models_[index(b)].pos;
        dispatch_to(win_, e);
    }

    // The wheel over the client: three line steps a notch on the bar it
    // turns (vertical, or horizontal when tilted or with Shift held), as
    // clicks on the bar's arrows would send them. False when that bar is
    // not shown.
    bool wheel(const QWheelEvent* we) {
        QPoint d = we->angleDelta();
        if ((we->modifiers() & Qt::ShiftModifier) && d.x() == 0) d = QPoint(d.y(), 0);
        const bool vertical = d.y() != 0;
        const Bar b = vertical ? Bar::vert : Bar::horz;
        if (!bars_[index(b)] || !models_[index(b)].shown()) return false;
        int& rest = wheel_rest_[index(b)];
        rest += vertical ? d.y() : d.x();
        const int notches = rest / 120;
        rest -= notches * 120;
        for (int i = 0; i < std::abs(notches) * 3 && alive(win_); ++i)
            notify(b, notches > 0 ? Note::line_up : Note::line_down, 0);
        return true;
    }

protected:
    void resizeEvent(QResizeEvent*) override { layout(); }

private:
    static int index(Bar b) { return b == Bar::horz ? 0 : 1; }
    QScrollBar* make(Qt::Orientation o, Bar b) {
        auto* sb = new QScrollBar(o, this);
        sb->hide();
        QObject::connect(sb, &QScrollBar::actionTriggered, this, [this, sb, b](int action) {
            // The bar stays where it was unless the program moves it.
            int proposed = sb->sliderPosition();
            sb->setSliderPosition(models_[index(b)].pos);
            user(b, action, proposed);
        });
        return sb;
    }
    void layout() {
        int t = plat::metric(Metric::scroll_w);
        bool hs = bars_[0] && shown_[0], vs = bars_[1] && shown_[1];
        int cw = std::max(0, width() - (vs ? t : 0)), ch = std::max(0, height() - (hs ? t : 0));
        if (bars_[0]) {
            bars_[0]->setVisible(hs);
            bars_[0]->setGeometry(0, ch, cw, t);
        }
        if (bars_[1]) {
            bars_[1]->setVisible(vs);
            bars_[1]->setGeometry(cw, 0, t, ch);
        }
        if (client_) client_->setGeometry(0, 0, cw, ch);
    }

    QScrollBar* bars_[2] = {nullptr, nullptr};
    BarModel models_[2];
    bool shown_[2] = {false, false};
    bool layout_pending_ = false;
    int wheel_rest_[2] = {0, 0};  // eighths of a degree short of a whole notch
    QPointer<QWidget> client_;
    Win win_ = no_win;
};

ScrollFrame* frame_of(Win w) {
    QWidget* c = widget_of(w);
    return c ? dynamic_cast<ScrollFrame*>(c->parentWidget()) : nullptr;
}

}  // namespace

Note scroll_note(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: return Note::line_up;
        case QAbstractSlider::SliderSingleStepAdd: return Note::line_down;
        case QAbstractSlider::SliderPageStepSub: return Note::page_up;
        case QAbstractSlider::SliderPageStepAdd: return Note::page_down;
        case QAbstractSlider::SliderMove: return Note::thumb_track;
        default: return Note::thumb_position;
    }
}

QWidget* scroll_frame_new(QWidget* parent, unsigned style) { return new ScrollFrame(parent, style); }

void scroll_frame_set_client(QWidget* frame, QWidget* client, Win w) {
    if (auto* f = dynamic_cast<ScrollFrame*>(frame)) f->set_client(client, w);
}

bool scroll_frame_wheel(QWidget* client, const QWheelEvent* e) {
    auto* f = client ? dynamic_cast<ScrollFrame*>(client->parentWidget()) : nullptr;
    return f && f->wheel(e);
}

namespace {
template <class F>
void change(Win w, Bar b, F f) {
    ScrollFrame* fr = frame_of(w);
    if (!fr) return;
    BarModel* m = fr->model(b);
    if (!m) return;
    f(*m);
    fr->changed(b);
}
const BarModel* read(Win w, Bar b) {
    ScrollFrame* fr = frame_of(w);
    return fr ? fr->model(b) : nullptr;
}
int field(Win w, Bar b, int BarModel::*f) {
    const BarModel* m = read(w, b);
    return m ? m->*f : 0;
}
}  // namespace

void win_scroll_set_range(Win w, Bar b, int min, int max) {
    change(w, b, [&](BarModel& m) {
        m.min = min;
        m.max = max;
    });
}
void win_scroll_set_page(Win w, Bar b, int page) {
    change(w, b, [&](BarModel& m) { m.page = std::max(0, page); });
}
void win_scroll_set_pos(Win w, Bar b, int pos) {
    change(w, b, [&](BarModel& m) { m.pos = pos; });
}
int win_scroll_pos(Win w, Bar b) { return field(w, b, &BarModel::pos); }
int win_scroll_min(Win w, Bar b) { return field(w, b, &BarModel::min); }
int win_scroll_max(Win w, Bar b) { return field(w, b, &BarModel::max); }
int win_scroll_page(Win w, Bar b) { return field(w, b, &BarModel::page); }
bool win_scroll_shown(Win w, Bar b) {
    const BarModel* m = read(w, b);
    return m && m->shown();
}

void win_scroll_notify(Win w, Bar b, Note n, int track_pos) {
    ScrollFrame* fr = frame_of(w);
    if (!fr || !fr->model(b)) return;
    fr->notify(b, n, track_pos);
}

}  // namespace plat
