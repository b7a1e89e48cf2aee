// The event loop over Qt: the toolkit's start, nested message loops, posted
// events and timers.
#include "platform/loop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/heap.h"
#include "platform/loop_internal.h"
#include "platform/window_internal.h"
#include "platform/pointer_internal.h"
#include "platform/scope_guard.h"
#include "platform/fonts_internal.h"
#include "platform/palette_internal.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

struct TimerRec {
    Win w = no_win;
    int period_ms = 1;
    Clock::time_point due;
    bool pending = false;  // its tick waits in the queue
};

// A posted event or timer tick, waiting in the queue.
struct Queued {
    Win win;
    Event ev;
    int timer_id;
    std::function<void()> call = {};  // post_call's: no window
};

// Tells the dispatcher to deliver what waits in the queue.
struct DrainEvent : QEvent {
    static constexpr QEvent::Type kind = static_cast<QEvent::Type>(QEvent::User + 100);
    DrainEvent() : QEvent(kind) {}
};

// Receives the drain events.
class Dispatcher : public QObject {
public:
    void customEvent(QEvent* e) override;
};

struct LoopFacts {
    std::map<int, TimerRec> timers;
    int next_timer = 1;
    // One toolkit timer for every timer and wait of the program: a command's
    // deadline is started and killed at each command, and a toolkit timer of
    // its own was registered and unregistered with the dispatcher each time.
    // It is armed for the earliest time due and only moved sooner; a time
    // that went (a killed deadline) makes it come early, once, for nothing.
    std::unique_ptr<QTimer> alarm;
    std::optional<Clock::time_point> alarm_at;
    std::optional<Clock::time_point> wake_at;  // the innermost wait's bound
    long alarm_arms = 0;
    Dispatcher* disp = nullptr;
    QEventLoop* loop = nullptr;
    Win loop_win = no_win;
    // Posted events wait here rather than one toolkit event each: a chain of
    // posts (a reply, its answer, the next command) is delivered in one go,
    // without a wake-up of the loop and a round of polling per link.
    std::deque<Queued> queue;
    bool drain_posted = false;  // a DrainEvent waits in the toolkit's queue
    int draining = 0;           // drains at work, and DeliverAfter scopes
    int busy = 0;               // depth of process_pending_busy
    int held = 0;               // HoldDeliveries alive
    int waiting = 0;            // depth of process_pending_wait
    long wait_sleeps = 0;       // times a wait went to sleep with nothing to do
    long drain_posts = 0;       // DrainEvents posted: each wakes the loop once more
    long layout_requests = 0;   // the toolkit's layout requests to windows
    std::vector<std::function<void()>> before_block;
    std::vector<std::function<void()>> before_paint;
};

LoopFacts& lf() {
    static LoopFacts f;
    return f;
}

void paints_before_sleep();
void alarm_for(Clock::time_point at);

// What a call asks for before the paint (a list's view made to match its
// rows changes its bar, whose look is then judged) is done in the same go.
void run_before_paint() {
    auto& f = lf();
    for (int round = 0; round < 8 && !f.before_paint.empty(); ++round) {
        auto calls = std::move(f.before_paint);
        f.before_paint.clear();
        for (auto& c : calls) c();
    }
}

bool paints_held();

// Before the loop sleeps or a job lets events through: while a paint is held
// the calls wait for it, since what they change shows only then.
void before_paint_unless_held() {
    if (!paints_held()) run_before_paint();
}

void ask_drain() {
    auto& f = lf();
    if (f.drain_posted || f.queue.empty() || f.held > 0) return;
    f.drain_posted = true;
    ++f.drain_posts;
    QCoreApplication::postEvent(f.disp, new DrainEvent);
}

void about_to_block() {
    auto& f = lf();
    before_paint_unless_held();
    ask_drain();
    if (!f.queue.empty()) return;
    if (f.waiting > 0) {
        // Held paints that are due go out with this wake-up, not one of their own.
        paints_before_sleep();
        ask_drain();
        if (!f.queue.empty()) return;
    }
    for (auto& b : f.before_block) b();
    if (f.waiting > 0) ++f.wait_sleeps;
}

void deliver(const Queued& q) {
    if (q.call) {
        call_trapped(no_win, [&q](Win, const Event&) {
            q.call();
            return Answer::done();
        }, q.ev);
        return;
    }
    if (q.timer_id) {
        auto& f = lf();
        auto it = f.timers.find(q.timer_id);
        if (it == f.timers.end() || it->second.w != q.win) return;  // killed meanwhile
        it->second.pending = false;
        dispatch_to(q.win, q.ev);
        return;
    }
    WinObj* o = find(q.win);
    if (!o) return;
    if (q.ev.kind == Ev::native && !o->native) return;
    dispatch_to(q.win, q.ev);
}

// Delivers the queue in order, also what the deliveries post, until it is
// empty or a turn's share is used up; then input, paints and the network get
// their turn before the rest. A delivery that runs a nested loop drains the
// queue from there (the loop asks for a drain each time round).
void drain() {
    auto& f = lf();
    f.drain_posted = false;
    if (f.held > 0) return;
    ++f.draining;
    ScopeGuard done([&f] {
        --f.draining;
        ask_drain();
    });
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(5);
    // A job letting events through in the middle of its task (a send) gets
    // one round, what waited when it began, and no chains: a reply and the
    // commands it leads to are handled after the job's step, in their order.
    const std::size_t round = f.busy > 0 ? f.queue.size() : 1000;
    for (std::size_t n = 0; !f.queue.empty(); ++n) {
        if (n >= round || (n % 16 == 15 && Clock::now() >= until)) break;
        Queued q = std::move(f.queue.front());
        f.queue.pop_front();
        deliver(q);
    }
}

void enqueue(Queued q) {
    auto& f = lf();
    f.queue.push_back(std::move(q));
    // A drain at work picks it up; a nested loop asks for its own.
    if (f.draining == 0) ask_drain();
}

void Dispatcher::customEvent(QEvent* qe) {
    if (qe->type() == DrainEvent::kind) drain();
}

// While the loop waits on the network, windows are painted at most once per
// gap, once a second: a run logs lines far faster than anyone can read
// them, so each paint of the log box draws all its rows anew, and at a far
// server a second paint a second was about a sixth of the run's
// instructions. A held paint goes out when the loop is about to sleep
// once the gap has passed, so it rides on the wake-up of an answer rather
// than costing one of its own; the timer only sends it out when nothing
// else comes a while after the gap. At the next process_pending it goes out
// at once; the windows' contents are never lost, only drawn a little later.
class PaintGate : public QObject {
public:
    int waiting = 0;  // depth of process_pending_wait
    static constexpr std::uint64_t gap_ms = 1000;
    // How long after the gap a held paint waits for a wake-up to ride on.
    static constexpr std::uint64_t ride_ms = 250;

    PaintGate() {
        later_.setSingleShot(true);
        QObject::connect(&later_, &QTimer::timeout, [this] { release(); });
    }
    bool holding() const { return !held_.empty(); }
    bool due() const { return tick_count() - last_ >= gap_ms; }
    void release() {
        run_before_paint();
        later_.stop();
        auto windows = std::move(held_);
        held_.clear();
        last_ = tick_count();
        releasing_ = true;
        for (auto& w : windows) {
            if (!w) continue;
            QEvent paint(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(w, &paint);
        }
        releasing_ = false;
    }
    // Called as the loop is about to sleep.
    void before_sleep() {
        if (holding() && due()) release();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) ++lf().layout_requests;
        if (e->type() != QEvent::UpdateRequest || releasing_ || !o->isWidgetType()) return false;
        if (waiting == 0 || due()) {
            if (held_.empty()) {
                last_ = tick_count();
                run_before_paint();
                return false;
            }
            // Others wait already: all go out together.
        }
        // The toolkit asks for no further paint of the window until this one
        // is done, so holding it once holds all its later changes too.
        if (std::find(held_.begin(), held_.end(), o) == held_.end()) held_.emplace_back(static_cast<QWidget*>(o));
        if (!later_.isActive()) {
            const std::uint64_t since = tick_count() - last_;
            const std::uint64_t left = since < gap_ms ? gap_ms - since : 0;
            later_.start(static_cast<int>(std::min<std::uint64_t>(left, 1000) + ride_ms));
        }
        return true;
    }

private:
    std::uint64_t last_ = 0;
    std::vector<QPointer<QWidget>> held_;
    QTimer later_;
    bool releasing_ = false;
};

PaintGate& gate() {
    static PaintGate* g = new PaintGate;  // lives as long as the toolkit
    return *g;
}

void paints_before_sleep() { gate().before_sleep(); }
bool paints_held() { return gate().holding(); }

void start_dispatch() {
    lf().disp = new Dispatcher;
    // Each round of every loop, nested ones too, drains what waits.
    if (auto* ed = QAbstractEventDispatcher::instance()) {
        QObject::connect(ed, &QAbstractEventDispatcher::aboutToBlock, lf().disp, &about_to_block);
        QObject::connect(ed, &QAbstractEventDispatcher::awake, lf().disp, &ask_drain);
    }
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
    heap_for_large_pages();
    static int argc = 1;
    static char arg0[] = "brisklane";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
    QApplication::setFont(font_to_qfont(Font{"MS Sans Serif", 8, fs_none}));
    system_palette_apply();
    QApplication::setQuitOnLastWindowClosed(false);
    // The toolkit splits a tall fill among all the pool's threads and waits
    // for them: waking eight threads cost more than the small windows'
    // fills they share.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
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
    run_before_paint();
    if (gate().holding()) gate().release();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void process_pending_busy() {
    ++gate().waiting;
    ++lf().busy;
    ScopeGuard done([] {
        --gate().waiting;
        --lf().busy;
    });
    before_paint_unless_held();
    QCoreApplication::sendPostedEvents();
    // What waited gets its round here rather than through a drain event: a
    // posted event wakes the loop once more after this pass, for nothing.
    if (!lf().queue.empty() && lf().held == 0) drain();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void process_pending_wait(int max_ms) {
    auto& f = lf();
    const std::optional<Clock::time_point> outer = f.wake_at;
    if (max_ms >= 0) {
        f.wake_at = Clock::now() + std::chrono::milliseconds(std::max(1, max_ms));
        alarm_for(*f.wake_at);
    }
    ++gate().waiting;
    ++f.waiting;
    ScopeGuard done([&f, outer] {
        --gate().waiting;
        --f.waiting;
        f.wake_at = outer;
        if (outer) alarm_for(*outer);
    });
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

long wait_sleeps() { return lf().wait_sleeps; }
long alarm_arms() { return lf().alarm_arms; }
long drain_posts() { return lf().drain_posts; }
long layout_requests() { return lf().layout_requests; }

// ---------------------------------------------------------------- events

void on_idle_before_block(std::function<void()> f) { lf().before_block.push_back(std::move(f)); }

// Counts as a drain at work, so that the posts ask for no drain event; not
// inside a job's step (see drain), where the posts wait for the next round.
DeliverAfter::DeliverAfter() : direct_(lf().busy == 0) {
    if (direct_) ++lf().draining;
}

DeliverAfter::~DeliverAfter() {
    if (!direct_) return;
    auto& f = lf();
    --f.draining;
    if (!f.queue.empty()) drain();
}

HoldDeliveries::HoldDeliveries() { ++lf().held; }

HoldDeliveries::~HoldDeliveries() {
    if (--lf().held == 0) ask_drain();
}

Answer send(Win w, const Event& e) { return dispatch_to(w, e); }

void post(Win w, const Event& e) {
    app_init();
    enqueue(Queued{w, e, 0});
}

void before_paint(std::function<void()> f) { lf().before_paint.push_back(std::move(f)); }

void post_call(std::function<void()> f) {
    app_init();
    enqueue(Queued{no_win, Event::user(0, 0), 0, std::move(f)});
}

void set_native_delivery(Win w, bool on) {
    if (WinObj* o = find(w)) o->native = on;
}

void post_native(Win w, std::uint32_t msg, std::uintptr_t wp, std::intptr_t lp) { post(w, Event::native(msg, wp, lp)); }

// ---------------------------------------------------------------- timers

namespace {

void alarm_rings();

// Arms the toolkit's timer for `at` unless it comes sooner already.
void alarm_for(Clock::time_point at) {
    auto& f = lf();
    if (f.alarm_at && *f.alarm_at <= at && f.alarm->isActive()) return;
    if (!f.alarm) {
        f.alarm = std::make_unique<QTimer>();
        f.alarm->setSingleShot(true);
        f.alarm->setTimerType(Qt::PreciseTimer);
        QObject::connect(f.alarm.get(), &QTimer::timeout, [] { alarm_rings(); });
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now()).count();
    f.alarm_at = at;
    ++f.alarm_arms;
    f.alarm->start(static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000)));
}

// The earliest time due, if any.
std::optional<Clock::time_point> next_due() {
    auto& f = lf();
    std::optional<Clock::time_point> at = f.wake_at;
    for (const auto& [id, t] : f.timers)
        if (!at || t.due < *at) at = t.due;
    return at;
}

// Ticks what is due, oldest due first, each into the queue so that a tick
// can arrive while the timer's own handler still waits in a nested loop;
// one whose tick still waits there is not ticked again.
void alarm_rings() {
    auto& f = lf();
    f.alarm_at.reset();
    const Clock::time_point now = Clock::now();
    std::vector<std::pair<Clock::time_point, int>> due;
    for (auto& [id, t] : f.timers) {
        if (t.due > now) continue;
        due.emplace_back(t.due, id);
        const auto period = std::chrono::milliseconds(t.period_ms);
        t.due += period * ((now - t.due) / period + 1);  // missed ticks are not made up
    }
    std::sort(due.begin(), due.end());
    for (const auto& [at, id] : due) {
        TimerRec& t = f.timers[id];
        if (t.pending) continue;
        t.pending = true;
        enqueue(Queued{t.w, Event::timer(id), id});
    }
    if (f.wake_at && *f.wake_at <= now) f.wake_at.reset();
    if (auto at = next_due()) alarm_for(*at);
}

}  // namespace

int timer_start(Win w, int period_ms) {
    app_init();
    if (!find(w)) return 0;
    auto& f = lf();
    int id = f.next_timer++;
    const int period = std::max(1, period_ms);
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(period);
    f.timers[id] = TimerRec{w, period, due, false};
    alarm_for(due);
    return id;
}

// The toolkit's timer is left as it is: it comes early at worst.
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

int timer_interval(Win w, int id) {
    auto it = lf().timers.find(id);
    return it != lf().timers.end() && it->second.w == w ? it->second.period_ms : 0;
}

std::vector<int> timer_ids(Win w) {
    std::vector<int> out;
    for (const auto& [id, t] : lf().timers)
        if (t.w == w) out.push_back(id);
    return out;
}

void timers_drop(Win w) {
    std::erase_if(lf().timers, [w](const auto& kv) { return kv.second.w == w; });
}

}  // namespace plat
