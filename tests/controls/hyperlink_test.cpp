// The hyperlink field underlines itself under the mouse and opens its
// address; files and addresses reach the desktop's opener as one argument
// (a recorder script stands in for the opener).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "controls/controls.h"
#include "platform/cursors.h"
#include "platform/shell.h"
#include "platform/testing.h"
#include "tests/support/controls_fixture.h"

namespace {

namespace fs = std::filesystem;
using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Rect;
using plat::Win;
using Args = std::vector<std::string>;

// The colour of the link's text and underline, by which the tests find them in a picture.
constexpr plat::Colour blue = plat::rgb(0, 0, 255);

// A stand-in opener that appends the arguments of each run to a file, each
// ended by a NUL and the run by a \1.
class Recorder {
public:
    Recorder() {
        // wait_runs returns all that the file holds, so the comparisons count on a folder with no
        // runs from another recorder.
        dir_ = make_program_folder();
        out_ = dir_ + "/runs";
        const std::string script = dir_ + "/opener";
        // The shell's printf repeats its format for each argument, and the quoted "$@" keeps an
        // argument with blanks whole: a run with the one argument "a b" is stored as a b, NUL, \1.
        // The braces send both outputs through one append. The stream is a temporary, so the
        // script is written and closed by the end of this statement, before it is made executable
        // and run.
        std::ofstream(script) << "#!/bin/sh\n{ printf '%s\\0' \"$@\"; printf '\\001'; } >> '" << out_ << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        plat::set_opener(script);
    }
    // Later tests must not go on running this script.
    ~Recorder() { plat::set_opener(""); }
    // The runs recorded once there are n of them (or the bound is reached).
    std::vector<Args> wait_runs(std::size_t n) {
        std::vector<Args> runs;
        // The script writes in a process of its own, so the file is polled: 250 rounds of 20 ms,
        // about five seconds at most. When the time is up the runs found so far are returned, and
        // the caller's comparison shows what is lacking.
        for (int i = 0; i < 250; ++i) {
            runs = read_runs();
            if (runs.size() >= n) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return runs;
    }
    // Nothing ran before the sentinel: an address opened last is the only run.
    bool only_sentinel() {
        EXPECT_TRUE(plat::open_address("http://sentinel/"));
        // A stray run fails this comparison whether it is found alone or ahead of the sentinel.
        // The sentinel also proves that the recorder works, which an empty file would not.
        return wait_runs(1) == std::vector<Args>{{"http://sentinel/"}};
    }

private:
    std::vector<Args> read_runs() const {
        std::ifstream in(out_, std::ios::binary);
        std::vector<Args> runs;
        std::string run;
        // Before the first run there is no file; the read then fails at once and the list stays
        // empty, which is what the polling needs.
        while (std::getline(in, run, '\1')) {
            Args args;
            std::size_t at = 0;
            // An argument counts only when its NUL is found. For a, NUL, b, NUL the positions go
            // 0, 2, 4 and give "a" and "b"; an empty argument is kept as an empty string.
            for (std::size_t nul; (nul = run.find('\0', at)) != std::string::npos; at = nul + 1)
                args.push_back(run.substr(at, nul - at));
            runs.push_back(args);
        }
        return runs;
    }
    std::string dir_, out_;
};

TEST(Opener, AnOpenerThatFailsReportsAFailure) {
    const std::string dir = make_program_folder();
    std::ofstream(dir + "/page.htm") << "p";
    // Both rounds open the same existing page, so only the script's exit status can make the
    // results differ: 0 is success, 3 a failure.
    for (int status : {0, 3}) {
        const std::string script = dir + "/opener" + std::to_string(status);
        std::ofstream(script) << "#!/bin/sh\nexit " << status << "\n";
        fs::permissions(script, fs::perms::owner_all);
        plat::set_opener(script);
        EXPECT_EQ(controls::shell_open(".htm", dir + "/page.htm"), status == 0) << status;
    }
    plat::set_opener("");
}

class HyperLink : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::controls_begin();
        // A registered class outlasts the test, so only the first test to get here registers it.
        if (!plat::class_registered("HYPER_LINK")) plat::register_class("HYPER_LINK", controls::hyper_link_eh);
        dlg_ = plat::create_modeless(plat::desktop(), "", Rect{40, 40, 400, 200}, 0,
                                     [](Win, const Event&) { return Answer::declined(); });
        plat::set_font(dlg_, plat::Font{"MS Sans Serif", 8, plat::fs_none});
        plat::show(dlg_, true);
    }
    void TearDown() override { testing_support::controls_end(dlg_); }
    Win field(const std::string& caption) {
        // The field gets 200 by 20 pixels, but it may move and narrow itself to its caption.
        Win w = plat::create_class(dlg_, "HYPER_LINK", 10186, Rect{50, 10, 250, 30}, caption, 0);
        testing_support::settle();
        return w;
    }
    // The longest run of blue pixels in any row of what the field shows.
    static int longest_blue_run(Win w) {
        // The repaint is forced and settled first, so the picture shows the present state and not
        // an earlier one.
        plat::invalidate(w);
        testing_support::settle();
        plat::Picture p = plat::backing_picture(w);
        int best = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0, run = 0; x < p.width(); ++x) {
                // Letters break a row into short runs of blue while an underline is one long run,
                // so the longest run tells the two states apart without comparing glyphs.
                run = p.pixel(x, y) == blue ? run + 1 : 0;
                best = std::max(best, run);
            }
        return best;
    }
    // The point is relative to the field, so a negative x lies left of it.
    static void move(Win w, int x, int y) { plat::mouse_user(w, Ev::mousemove, x, y, 0); }

    Win dlg_ = plat::no_win;
};

TEST_F(HyperLink, StandsCentredAsWideAsItsTextWithTheHandCursor) {
    Win w = field("Brisklane home;http://example.com/");
    const int text_w = plat::text_extent(plat::font_of(dlg_), "Brisklane home").w;
    // The middle of the rectangle asked for, 50 + 100 = 150, is kept. A text of 80 makes the field
    // 85 wide, so left is 150 - 42.5 = 107.5, rounded to 108, and the right edge is 193.
    const int left = static_cast<int>(std::lround(50 + 100 - (text_w + 5) / 2.0));
    EXPECT_EQ(plat::rect_of(w), (Rect{left, 10, left + text_w + 5, 30}));
    EXPECT_EQ(plat::cursor_resource(w), plat::cur_hand);
}

TEST_F(HyperLink, UnderlinesItselfWhileTheMouseIsOverIt) {
    Win w = field("Brisklane home;http://example.com/");
    const int text_w = plat::text_extent(plat::font_of(dlg_), "Brisklane home").w;
    EXPECT_LT(longest_blue_run(w), text_w / 2);
    move(w, 5, 5);
    EXPECT_EQ(plat::value(w), 1);
    EXPECT_EQ(plat::mouse_capture(), w);
    EXPECT_GE(longest_blue_run(w), text_w - 2);
    move(w, 6, 6);  // still over it: nothing changes
    EXPECT_EQ(plat::value(w), 1);
    // The capture taken on entering is what lets a field hear of a move outside its rectangle, and
    // so notice that the mouse has left.
    move(w, -20, 5);
    EXPECT_EQ(plat::value(w), 0);
    EXPECT_EQ(plat::mouse_capture(), plat::no_win);
    EXPECT_LT(longest_blue_run(w), text_w / 2);
}

TEST_F(HyperLink, LeavingItReleasesOnlyItsOwnCapture) {
    Win w = field("Brisklane home;http://example.com/");
    move(w, 5, 5);
    ASSERT_EQ(plat::mouse_capture(), w);
    Win other = plat::create_child(dlg_, 77, Rect{0, 100, 50, 150}, "", 0, nullptr);
    plat::capture_mouse(other);  // another window's drag took the mouse
    plat::send(w, Event::of(Ev::erasebackground));  // a repaint posts it a leave
    testing_support::settle();
    EXPECT_EQ(plat::value(w), 0);
    // The hover ends, but the capture now belongs to the other window; releasing it here would
    // break off that window's drag.
    EXPECT_EQ(plat::mouse_capture(), other);
    plat::release_mouse();
}

TEST_F(HyperLink, AClickOpensTheAddressAfterTheFirstSemicolonAndEndsTheHover) {
    Recorder rec;
    // Only the first semicolon separates the name from the address; the second one belongs to the
    // address and must arrive with it.
    Win w = field("Name;https://example.com/a;b");
    move(w, 5, 5);
    plat::mouse_user(w, Ev::mousedown, 5, 5, plat::btn_left);
    // The button is still down here: the press opens the address, not the release.
    EXPECT_EQ(rec.wait_runs(1), std::vector<Args>{{"https://example.com/a;b"}});
    EXPECT_EQ(plat::value(w), 0);
    EXPECT_FALSE(plat::font_of(w).style & plat::fs_underline);
    plat::mouse_user(w, Ev::mouseup, 5, 5, plat::btn_left);
}

TEST_F(HyperLink, WithoutASemicolonItShowsAnEmptyFaceAndAClickDoesNothing) {
    Recorder rec;
    Win w = field("http://example.com/");
    // With no caption to measure, the field keeps the rectangle it was made with.
    EXPECT_EQ(plat::rect_of(w), (Rect{50, 10, 250, 30}));
    EXPECT_EQ(longest_blue_run(w), 0);
    plat::mouse_user(w, Ev::mousedown, 5, 5, plat::btn_left);
    plat::mouse_user(w, Ev::mouseup, 5, 5, plat::btn_left);
    EXPECT_TRUE(rec.only_sentinel());
}

TEST(ShellOpen, AFileReachesTheOpenerAsOneAbsolutePathWhateverItsName) {
    const std::string cwd = fs::current_path().string();
    // Bare names such as "-rf" and "--help" would look like options to the opener, so they get the
    // current folder in front. Quotes, backquotes and "$(...)" must arrive unchanged, which shows
    // that no shell expands the target on the way. Web and mail addresses are not turned into
    // paths.
    const struct {
        std::string target, expected;
    } cases[] = {
        {"/tmp/site/say \"hi\".htm", "/tmp/site/say \"hi\".htm"},
        {"/tmp/site/-rf", "/tmp/site/-rf"},
        {"-rf", cwd + "/-rf"},
        {"--help", cwd + "/--help"},
        {"/tmp/$(touch x) `y`;z|w.txt", "/tmp/$(touch x) `y`;z|w.txt"},
        {"http://example.com/?q=\"a b\"", "http://example.com/?q=\"a b\""},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the runs of earlier cases out of the comparison.
        Recorder rec;
        EXPECT_TRUE(controls::shell_open(".htm", c.target)) << c.target;
        EXPECT_EQ(rec.wait_runs(1), std::vector<Args>{{c.expected}}) << c.target;
    }
}

TEST(ShellOpen, OnlyWebAndMailAddressesAreOpened) {
    Recorder rec;
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/", "smb://srv/pub", ""})
        EXPECT_FALSE(controls::shell_open(".htm", bad)) << bad;
    // These go to open_address directly, since shell_open can take a text without a scheme for a
    // file name, as it does with "-rf" above. They are near misses: something before the scheme, a
    // letter too many, no colon, one slash too few.
    for (const char* bad : {"-http://x", " http://x", "httpx://x", "mailto", "https:/"})
        EXPECT_FALSE(plat::open_address(bad)) << bad;
    EXPECT_TRUE(rec.only_sentinel());
    // This recorder's script replaces the first one as the opener, so the next run is written to
    // its file.
    Recorder upper;
    // The scheme is matched without regard to case, and the address is handed on as it was
    // written.
    EXPECT_TRUE(plat::open_address("HTTP://EXAMPLE.COM/"));
    EXPECT_EQ(upper.wait_runs(1), std::vector<Args>{{"HTTP://EXAMPLE.COM/"}});
}

}  // namespace
