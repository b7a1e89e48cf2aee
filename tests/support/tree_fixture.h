// A tree control on its own window with scroll bars, in a headless
// top-level window, with a data file for the picture cache, recording what
// the tree tells its owner.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/pictures.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "platform/paint.h"
#include "platform/pointer.h"
#include "platform/scrollbars.h"
#include "platform/testing.h"
#include "tests/support/fixture.h"
#include "tests/support/settle.h"
#include "tree/tree.h"

namespace testing_support {

inline tree::TreeDom leaf(char box, const std::string& name) { return tree::TreeDom::leaf(box, name); }
inline tree::TreeDom folder(const std::string& name, bool open, std::vector<tree::TreeDom> kids = {}) {
    return tree::TreeDom::node(' ', name, open, std::move(kids));
}

struct TreeCall {
    tree::tree_event event;
    std::string item;
    tree::Path folder;
    bool operator==(const TreeCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TreeCall& c) {
    os << static_cast<int>(c.event) << ":" << c.item << " in";
    for (const auto& n : c.folder) os << " /" << n;
    return os;
}

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        core::globals_reset();
        core::global_facts().data = plat::Store::open(plat::path_join(make_program_folder(), "brisklane.dat"));
    }
    void TearDown() override {
        plat::set_foreground_hook(nullptr);
        tree_.reset();
        if (top_) plat::destroy(top_);
        plat::process_pending();
        core::pictures_destroy_all();
        core::global_facts().data.reset();
        core::globals_reset();
    }
    // The tree shown in a window whose client area is w x h (scroll bars included).
    tree::TreeObject& make(const tree::TreeDom& root, int w = 300, int h = 200) {
        // The tree's host is the main window: drag pictures and hover tips go by it.
        top_ = plat::create_top("", plat::Rect{30, 30, 30 + w + 60, 30 + h + 80}, 0, {}, {},
                                [](plat::Win, const plat::Event&) { return plat::Answer::declined(); });
        win_ = plat::create_child(top_, 1, plat::Rect{0, 0, w, h}, "", plat::st_hscroll | plat::st_vscroll, nullptr);
        plat::set_font(win_, plat::Font{"MS Sans Serif", 8, plat::fs_none});
        tree_ = std::make_unique<tree::TreeObject>();
        tree_->tree_init(win_, root, {}, tree::tree_view::tree,
                         [this](tree::TreeObject& t, plat::Win, tree::tree_event ev, const tree::TreeDom& item,
                                const tree::Path& folder) {
                             calls.push_back(TreeCall{ev, item.name, folder});
                             if (on_event) on_event(t, ev, item, folder);
                         });
        settle();
        return *tree_;
    }
    // Everything pending, paints and the scroll bars' layout included.
    static void settle() { testing_support::settle(); }
    plat::Picture shot() {
        settle();
        return plat::backing_picture(win_);
    }
    int vpos() const { return plat::win_scroll_pos(win_, plat::Bar::vert); }
    int hpos() const { return plat::win_scroll_pos(win_, plat::Bar::horz); }
    int width_of(const std::string& name) const { return plat::text_width(plat::font_of(win_), name); }

    plat::Win top_ = plat::no_win, win_ = plat::no_win;
    std::unique_ptr<tree::TreeObject> tree_;
    std::vector<TreeCall> calls;
    std::function<void(tree::TreeObject&, tree::tree_event, const tree::TreeDom&, const tree::Path&)> on_event;
};

}  // namespace testing_support
