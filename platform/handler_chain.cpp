// Handler chains in front of standard controls, and e_state on text and
// enable changes.
#include "platform/handler_chain.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <map>
#include <vector>

#include "platform/handler_chain_internal.h"
#include "platform/window_internal.h"

namespace plat {
namespace {

class Chain;
// Maps a control to its one chain. The pointers own nothing: a chain belongs to its widget as a
// QObject child and takes itself out of the map when it is destroyed.
std::map<Win, Chain*>& chains() {
    static std::map<Win, Chain*> m;
    return m;
}

class Chain : public QObject {
public:
    Chain(Win w, QObject* parent) : QObject(parent), win_(w) { chains()[w] = this; }
    ~Chain() override {
        // The entry goes only if it still names this chain, so the end of an old chain cannot
        // remove one registered later under the same handle.
        auto it = chains().find(win_);
        if (it != chains().end() && it->second == this) chains().erase(it);
    }
    void push(Handler h) { hs_.insert(hs_.begin(), std::move(h)); }

    // Runs the handlers in order until one handles the event.
    Answer run(const Event& e) {
        std::vector<Handler> hs = hs_;  // the control may go away during a call
        for (const Handler& h : hs) {
            if (!find(win_)) return Answer::done();
            Answer a = call_trapped(win_, h, e);
            if (a.handled) return a;
        }
        return Answer::declined();
    }

protected:
    bool eventFilter(QObject*, QEvent* qe) override {
        switch (qe->type()) {
            case QEvent::MouseButtonPress: return mouse(Ev::mousedown, qe);
            case QEvent::MouseButtonRelease: return mouse(Ev::mouseup, qe);
            case QEvent::MouseButtonDblClick: return mouse(Ev::mousedbl, qe);
            case QEvent::MouseMove: return mouse(Ev::mousemove, qe);
            case QEvent::FocusIn: run(Event::of(Ev::getfocus)); return false;
            case QEvent::FocusOut: run(Event::of(Ev::losefocus)); return false;
            case QEvent::KeyPress: {
                auto* k = static_cast<QKeyEvent*>(qe);
                Event e = Event::of(Ev::key_down);
                e.data = key_of(k->key());
                e.mods = mods_of(k->modifiers());
                // A key without a code (0) skips e_key_down but can still give a character. A
                // handled e_key_down also suppresses the character, since one Qt key press carries
                // both.
                if (e.data && run(e).handled) return true;
                // Control characters are left to the control: Return has the text 13 and sends no
                // e_char. Pressing A without Shift sends e_key_down with 65, then e_char with 97.
                if (k->text().isEmpty() || k->text().at(0).unicode() < 32) return false;
                Event c = Event::of(Ev::char_);
                c.data = k->text().at(0).unicode();
                c.mods = e.mods;
                return run(c).handled;
            }
            default: return false;
        }
    }

private:
    bool mouse(Ev kind, QEvent* qe) {
        Event e = mouse_event(kind, static_cast<QMouseEvent*>(qe));
        return run(e).handled;
    }

    Win win_;
    std::vector<Handler> hs_;
};

}  // namespace

void chain_push(Win control, Handler h) {
    QWidget* q = widget_of(control);
    if (!q) return;
    auto it = chains().find(control);
    Chain* c = it != chains().end() ? it->second : nullptr;
    if (!c) {
        // The first push makes the chain with the widget as its parent, so both go together; later
        // pushes find it in the map.
        c = new Chain(control, q);
        q->installEventFilter(c);
        // Mouse events may arrive at an inner widget instead of the control itself, so the same
        // filter listens on both.
        if (QWidget* t = mouse_target(q); t != q) t->installEventFilter(c);
        // The handlers see the pointer move with no button held, too.
        mouse_target(q)->setMouseTracking(true);
    }
    c->push(std::move(h));
}

void state_notify(Win w, StateKind k, const std::string& text) {
    Event e = Event::of(Ev::state);
    e.data = k;
    e.text = text;
    if (auto it = chains().find(w); it != chains().end() && it->second->run(e).handled) return;
    // A handler in the chain may have destroyed the window, so it is looked up again before its
    // own handler is called.
    if (find(w)) dispatch_to(w, e);
}

}  // namespace plat
