// Check box drawing helpers: the caption, normal or greyed, the focus frame
// and the check state kept as the window's value.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/checkbox.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/gui.h"

namespace {

using plat::Answer;
using plat::Colour;
using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::sys_colour;
using plat::Win;

// The tests tell the parts of a drawing apart by exact colour: ink for the normal caption and the
// focus frame, grey for greyed letters, white for the light copy behind them. This works as long
// as these differ from each other and from the face colour.
const Colour ink = sys_colour(SysColour::windowtext);
const Colour grey = sys_colour(SysColour::graytext);
const Colour white = sys_colour(SysColour::window);

// The bounds start reversed, so the first pixel found sets all four: a single pixel at (5, 7)
// gives l = r = 5 and t = b = 7, which is not empty.
struct Box {
    int l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN;  // inclusive; empty when l > r
    bool empty() const { return l > r; }
};
// Finds the smallest box around the pixels of colour c. The area searched leaves out its right and
// bottom edges, while the result includes its own: Rect{0, 0, 300, 60} is read for x from 0 to
// 299.
Box ink_box(const plat::Picture& p, Colour c, Rect within) {
    Box b;
    for (int y = within.t; y < within.b; ++y)
        for (int x = within.l; x < within.r; ++x)
            if (p.pixel(x, y) == c) {
                b.l = std::min(b.l, x);
                b.t = std::min(b.t, y);
                b.r = std::max(b.r, x);
                b.b = std::max(b.b, y);
            }
    return b;
}

class CheckBoxDraw : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        top_ = plat::create_modeless(plat::desktop(), "", Rect{20, 20, 320, 120}, 0,
                                     [](Win, const Event&) { return Answer::declined(); });
        plat::process_pending();
    }
    void TearDown() override {
        plat::destroy(top_);
        plat::process_pending();
    }
    // A window whose paint is the face colour, the caption at y and the focus frame.
    Win box(const std::string& caption, int y, int height = 60) {
        // The row y is captured by value because the handler goes on painting after this call has
        // returned.
        Win w = plat::create_child(top_, 10175, Rect{0, 0, 300, height}, caption, 0, [y](Win w, const Event& e) {
            if (e.kind != plat::Ev::update) return Answer::declined();
            {
                // This Dc is closed before the helpers run, as they are given the window and not
                // the Dc. The fill must come first, or it would cover the caption and the frame.
                plat::Dc dc(w);
                dc.fill_rect(plat::client_rect(w), sys_colour(SysColour::btnface));
            }
            core::checkbox_caption_draw(w, y);
            core::caption_extent_focus(w);
            return Answer::done();
        });
        // A fixed font, so that the widths from extent() are those of the caption as drawn.
        plat::set_font(w, plat::Font{"MS Sans Serif", 8, plat::fs_none});
        return w;
    }
    // Asks for a new paint before reading the picture, so that a change of focus or of the enabled
    // state shows in it.
    plat::Picture paint(Win w) {
        plat::invalidate(w);
        return plat::grab(w);
    }
    static plat::Size extent(Win w, const std::string& s) { return plat::Dc(w).text_extent(s); }

    Win top_ = plat::no_win;
};

TEST_F(CheckBoxDraw, CaptionSitsRightOfTheBoxCentredOnItsRow) {
    for (int y : {0, 4, 20}) {
        Win w = box("Show this dialog on startup", y);
        plat::Size s = extent(w, "Show this dialog on startup");
        Box b = ink_box(paint(w), ink, Rect{0, 0, 300, 60});
        ASSERT_FALSE(b.empty());
        // The row is centred 6 pixels below y. For y = 4 and a text 13 high, top is 4 + 6 - 6 = 4,
        // and the text fills rows 5 to 17.
        int top = y + 6 - s.h / 2;
        // The text cell starts at 19, but a letter may leave a pixel or two free on its left.
        EXPECT_GE(b.l, 19);
        EXPECT_LE(b.l, 21);
        EXPECT_LE(b.r, s.w + 20);
        EXPECT_GE(b.t, top + 1) << y;
        EXPECT_LE(b.b, top + s.h) << y;
        // The text cell starts at top + 1: the same caption drawn there has the same ink.
        Win ref = plat::create_child(top_, 1, Rect{0, 0, 300, 60}, "", 0,
                                     [](Win, const Event&) { return Answer::declined(); });
        plat::set_font(ref, plat::font_of(w));
        {
            plat::Dc dc(ref);
            dc.fill_rect(Rect{0, 0, 300, 60}, sys_colour(SysColour::btnface));
            dc.draw_text(Rect{19, top + 1, 300, 60}, "Show this dialog on startup", plat::dt_noprefix);
        }
        // The reference window's handler paints nothing, so the picture is taken from what was
        // drawn into it just now and not from a new paint.
        Box rb = ink_box(plat::backing_picture(ref), ink, Rect{0, 0, 300, 60});
        EXPECT_EQ(b.t, rb.t) << y;
        EXPECT_EQ(b.l, rb.l) << y;
        plat::destroy(ref);
        plat::destroy(w);
    }
}

TEST_F(CheckBoxDraw, GreyedCaptionStandsOnePixelLowerOverALightCopy) {
    Win on = box("Caption", 10);
    Box normal = ink_box(paint(on), ink, Rect{0, 0, 300, 60});
    Win off = box("Caption", 10);
    plat::enable(off, false);
    plat::Picture p = paint(off);
    Box g = ink_box(p, grey, Rect{0, 0, 300, 60});
    Box l = ink_box(p, white, Rect{0, 0, 300, 60});
    ASSERT_FALSE(g.empty());
    ASSERT_FALSE(l.empty());
    // No pixel in the normal colour may be left: the greyed caption takes the place of the normal
    // one.
    EXPECT_TRUE(ink_box(p, ink, Rect{0, 0, 300, 60}).empty());
    EXPECT_EQ(g.t, normal.t + 1);
    EXPECT_EQ(g.l, normal.l);
    // Just the right and bottom edges of the light copy are compared, as the grey letters cover
    // part of it. If the grey ends at (60, 15), the copy ends at (61, 17).
    EXPECT_EQ(l.r, g.r + 1);
    EXPECT_EQ(l.b, g.b + 2);
}

TEST_F(CheckBoxDraw, AmpersandShowsWhenEnabledAndUnderlinesWhenGreyed) {
    Win on = box("&Go", 10);
    Box shown = ink_box(paint(on), ink, Rect{0, 0, 300, 60});
    Win off = box("&Go", 10);
    plat::enable(off, false);
    Box greyed = ink_box(paint(off), grey, Rect{0, 0, 300, 60});
    int amp = extent(on, "&").w;
    // Enabled, the caption is about as wide as all of "&Go"; 3 pixels are left for the free edges
    // of the letters. Greyed, it may be no wider than "Go".
    EXPECT_GE(shown.r - shown.l, extent(on, "&Go").w - 3);
    EXPECT_LE(greyed.r - greyed.l, extent(on, "Go").w);
    // Half an ampersand is enough to tell the two widths apart and leaves room for letter spacing.
    EXPECT_LT(greyed.r, shown.r - amp / 2);
    EXPECT_GT(greyed.b, shown.b);  // the underline below the letters
}

TEST_F(CheckBoxDraw, FocusFrameIsDottedAroundTheCaptionWhateverTheRow) {
    Win w = box("Caption", 30);
    plat::Size s = extent(w, "Caption");
    plat::Picture unfocused = paint(w);
    // The caption sits at row 30, so the upper rows are empty without the focus. Ink found there
    // later belongs to the frame.
    EXPECT_TRUE(ink_box(unfocused, ink, Rect{0, 0, 300, 20}).empty());
    plat::foreground(top_);
    plat::set_focus(w);
    plat::process_pending();
    // Some displays give no window the keyboard focus. The frame cannot be tested there, so the
    // test is skipped and does not fail.
    if (plat::focused() != w) GTEST_SKIP() << "no keyboard focus on this display";
    plat::Picture p = paint(w);
    // Ink at 17 and none at 18 show that the line is dotted; none at 16 shows that it starts
    // there.
    EXPECT_EQ(p.pixel(17, 1), ink);
    EXPECT_NE(p.pixel(18, 1), ink);
    EXPECT_EQ(p.pixel(s.w + 21, s.h + 2), ink);
    EXPECT_NE(p.pixel(16, 1), ink);
    // The search stops at s.h + 4 to keep the caption out. For a text 38 by 13 the frame spans 17
    // to 59 across and 1 to 15 down, well above a caption at row 30.
    Box frame = ink_box(p, ink, Rect{0, 0, 300, s.h + 4});
    EXPECT_EQ(frame.l, 17);
    EXPECT_EQ(frame.t, 1);
    EXPECT_EQ(frame.r, s.w + 21);
    EXPECT_EQ(frame.b, s.h + 2);
}

TEST_F(CheckBoxDraw, ValueIsTheWindowsWordAndTheTextAlwaysEmpty) {
    Win w = box("Caption", 0);
    // Both start with wrong values, so the call has to write each of them.
    std::string text = "x";
    std::intptr_t v = -1;
    core::window_value_get(w, 1, text, v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(text, "");
    // The number and the text passed here have no effect: the value 7 is read back under another
    // number, and the caption stays as it was.
    core::window_value_set(w, 99, "ignored", 7);
    core::window_value_get(w, 12345, text, v);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(plat::text(w), "Caption");
}

}  // namespace
