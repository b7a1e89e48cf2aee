// Lines of text drawn from the letters learnt before give the pixels the
// full text layout gives, and a line of letters met before is not laid out.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/top_windows.h"

namespace {

using plat::Answer;
using plat::Dc;
using plat::Event;
using plat::Rect;
using plat::rgb;
using plat::Win;

struct Case {
    const char* what;
    plat::Font font;
    Rect rect;  // where the line goes, from the window's left, and its height from the row's top
    unsigned flags;
    std::optional<int> past_text = std::nullopt;  // the rect ends this far right of the text's width
};

constexpr unsigned line = plat::dt_left | plat::dt_singleline | plat::dt_noprefix;

const Case cases[] = {
    {"a log row", {"MS Sans Serif", 8, plat::fs_none}, {20, 0, 560, 13}, line},
    {"centred in a tree row", {"MS Sans Serif", 8, plat::fs_none}, {40, 0, 560, 18}, line | plat::dt_vcenter},
    {"centred in an odd height", {"MS Sans Serif", 10, plat::fs_bold}, {3, 0, 560, 21}, line | plat::dt_vcenter},
    {"cut at the right", {"MS Sans Serif", 9, plat::fs_none}, {5, 0, 120, 16}, line},
    {"cut at the bottom", {"MS Sans Serif", 12, plat::fs_none}, {5, 0, 560, 9}, line},
    {"not clipped", {"MS Sans Serif", 9, plat::fs_italic}, {5, 0, 100, 16}, line | plat::dt_noclip},
    {"a status text", {"MS Sans Serif", 8, plat::fs_bold | plat::fs_italic}, {0, 2, 560, 16}, plat::dt_left},
    {"with a prefix sign", {"MS Sans Serif", 8, plat::fs_none}, {4, 0, 560, 14}, plat::dt_left | plat::dt_singleline},
    {"underlined", {"MS Sans Serif", 8, plat::fs_underline}, {4, 0, 560, 14}, line},
    {"as wide as the text", {"MS Sans Serif", 8, plat::fs_none}, {20, 0, 0, 13}, line, 0},
    {"a pixel narrower", {"MS Sans Serif", 8, plat::fs_italic}, {20, 0, 0, 13}, line, -1},
    {"a pixel wider", {"MS Sans Serif", 10, plat::fs_none}, {20, 0, 0, 17}, line, 1},
    {"as high as the font", {"MS Sans Serif", 8, plat::fs_none}, {20, 0, 560, 13}, line | plat::dt_vcenter},
};

std::vector<std::string> texts() {
    std::vector<std::string> out = {
        "Sending /home/site/d109/page125.htm",
        "227 Entering Passive Mode (127,0,0,1,221,177).",
        "AVA Te To Ty P. LT Wa yo \"quoted\" {x}~|\\",
        "profile office fluff affix",  // joined letters
        "Caf\xc3\xa9 \xe4\xb8\xad",     // not plain ASCII
        "Tom & Jerry",
        "",
        " leading and trailing  ",
    };
    std::mt19937 rng(46);
    for (int i = 0; i < 24; ++i) {
        std::string s;
        const int n = 1 + static_cast<int>(rng() % 70);
        for (int k = 0; k < n; ++k) s += static_cast<char>(32 + rng() % 95);
        out.push_back(s);
    }
    return out;
}

class TextLines : public testing_support::TopWindowsTest {
protected:
    void TearDown() override {
        plat::text_layout_always(false);
        TopWindowsTest::TearDown();
    }

    // Every text in its own row of a fresh window, drawn as the case says,
    // then the window's pixels.
    plat::Picture drawn(const Case& c, const std::vector<std::string>& lines) {
        const int row = c.rect.b + 4;
        const int height = row * static_cast<int>(lines.size());
        Win t = top([](Win, const Event&) { return Answer::declined(); }, 620, height + 20);
        Win w = plat::create_child(t, 1, Rect{0, 0, 600, height}, "", 0,
                                   [](Win, const Event&) { return Answer::declined(); });
        {
            Dc dc(w);
            dc.fill_rect(plat::client_rect(w), rgb(255, 255, 255));
            dc.set_font(c.font);
            dc.set_text_colour(rgb(0, 0, 128));
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const int y = row * static_cast<int>(i);
                const int right = c.past_text ? c.rect.l + dc.text_extent(lines[i]).w + *c.past_text : c.rect.r;
                dc.draw_text(Rect{c.rect.l, y + c.rect.t, right, y + c.rect.b}, lines[i], c.flags);
            }
        }
        plat::process_pending();
        return plat::grab(w);
    }
};

TEST_F(TextLines, LearntLettersGiveThePixelsOfTheFullLayout) {
    const std::vector<std::string> lines = texts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::text_layout_always(true);
        const plat::Picture full = drawn(c, lines);
        plat::text_layout_always(false);
        const plat::Picture first = drawn(c, lines);   // learns what it has not met
        const plat::Picture again = drawn(c, lines);   // all of it met before
        ASSERT_EQ(full.width(), again.width());
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                ASSERT_EQ(first.pixel(x, y), full.pixel(x, y)) << "first drawing, row " << y / (c.rect.b + 4)
                                                               << " at " << x << "," << y;
                ASSERT_EQ(again.pixel(x, y), full.pixel(x, y)) << "second drawing, row " << y / (c.rect.b + 4)
                                                               << " at " << x << "," << y;
            }
    }
}

TEST_F(TextLines, ALineOfLettersMetBeforeIsNotLaidOut) {
    const Case& log_row = cases[0];
    std::vector<std::string> lines = {"150 Ok to send data.", "226 Transfer complete.", "STOR /ours/d109/page125.htm"};
    drawn(log_row, lines);
    const auto before = plat::text_lines_laid_out();
    // New lines, but made of letter pairs the ones before had.
    drawn(log_row, {"226 Ok to send data.", "STOR /ours/d125.htm", "150 Transfer complete."});
    EXPECT_EQ(plat::text_lines_laid_out(), before);
    // A pair never met is learnt once.
    drawn(log_row, {"QZ"});
    EXPECT_EQ(plat::text_lines_laid_out(), before + 1);
    drawn(log_row, {"QZ"});
    EXPECT_EQ(plat::text_lines_laid_out(), before + 1);
}

}  // namespace
