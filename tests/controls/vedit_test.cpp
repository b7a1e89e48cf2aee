// The text and number fields: the frame lit by focus and pointer, the value
// committed from the inner edit, the masked password, the arrows' range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/vedit.h"
#include "platform/gui.h"
#include "platform/draw.h"
#include "platform/paint.h"
#include "platform/testing.h"
#include "tests/support/settle.h"

namespace {

using testing_support::settle;
using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Rect;
using plat::SysColour;
using plat::Win;

// One event as the dialog's handler received it. The note has a meaning for control events, while
// x and y matter for pointer moves, where they are in the dialog's coordinates.
struct Seen {
    Ev kind;
    int id;
    Note note;
    int x, y;
};

// Each test gets a live dialog whose handler logs what the fields report to their parent. A test
// creates its own field with field(), drives the inner edit as a user would, then checks pixels,
// texts or the log.
class Fields : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        controls::vctl_register_classes();
        // The handler captures this fixture and writes to seen, so the dialog has to be destroyed
        // while the fixture still exists; TearDown does that.
        dlg_ = plat::create_modeless(plat::desktop(), "", Rect{40, 40, 400, 240}, 0, [this](Win, const Event& e) {
            // Control notes and pointer moves alone are logged, so a test can clear the log and
            // look at its first entry without paint or focus events in between.
            if (e.kind == Ev::control || e.kind == Ev::mousemove) seen.push_back({e.kind, e.id, e.note, e.x, e.y});
            // Answering done claims the typed character: 'x' is dropped by the field, while a
            // declined character goes into the text.
            if (e.kind == Ev::user && e.id == controls::user_char_typed && e.data == 'x') return Answer::done(1);
            return Answer::declined();
        });
        plat::set_font(dlg_, plat::Font{"MS Sans Serif", 8, plat::fs_none});
        // Somewhere else for the focus to go.
        other_ = plat::create_control(dlg_, plat::Ctl::edit, 99, Rect{10, 150, 100, 170}, "", 0);
        plat::show(dlg_, true);
        settle();
    }
    void TearDown() override {
        // A hovered field holds the mouse capture, and a test may end with the pointer still
        // inside, so the capture is given back before its window is destroyed.
        plat::release_mouse();
        plat::destroy(dlg_);
        settle();
    }
    // The default rectangle makes a field 140 wide and 21 high with its corner at (20, 20); the
    // expected coordinates in the tests below are worked out from these numbers.
    Win field(const std::string& cls, int id, const std::string& text, Rect r = Rect{20, 20, 160, 41}) {
        Win w = plat::create_class(dlg_, cls, id, r, text, 0);
        settle();
        return w;
    }
    // Child 1 of a VEDIT is the real edit. A VEDITDIGIT has one more level, so its edit is
    // inner(inner(d)).
    static Win inner(Win w) { return plat::child_by_id(w, 1); }
    // Settles first, so that a repaint caused by the last event has reached the picture before the
    // pixel is read. The coordinates are the field's own.
    static plat::Colour at(Win w, int x, int y) {
        settle();
        return plat::backing_picture(w).pixel(x, y);
    }
    // Counts control events alone, since a logged pointer move carries a note and an id as well.
    int count(Note n, int id) const {
        int k = 0;
        for (const Seen& s : seen) k += s.kind == Ev::control && s.note == n && s.id == id;
        return k;
    }

    Win dlg_ = plat::no_win, other_ = plat::no_win;
    std::vector<Seen> seen;
};

// Two pixels tell the state: (1, 1) lies on the frame and (2, 2) just inside it. Dark is btnface
// around window, lit is windowtext around infobk.
TEST_F(Fields, TheFrameLightsOnFocusAndOnThePointerAndGoesDarkWhenThePointerLeaves) {
    Win f = field("VEDIT", 10155, "site");
    const plat::Colour face = plat::sys_colour(SysColour::btnface), lit = plat::sys_colour(SysColour::infobk);
    EXPECT_EQ(at(f, 1, 1), face);
    EXPECT_EQ(at(f, 2, 2), plat::sys_colour(SysColour::window));

    // Entering lights the field and captures the mouse for the inner edit. The capture is what
    // lets the edit hear of the move to x = 300, well past the field's 140 pixels, and so notice
    // that the pointer has left.
    plat::mouse_user(inner(f), Ev::mousemove, 10, 5, 0);
    EXPECT_EQ(at(f, 1, 1), plat::sys_colour(SysColour::windowtext));
    EXPECT_EQ(at(f, 2, 2), lit);
    EXPECT_EQ(plat::mouse_capture(), inner(f));
    plat::mouse_user(inner(f), Ev::mousemove, 300, 5, 0);
    EXPECT_EQ(at(f, 2, 2), plat::sys_colour(SysColour::window));
    EXPECT_EQ(plat::mouse_capture(), plat::no_win);

    // Focus lights it and selects the whole text; the pointer leaving a
    // focused field still turns the light off.
    plat::set_focus(f);
    settle();
    EXPECT_EQ(plat::focused(), inner(f));
    // "site" has four characters, so a full selection is 0 to 4.
    EXPECT_EQ(plat::edit_selection(inner(f)), (std::pair<int, int>{0, 4}));
    EXPECT_EQ(at(f, 2, 2), lit);
    plat::mouse_user(inner(f), Ev::mousemove, 5, 5, 0);
    // The move to x = 5 puts the pointer inside first; -4 is then left of the edit and counts as
    // leaving, although the focus stays.
    plat::mouse_user(inner(f), Ev::mousemove, -4, 5, 0);
    EXPECT_EQ(at(f, 2, 2), plat::sys_colour(SysColour::window));

    // The movement reaches the dialog in the dialog's coordinates.
    seen.clear();
    plat::mouse_user(inner(f), Ev::mousemove, 7, 4, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().kind, Ev::mousemove);
    // The field starts at 20 in the dialog and the edit 3 pixels inside the field, so a move to
    // (7, 4) in the edit arrives as (30, 27).
    EXPECT_EQ(seen.front().x, 20 + 3 + 7);
    EXPECT_EQ(seen.front().y, 20 + 3 + 4);
}

// The outer field's text has to follow each keystroke, not wait for the loss of focus, because a
// dialog closed by Enter reads it while the edit still has the focus.
TEST_F(Fields, TypedTextIsTheValueAtOnceAndLosingTheFocusTellsTheDialog) {
    Win f = field("VEDIT", 10155, "");
    plat::set_focus(f);
    settle();
    for (char c : std::string("abxc")) plat::key_press(inner(f), c);
    // 'x' is refused by the dialog's character hook.
    EXPECT_EQ(plat::text(inner(f)), "abc");
    // Read while the caret is still in the field (OK by Enter): the last edit counts.
    EXPECT_EQ(plat::text(f), "abc");
    // Four keys were pressed, but the refused 'x' changes nothing and sends no note, which leaves
    // three.
    EXPECT_EQ(count(Note::modified, 10155), 3);
    plat::set_focus(other_);
    settle();
    EXPECT_EQ(count(Note::losefocus, 10155), 1);
    EXPECT_EQ(plat::value(f), 0);

    // A text set from outside is shown at once.
    plat::set_text(f, "other");
    // Text and enabled state are set on the outer field and must be passed down to the inner edit,
    // the window the user sees and types in.
    EXPECT_EQ(plat::text(inner(f)), "other");
    plat::enable(f, false);
    EXPECT_FALSE(plat::enabled(inner(f)));
}

// Both fields are of class VEDIT; the id alone makes the first one a password field. Masking
// affects the display, so the outer text is still the typed "s3cr".
TEST_F(Fields, ThePasswordFieldMasksWhatIsTypedAndReadsBackTheClearText) {
    Win pw = field("VEDIT", controls::id_password_field, "");
    Win name = field("VEDIT", 10155, "", Rect{20, 60, 160, 81});
    EXPECT_TRUE(plat::edit_masked(inner(pw)));
    EXPECT_FALSE(plat::edit_masked(inner(name)));
    plat::set_focus(pw);
    settle();
    for (char c : std::string("s3cr")) plat::key_press(inner(pw), c);
    EXPECT_EQ(plat::text(pw), "s3cr");
}

// An arrow moves the number by one and stays put at a limit. Text that is no number, or empty, is
// left as it is rather than turned into 0. The last row sits at the largest int, where adding one
// before comparing with the limit would overflow.
TEST_F(Fields, TheArrowsStepInsideTheRangeAndStopAtItsLimits) {
    struct Case {
        const char* text;
        int min, max;
        Note arrow;
        const char* after;
    } cases[] = {
        {"32767", 1, 32767, Note::line_up, "32767"},
        {"32767", 1, 32767, Note::line_down, "32766"},
        {"-720", -720, 720, Note::line_down, "-720"},
        {"-720", -720, 720, Note::line_up, "-719"},
        {"abc", 0, 100, Note::line_up, "abc"},
        {"", 0, 100, Note::line_up, ""},
        {"2147483647", -5, 2147483647, Note::line_up, "2147483647"},
    };
    for (const Case& c : cases) {
        Win d = field("VEDITDIGIT", 10137, c.text);
        // The range is set through the dialog and the id, so the field must exist by then; an id
        // with no field throws, as the last line checks.
        controls::veditdigit_set_minmax(dlg_, 10137, c.min, c.max);
        Win bar = plat::child_by_id(d, 2);
        ASSERT_NE(bar, plat::no_win);
        // In a field 140 wide and 21 high the arrows take x from 119 to 138 and y from 2 to 19,
        // inside the two-pixel frame.
        EXPECT_EQ(plat::rect_of(bar), (Rect{140 - 21, 2, 138, 19}));
        plat::scroll_user(bar, c.arrow);
        settle();
        EXPECT_EQ(plat::text(inner(inner(d))), c.after) << c.text;
        EXPECT_EQ(plat::text(d), c.after) << c.text;
        // The rounds share one id, so the field must go before the next one is created, or the
        // lookup by id would find two.
        plat::destroy(d);
        settle();
    }
    EXPECT_THROW(controls::veditdigit_set_minmax(dlg_, 4242, 0, 1), plat::RunError);
}

// Ranges are kept outside the window, so destroying the field must drop its entry as well. The
// count is compared with the one taken first, not with zero.
TEST_F(Fields, ANumberFieldsRangeGoesWithTheField) {
    const std::size_t before = controls::veditdigit_range_count();
    Win d = field("VEDITDIGIT", 10004, "5");
    controls::veditdigit_set_minmax(dlg_, 10004, 0, 9);
    EXPECT_EQ(controls::veditdigit_range_count(), before + 1);
    plat::destroy(d);
    settle();
    EXPECT_EQ(controls::veditdigit_range_count(), before);
}

TEST_F(Fields, ANumberFieldWithoutARangeIgnoresItsArrowsAndFollowsOutsideTexts) {
    Win d = field("VEDITDIGIT", 10003, "500");
    plat::scroll_user(plat::child_by_id(d, 2), Note::line_up);
    settle();
    EXPECT_EQ(plat::text(d), "500");
    // Clears the log so that the modified notes counted below come from the steps after this one.
    seen.clear();
    plat::set_text(d, "77");
    EXPECT_EQ(plat::text(inner(inner(d))), "77");
    EXPECT_EQ(plat::text(d), "77");
    plat::set_focus(d);
    settle();
    EXPECT_EQ(plat::focused(), inner(inner(d)));
    plat::key_press(inner(inner(d)), 'q');  // letters are taken; the dialogs check them
    // The focus selected the whole text, so the letter replaces "77" instead of being added to it.
    EXPECT_EQ(plat::text(d), "q");
    EXPECT_GE(count(Note::modified, 10003), 1);
    plat::enable(d, false);
    EXPECT_FALSE(plat::enabled(plat::child_by_id(d, 2)));
}

}  // namespace

namespace {

// The top edge runs through the middle of the caption, at row m, as a dark line with a white one
// below it. Without a caption there is no height to halve, and the edge moves up to row 0.
TEST_F(Fields, AGroupBoxBreaksItsTopEdgeForTheCaptionAndWithoutOneShowsAClosedDoubleFrame) {
    const plat::Colour work = plat::sys_colour(SysColour::appworkspace), white = plat::sys_colour(SysColour::window);
    Win box = field("VGROUPBOX", 0, "Dial-up", Rect{10, 10, 210, 110});
    const plat::Size t = plat::text_extent(plat::font_of(box), "Dial-up");
    const int m = t.h / 2;
    plat::invalidate(box);
    // The comma settles first and then takes the picture, so the repaint asked for above is in it.
    plat::Picture s = (settle(), plat::backing_picture(box));
    EXPECT_EQ(s.pixel(5, m), work);
    EXPECT_EQ(s.pixel(5, m + 1), white);
    // The gap runs from x = 10 to 20 pixels past the caption (lines leave out their end point).
    EXPECT_NE(s.pixel(11, m), work);
    // The last pixel of the gap is t.w + 20; at t.w + 21 the line goes on.
    EXPECT_NE(s.pixel(t.w + 20, m), work);
    EXPECT_EQ(s.pixel(t.w + 21, m), work);
    // One pixel in the text colour anywhere in the caption's area is enough, which keeps the test
    // independent of the shapes of the letters.
    bool ink = false;
    for (int x = 15; x < 15 + t.w; ++x)
        for (int y = 0; y < t.h; ++y) ink |= s.pixel(x, y) == plat::sys_colour(SysColour::windowtext);
    EXPECT_TRUE(ink);
    EXPECT_EQ(s.pixel(0, 99 - 2), work);
    EXPECT_EQ(s.pixel(200 - 2 - 1, 100 - 3), work);  // the ornament's first line starts at (R-11, B-3)

    Win plain = field("VGROUPBOX", 0, "", Rect{10, 120, 110, 170});
    plat::invalidate(plain);
    plat::Picture p = (settle(), plat::backing_picture(plain));
    EXPECT_EQ(p.pixel(50, 0), work);
    EXPECT_EQ(p.pixel(50, 1), white);
    EXPECT_EQ(p.pixel(0, 25), work);
    EXPECT_EQ(p.pixel(1, 25), white);
}

// Shift+Tab is the telling half: if the outer field or a middle window were a stop of its own,
// going back from the edit would land there and not on the other control.
TEST_F(Fields, TabAndShiftTabStopOnceAtAField) {
    for (const char* cls : {"VEDIT", "VEDITDIGIT"}) {
        SCOPED_TRACE(cls);
        Win f = field(cls, 10137, "21");
        plat::set_tab_stop(f, true);
        Win edit = std::string(cls) == "VEDIT" ? inner(f) : inner(inner(f));
        plat::set_focus(other_);
        settle();
        plat::key_press(other_, plat::key_tab);
        settle();
        EXPECT_EQ(plat::focused(), edit);
        plat::key_press(edit, plat::key_tab, plat::mod_shift);
        settle();
        EXPECT_EQ(plat::focused(), other_);
        plat::destroy(f);
        settle();
    }
}

}  // namespace
