#include "panes/panes.h"

#include <map>
#include <memory>

#include "core/core.h"
#include "tree/tree.h"

namespace panes {

namespace {
// The tree objects live as long as their pane windows.
std::map<plat::Win, std::unique_ptr<tree::TreeObject>>& objects() {
    static std::map<plat::Win, std::unique_ptr<tree::TreeObject>> m;
    return m;
}
}  // namespace

plat::Answer treewin_eh(plat::Win w, const plat::Event& e) {
    auto& g = core::g();
    switch (e.kind) {
        case plat::Ev::create: {
            auto obj = std::make_unique<tree::TreeObject>(w);
            tree::TreeObject* t = obj.get();
            objects()[w] = std::move(obj);
            if (plat::id_of(w) == core::id_local_pane) {
                g.treeobject.set(core::TreeObjects{t, t});
            } else {
                tree::TreeObject* local = g.treeobject.empty() ? t : g.treeobject.first()->local;
                g.treeobject.set(core::TreeObjects{local, t});
            }
            return plat::Answer::done();
        }
        case plat::Ev::destroy: {
            auto it = objects().find(w);
            if (it != objects().end()) {
                if (auto f = g.treeobject.first(); f && (f->local == it->second.get() || f->remote == it->second.get()))
                    g.treeobject.clear();
                objects().erase(it);
            }
            return plat::Answer::declined();
        }
        default:
            return plat::Answer::declined();
    }
}

plat::Menu menu_items_state(const plat::Menu& items) { return items; }

}  // namespace panes
