// The pane windows: header band and frame, the tree window laid out below
// the header, and the trees recorded for the commands.
#include "core/statusline.h"
#include "platform/draw.h"
#include "tests/support/pane_fixture.h"

namespace {

using plat::SysColour;
using testing_support::PaneTest;

// Checks what a pane draws, how it lays out its tree and which messages it answers. Each test
// starts a site through the fixture, then changes a pane by a resize, a sent event or a tree call.
// It reads the effect back as pixels, rectangles, texts or tree items. Where a change has to reach
// the screen or the layout first, settle() runs before the check.
class PaneWindow : public PaneTest {};

TEST_F(PaneWindow, BothPanesDrawTheirHeaderBandAndASunkenFrameAroundTheirTree) {
    start_site();
    EXPECT_EQ(core::global_facts().treeobject.size(), 1u);
    for (plat::Win pane : {lpane_, rpane_}) {
        SCOPED_TRACE(plat::text(pane));
        plat::invalidate(pane);
        settle();
        const plat::Rect c = plat::client_rect(pane);
        const int R = c.r, B = c.b;
        // The header's height follows the pane's own font, so every vertical position below is
        // given relative to th. With th = 16 the frame's top row is sampled at y = 19 and the tree
        // starts at y = 21.
        const int th = plat::text_extent(plat::font_of(pane), plat::text(pane)).h;
        ASSERT_GT(R, 40);
        ASSERT_GT(B, th + 20);
        // The tree fills the pane below the header, inside the frame.
        EXPECT_EQ(plat::rect_of(plat::child_by_id(pane, 1)), (plat::Rect{2, th + 5, R - 2, B - 2}));

        plat::Picture p = plat::backing_picture(pane);
        auto is = [&](int x, int y, SysColour s) { return p.pixel(x, y) == plat::sys_colour(s); };
        EXPECT_TRUE(is(R - 3, 1, SysColour::appworkspace));   // header band, right of the caption
        EXPECT_TRUE(is(R / 2, th + 3, SysColour::btnshadow));  // the frame's top
        EXPECT_TRUE(is(0, B / 2, SysColour::btnshadow));       // its left, two columns
        EXPECT_TRUE(is(1, B / 2, SysColour::btnshadow));
        EXPECT_TRUE(is(R - 1, B / 2, SysColour::btnhighlight));  // its right and bottom
        EXPECT_TRUE(is(R / 2, B - 1, SysColour::btnhighlight));
        // The tree's rectangle ends before column R - 2, and the highlight is at R - 1. With R =
        // 200 the tree covers columns 2 to 197, 198 must show the face colour and 199 the
        // highlight.
        EXPECT_TRUE(is(R - 2, B / 2, SysColour::btnface));
        // The caption is written in the window colour on the band.
        int caption = 0;
        int w = plat::text_extent(plat::font_of(pane), plat::text(pane)).w;
        // Counts exact matches only inside the caption's box, which starts at x = 5. A low
        // threshold is enough to tell written text from an empty band without depending on the
        // glyph shapes.
        for (int y = 0; y < th + 2; ++y)
            for (int x = 5; x < 5 + w; ++x) caption += is(x, y, SysColour::window);
        EXPECT_GT(caption, 10);
    }
}

TEST_F(PaneWindow, TheTreeFollowsEveryResizeOfItsPane) {
    start_site();
    const int th = plat::text_extent(plat::font_of(lpane_), "Local folder").h;
    // The sizes shrink and then grow past the first one, so a layout that reacts in one direction
    // only would fail.
    for (auto [w, h] : {std::pair{300, 200}, std::pair{120, 90}, std::pair{410, 333}}) {
        // The rectangle holds edges, not a size: adding w and h to the origin 1, 40 gives the pane
        // exactly that width and height.
        plat::move(lpane_, plat::Rect{1, 40, 1 + w, 40 + h});
        settle();
        EXPECT_EQ(plat::rect_of(ltree_), (plat::Rect{2, th + 5, w - 2, h - 2})) << w << "x" << h;
    }
}

TEST_F(PaneWindow, TheTreesAreRecordedLocalFirstAndShowTheSelectedSite) {
    start_site();
    auto t = panes::tree_objects_get();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->local->window(), ltree_);
    EXPECT_EQ(t->remote->window(), rtree_);
    // An empty path names the tree's root, the site; top() is the local folder one level below it.
    EXPECT_EQ(local_->get_item({})->name, site_);
    EXPECT_EQ(local_->get_item(top())->name, dir_);
    EXPECT_EQ(remote_->get_item({site_, "/"})->name, "/");
}

TEST_F(PaneWindow, AClosedPopupEmptiesTheStatusTextAndUnknownCommandsAreDeclined) {
    start_site();
    plat::Win field = plat::child_by_id(core::global_facts().status_line, core::id_status_text);
    // Some text has to stand in the field first, or finding it empty later would prove nothing.
    core::status_text_set("Sending");
    // The hint of an item under the mouse keeps the message's default handling.
    EXPECT_FALSE(plat::send(lpane_, plat::Event::native(plat::nm_menuselect, core::cmd_refresh_local, 0)).handled);
    EXPECT_TRUE(plat::send(lpane_, plat::Event::native(plat::nm_exitmenuloop, 0, 0)).handled);
    EXPECT_EQ(plat::text(field), "");
    for (int id : {core::cmd_status_uploaded, core::cmd_status_downloaded, core::cmd_about})
        EXPECT_FALSE(plat::send(lpane_, plat::Event::menu(id)).handled) << id;
}

TEST_F(PaneWindow, ThePaneMeasuresAndDrawsItsOwnerDrawnPopupItems) {
    start_site();
    plat::Event m = plat::Event::of(plat::Ev::ownermeasureitem);
    m.wparam = plat::odt_menu;
    m.id = core::cmd_information;
    plat::Answer a = plat::send(lpane_, m);
    ASSERT_TRUE(a.handled);
    // The low 16 bits of the answer carry the width: a caption 60 pixels wide gives 87.
    EXPECT_EQ(a.value & 0xFFFF, plat::text_extent(plat::font_of(lpane_), "Information").w + 27);
    m.id = core::cmd_upload;  // a text item: no row of pictures and captions
    EXPECT_FALSE(plat::send(lpane_, m).handled);
    m.wparam = plat::odt_listbox;
    // Back to the id that was measured above, so only the control kind can explain the refusal.
    m.id = core::cmd_information;
    EXPECT_FALSE(plat::send(lpane_, m).handled);
}

TEST_F(PaneWindow, ALeafIsSetInPlaceOfAnItemOfItsNameOrAddedWithItsFolders) {
    start_site();
    ASSERT_TRUE(local_->add_items(top(), {tree::TreeDom::node(' ', "b", false), tree::TreeDom::leaf('N', "a.htm"),
                                          tree::TreeDom::leaf('N', "c.htm")}));
    EXPECT_TRUE(panes::tree_leaf_set(*local_, top(), tree::TreeDom::leaf('U', "c.htm")));
    // The name alone decides the match: the folder "b" gives way to a leaf "b" and keeps its first
    // place.
    EXPECT_TRUE(panes::tree_leaf_set(*local_, top(), tree::TreeDom::leaf('D', "b")));
    EXPECT_EQ(shown(top()), (std::vector<std::string>{"D b", "N a.htm", "U c.htm"}));
    // Neither "new" nor "deep" exists yet; both are made on the way to the leaf.
    EXPECT_TRUE(panes::tree_leaf_set(*local_, at({"new", "deep"}), tree::TreeDom::leaf('F', "x.htm")));
    EXPECT_EQ(shown(at({"new", "deep"})), std::vector<std::string>{"F x.htm"});
}

}  // namespace
