// The event loop over Qt: the toolkit's start, nested message loops, posted
// events and timers.
#include "platform/loop.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "platform/window_internal.h"
#include "platform/gui_extra.h"
#include "platform/pointer_internal.h"
#include "platform/scope_guard.h"

namespace plat {
namespace {

struct TimerRec {
    Win w = no_win;
    std::unique_ptr<QTimer> timer;
    bool pending = false;
};

struct PostedEvent : QEvent {
    static constexpr QEvent::Type kind = static_cast<QEvent::Type>(QEvent::User + 100);
    PostedEvent(Win w, Event e, int timer) : QEvent(kind), win(w), ev(std::move(e)), timer_id(timer) {}
    Win win;
    Event ev;
    int timer_id;
};

// Receives the posted events and timer ticks.
class Dispatcher : public QObject {
public:
    void customEvent(QEvent* e) override;
};

struct LoopFacts {
    std::map<int, TimerRec> timers;
    int next_timer = 1;
    Dispatcher* disp = nullptr;
    QEventLoop* loop = nullptr;
    Win loop_win = no_win;
    std::unique_ptr<QTimer> wake;
};

LoopFacts& lf() {
    static LoopFacts f;
    return f;
}

void Dispatcher::customEvent(QEvent* qe) {
    if (qe->type() != PostedEvent::kind) return;
    auto* pe = static_cast<PostedEvent*>(qe);
    if (pe->timer_id) {
        auto& f = lf();
        auto it = f.timers.find(pe->timer_id);
        if (it == f.timers.end() || it->second.w != pe->win) return;  // killed meanwhile
        it->second.pending = false;
        dispatch_to(pe->win, pe->ev);
        return;
    }
    WinObj* o = find(pe->win);
    if (!o) return;
    if (pe->ev.kind == Ev::native && !o->native) return;
    dispatch_to(pe->win, pe->ev);
}

// While the loop waits on the network, windows are painted at most once per
// gap: a run logs lines far faster than anyone can read them, and a paint
// per line cost more than the transfers. A held paint goes out when the gap
// has passed, or at once at the next process_pending; the windows' contents
// are never lost, only drawn a little later.
class PaintGate : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    int waiting = 0;  // depth of process_pending_wait
    Clock::duration gap = std::chrono::milliseconds(40);

    PaintGate() {
        later_.setSingleShot(true);
        QObject::connect(&later_, &QTimer::timeout, [this] { release(); });
    }
    bool holding() const { return !held_.empty(); }
    void release() {
        later_.stop();
        auto windows = std::move(held_);
        held_.clear();
        last_ = Clock::now();
        releasing_ = true;
        for (auto& w : windows) {
            if (!w) continue;
            QEvent paint(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(w, &paint);
        }
        releasing_ = false;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest || releasing_ || !o->isWidgetType()) return false;
        Clock::time_point now = Clock::now();
        if (waiting == 0 || now - last_ >= gap) {
            if (held_.empty()) {
                last_ = now;
                return false;
            }
            // Others wait already: all go out together.
        }
        // The toolkit asks for no further paint of the window until this one
        // is done, so holding it once holds all its later changes too.
        if (std::find(held_.begin(), held_.end(), o) == held_.end()) held_.emplace_back(static_cast<QWidget*>(o));
        if (!later_.isActive()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(gap - (now - last_)).count();
            later_.start(static_cast<int>(std::clamp<long long>(left, 0, 1000)) + 1);
        }
        return true;
    }

private:
    Clock::time_point last_{};
    std::vector<QPointer<QWidget>> held_;
    QTimer later_;
    bool releasing_ = false;
};

PaintGate& gate() {
    static PaintGate* g = new PaintGate;  // lives as long as the toolkit
    return *g;
}

void start_dispatch() {
    lf().disp = new Dispatcher;
    QCoreApplication::instance()->installEventFilter(&gate());
    accelerators_install();
    pointer_tracking_start();
}

}  // namespace

// ---------------------------------------------------------------- app and loop

void app_init() {
    if (QApplication::instance()) {
        if (!lf().disp) start_dispatch();
        return;
    }
    static int argc = 1;
    static char arg0[] = "brisklane";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
    QApplication::setFont(font_to_qfont(Font{"MS Sans Serif", 8, fs_none}));
    system_palette_apply();
    QApplication::setQuitOnLastWindowClosed(false);
    start_dispatch();
}

void message_loop(Win main) {
    if (!find(main)) return;
    QEventLoop loop;
    auto& f = lf();
    QEventLoop* outer = f.loop;
    Win outer_win = f.loop_win;
    f.loop = &loop;
    f.loop_win = main;
    loop.exec();
    f.loop = outer;
    f.loop_win = outer_win;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void loop_window_gone(Win w) {
    auto& f = lf();
    if (f.loop && f.loop_win == w) f.loop->quit();
}

void process_pending() {
    if (gate().holding()) gate().release();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void process_pending_busy() {
    ++gate().waiting;
    ScopeGuard done([] { --gate().waiting; });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void process_pending_wait(int max_ms) {
    auto& f = lf();
    if (!f.wake) {
        f.wake = std::make_unique<QTimer>();
        f.wake->setSingleShot(true);
        f.wake->setTimerType(Qt::PreciseTimer);
        QObject::connect(f.wake.get(), &QTimer::timeout, [] {});
    }
    f.wake->start(std::max(1, max_ms));
    ++gate().waiting;
    ScopeGuard done([] { --gate().waiting; });
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (f.wake) f.wake->stop();
}

// ---------------------------------------------------------------- events

Answer send(Win w, const Event& e) { return dispatch_to(w, e); }

void post(Win w, const Event& e) {
    app_init();
    QCoreApplication::postEvent(lf().disp, new PostedEvent(w, e, 0));
}

void set_native_delivery(Win w, bool on) {
    if (WinObj* o = find(w)) o->native = on;
}

void post_native(Win w, std::uint32_t msg, std::uintptr_t wp, std::intptr_t lp) { post(w, Event::native(msg, wp, lp)); }

// ---------------------------------------------------------------- timers

int timer_start(Win w, int period_ms) {
    app_init();
    if (!find(w)) return 0;
    auto& f = lf();
    int id = f.next_timer++;
    auto t = std::make_unique<QTimer>();
    t->setTimerType(Qt::PreciseTimer);
    t->setInterval(std::max(1, period_ms));
    QObject::connect(t.get(), &QTimer::timeout, [w, id] {
        auto& ff = lf();
        auto it = ff.timers.find(id);
        if (it == ff.timers.end() || it->second.pending) return;
        // Delivered through the queue so that a tick can arrive while the
        // timer's own handler still waits in a nested loop.
        it->second.pending = true;
        QCoreApplication::postEvent(ff.disp, new PostedEvent(w, Event::timer(id), id));
    });
    QTimer* started = t.get();
    f.timers[id] = TimerRec{w, std::move(t), false};
    started->start();
    return id;
}

void timer_kill(Win w, int id) {
    auto& f = lf();
    auto it = f.timers.find(id);
    if (it == f.timers.end() || it->second.w != w) return;
    f.timers.erase(it);
}

void timer_kill_any(int id) {
    auto it = lf().timers.find(id);
    if (it != lf().timers.end()) timer_kill(it->second.w, id);
}

bool timer_active(Win w, int id) {
    auto it = lf().timers.find(id);
    return it != lf().timers.end() && it->second.w == w;
}

void timers_drop(Win w) {
    std::erase_if(lf().timers, [w](const auto& kv) { return kv.second.w == w; });
}

}  // namespace plat
