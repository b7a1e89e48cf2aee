// Painting a tree: the pictures, names and dotted lines of each row at their
// offsets, the selection mark as a toggle, scrolled views, and repaints that
// cover only what was uncovered.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/pictures.h"
#include "platform/draw.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "tests/support/tree_fixture.h"
#include "tree/tree.h"

namespace {

using plat::Bar;
using plat::Colour;
using plat::Picture;
using plat::rgb;
using testing_support::folder;
using testing_support::leaf;
using testing_support::TreeTest;
using tree::TreeDom;

constexpr Colour white = rgb(255, 255, 255);
constexpr Colour black = rgb(0, 0, 0);
constexpr Colour red = rgb(255, 0, 0);

// Rows (window y): S open at 2; www open at 22; inside it, at level x 42,
// img closed at 42, a.htm N at 62, b.htm U at 82, odd.txt with an unknown
// letter at 102; then the root's empty open folder at 122 and its last file
// r.txt D at 142.
TreeDom small_tree() {
    return folder("S", true,
                  {folder("www", true, {folder("img", false, {leaf('N', "hidden")}), leaf('N', "a.htm"),
                                        leaf('U', "b.htm"), leaf('Z', "odd.txt")}),
                   folder("empty", true), leaf('D', "r.txt")});
}

// The bitmap lies at (x, y), except where a later part of the row is drawn over it.
template <class Over = bool (*)(int, int)>
void expect_picture(const Picture& shot, int x, int y, int bitmap, Over drawn_over = [](int, int) { return false; }) {
    Picture p = core::picture_get(bitmap, white);
    for (int j = 0; j < p.height(); ++j)
        for (int i = 0; i < p.width(); ++i)
            if (!drawn_over(i, j)) {
                ASSERT_EQ(shot.pixel(x + i, y + j), p.pixel(i, j)) << bitmap << " at " << i << "," << j;
            }
}
// The connector from X+15 crosses the box's shading on its middle row, and
// the line down to the next sibling starts in its lower shading.
bool connector_over_box(int i, int j) { return (j == 4 && i >= 9) || (i == 4 && j >= 9 && j % 2 == 1); }
// The dotted line down to the first child starts at the folder picture's row 15, column 10.
bool child_line_over_folder(int i, int j) { return i == 10 && j >= 15 && j % 2 == 1; }
void expect_code(const Picture& shot, int x, int y, const std::string& code) {
    expect_picture(shot, x, y, *core::image_code_bitmap(code));
}

// The black pixels of column x from y0 up to, not including, y1.
std::vector<int> black_rows(const Picture& p, int x, int y0, int y1) {
    std::vector<int> r;
    for (int y = y0; y < y1; ++y)
        if (p.pixel(x, y) == black) r.push_back(y);
    return r;
}
std::vector<int> every_other(int from, int to) {
    std::vector<int> r;
    for (int y = from; y < to; y += 2) r.push_back(y);
    return r;
}
bool has(const Picture& p, plat::Rect r, Colour c) {
    for (int y = r.t; y < r.b; ++y)
        for (int x = r.l; x < r.r; ++x)
            if (p.pixel(x, y) == c) return true;
    return false;
}

class Paint : public TreeTest {};

TEST_F(Paint, RowsShowBoxesPicturesNamesAndDottedLinesAtTheirOffsets) {
    make(small_tree());
    Picture p = shot();
    // The root, level x 2, row 2: minus box, open folder, the line down to its first child.
    expect_picture(p, 8, 8, 10277, connector_over_box);
    expect_picture(p, 22, 2, 10275, child_line_over_folder);
    EXPECT_EQ(black_rows(p, 32, 22, 28), every_other(23, 28));
    EXPECT_TRUE(black_rows(p, 12, 22, 200).empty());  // the root has no sibling
    EXPECT_TRUE(has(p, plat::Rect{42, 2, 42 + width_of("S"), 22}, black));
    // www, level 22, row 22: its line to the next sibling runs below its contents.
    expect_picture(p, 28, 28, 10277, connector_over_box);
    EXPECT_EQ(black_rows(p, 32, 42, 127), every_other(43, 127));
    // img, closed, level 42, row 42: plus box, connector X+15 .. X+19, closed folder.
    expect_picture(p, 48, 48, 10276, connector_over_box);
    for (int x = 57; x < 62; ++x) EXPECT_EQ(p.pixel(x, 52), black) << x;
    expect_picture(p, 62, 42, 10278);
    EXPECT_EQ(black_rows(p, 52, 60, 68), every_other(61, 68));  // img's line: 57, 59, ... while < 69
    // a.htm (N), row 62: its stub at 68 and 70, connector X+10 .. X+19, picture at (X+20, Y+3).
    EXPECT_EQ(black_rows(p, 52, 68, 72), (std::vector<int>{68, 70}));
    for (int x = 52; x < 62; ++x) EXPECT_EQ(p.pixel(x, 72), black) << x;
    expect_code(p, 62, 65, "30");
    expect_code(p, 62, 85, "28");
    // odd.txt: no picture, and everything after it is still drawn.
    for (int y = 105; y < 118; ++y)
        for (int x = 62; x < 77; ++x) ASSERT_EQ(p.pixel(x, y), white) << x << "," << y;
    EXPECT_TRUE(black_rows(p, 52, 113, 122).empty());  // the last child has no line below it
    expect_picture(p, 28, 128, 10277, connector_over_box);  // an empty open folder: minus box and the
    expect_picture(p, 42, 122, 10275);                      // open folder, no line to children over it
    // The root's last file: stub and connector only.
    EXPECT_EQ(black_rows(p, 32, 137, 200), (std::vector<int>{137, 139, 141, 143, 145, 148, 150, 152}));
    expect_code(p, 42, 145, "27");
    // The scroll ranges cover the tree.
    EXPECT_EQ(plat::win_scroll_max(win_, Bar::vert), 162);
    EXPECT_EQ(plat::win_scroll_page(win_, Bar::vert), plat::client_rect(win_).height());
}

TEST_F(Paint, ASmallTreeLooksAsItsGoldenImage) {
    auto& t = make(small_tree(), 220, 170);
    ASSERT_TRUE(t.tree_setsel({"S", "www", "b.htm"}));
    Picture p = shot();
    const std::string path = std::string(BL_SOURCE_DIR) + "/tests/tree/data/small_tree.txt";
    std::ifstream in(path);
    if (!in) {
        std::ofstream(path) << p.to_bytes() << "\n";
        GTEST_SKIP() << "golden image written to " << path;
    }
    std::string text;
    std::getline(in, text);
    auto golden = Picture::from_bytes(text);
    ASSERT_TRUE(golden);
    EXPECT_TRUE(p.same_pixels(*golden));
    if (!p.same_pixels(*golden)) plat::save_png(p, std::string(BL_BUILD_DIR) + "/small_tree_now.png");
}

TEST_F(Paint, AClosedRootIsOneRowWithoutLines) {
    make(folder("Local folder", false, {leaf('N', "never shown")}));
    Picture p = shot();
    expect_picture(p, 8, 8, 10276, connector_over_box);
    expect_picture(p, 22, 2, 10278);
    EXPECT_TRUE(black_rows(p, 12, 22, 100).empty());
    EXPECT_TRUE(black_rows(p, 32, 22, 100).empty());
    EXPECT_FALSE(has(p, plat::Rect{0, 22, 150, 100}, black));
    EXPECT_EQ(plat::win_scroll_max(win_, Bar::vert), 22);
}

TEST_F(Paint, ContentWidthCountsFilesWhateverTheirDepthAndFoldersByTheirLevel) {
    const std::string deep_name = "a-rather-long-file-name.html";
    auto& t = make(folder("S", true, {folder("a", true, {folder("b", true, {leaf('N', deep_name)})})}));
    tree::Extent e = t.measure_tree();
    EXPECT_EQ(e.bottom, 2 + 4 * 20);
    EXPECT_EQ(e.width, std::max(width_of(deep_name) + 125, 42 + width_of("b") + 50));
    ASSERT_TRUE(t.delete_item({"S", "a", "b", deep_name}));
    EXPECT_EQ(t.measure_tree().width, 42 + width_of("b") + 50);
}

TEST_F(Paint, TheMarkIsAToggleInTheHighlightColour) {
    auto& t = make(small_tree());
    Picture before = shot();
    ASSERT_TRUE(t.tree_setsel({"S", "www", "a.htm"}));
    Picture marked = shot();
    plat::Rect r = t.tree_getsel()->rect;
    EXPECT_EQ(r, (plat::Rect{80, 62, 84 + width_of("a.htm"), 82}));
    // White inside the frame shows the highlight colour; the frame keeps the pixels (black pen).
    EXPECT_EQ(marked.pixel(r.r - 2, r.t + 1), plat::sys_colour(plat::SysColour::highlight));
    EXPECT_EQ(marked.pixel(r.r - 1, r.t + 5), white);
    t.draw_selection(r);
    EXPECT_TRUE(shot().same_pixels(before));
    t.draw_selection(r);
    EXPECT_TRUE(shot().same_pixels(marked));
}

TEST_F(Paint, AScrolledViewPutsTheRootRowAtTwoMinusThePositions) {
    std::vector<TreeDom> files;
    for (int i = 0; i < 30; ++i) files.push_back(leaf('N', "file-with-a-long-name-" + std::to_string(i) + ".htm"));
    auto& t = make(folder("S", true, files), 140, 120);
    ASSERT_TRUE(t.tree_setsel({"S", files[0].name}));
    struct Case {
        int h, v;
    };
    for (Case c : {Case{2, 2}, Case{9, 20}}) {
        SCOPED_TRACE(std::to_string(c.h) + "," + std::to_string(c.v));
        plat::win_scroll_user(win_, Bar::horz, plat::Note::thumb_track, c.h);
        plat::win_scroll_user(win_, Bar::vert, plat::Note::thumb_track, c.v);
        ASSERT_EQ(hpos(), c.h);
        ASSERT_EQ(vpos(), c.v);
        Picture p = shot();
        const int x = 2 - c.h, y = 2 - c.v;  // the root's row
        if (y >= 0) expect_picture(p, x + 20, y, 10275, child_line_over_folder);
        expect_code(p, x + 40, y + 23, "30");  // the first file, one level and one row further
        // The mark moved with its item: inside it, white shows the highlight colour.
        plat::Rect r = t.tree_getsel()->rect;
        EXPECT_EQ(p.pixel(r.l + 1 - c.h, r.t + 1 - c.v), plat::sys_colour(plat::SysColour::highlight));
        EXPECT_EQ(p.pixel(r.l - 1 - c.h, r.t + 1 - c.v), white);
    }
}

TEST_F(Paint, ScrollingByOneRowRepaintsOnlyTheUncoveredRow) {
    std::vector<TreeDom> files;
    for (int i = 0; i < 40; ++i) files.push_back(leaf(i % 2 ? 'U' : 'N', "f" + std::to_string(i)));
    auto& t = make(folder("S", true, files), 200, 150);
    shot();
    const int client_h = plat::client_rect(win_).height();
    {
        plat::Dc dc(win_);
        dc.set_pixel(150, 60, red);  // a pixel no paint of the tree makes
    }
    plat::win_scroll_user(win_, Bar::vert, plat::Note::line_down);
    Picture scrolled = shot();
    EXPECT_EQ(vpos(), 20);
    EXPECT_EQ(scrolled.pixel(150, 40), red);  // moved with the rest, not repainted
    EXPECT_LE(t.rows_painted(), 2);           // the uncovered 20 px band cuts at most two rows
    EXPECT_GE(t.rows_painted(), 1);
    // What the band shows is what a whole repaint at that position shows.
    plat::invalidate(win_);
    Picture whole = shot();
    EXPECT_EQ(whole.pixel(150, 40), white);
    for (int y = 0; y < client_h; ++y)
        for (int x = 0; x < 140; ++x) ASSERT_EQ(scrolled.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
}

}  // namespace

namespace {

// A file recorded inside a folder: only what can show the change is drawn
// again, and what is drawn is what a whole repaint would draw. A closed
// folder's row, selected or not, looks the same whatever it holds.
TEST_F(Paint, AChangeInsideAFolderRepaintsOnlyWhatCanShowIt) {
    struct Case {
        const char* what;
        tree::Path folder;
        int height;  // of the window
        bool whole;  // everything repainted; otherwise nothing
        tree::Path selected;
    } cases[] = {
        {"a closed folder in sight", {"S", "www", "img"}, 200, false, {}},
        {"a closed folder selected", {"S", "www", "img"}, 200, false, {"S", "www", "img"}},
        {"below a closed folder", {"S", "www", "img", "deeper"}, 200, false, {}},
        {"a closed folder out of sight", {"S", "www", "img"}, 40, false, {}},
        {"an open folder", {"S", "www"}, 200, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TreeDom root = small_tree();
        auto& t = make(root, 300, c.height);
        if (!c.selected.empty()) {
            ASSERT_TRUE(t.tree_setsel(c.selected));
        }
        shot();
        {
            plat::Dc dc(win_);
            dc.set_pixel(250, 10, red);  // in the root's row, which no change below it draws
        }
        tree::Path file_folder(c.folder.begin(), c.folder.begin() + std::min<std::size_t>(c.folder.size(), 3));
        ASSERT_TRUE(t.add_items(file_folder, {leaf('U', "new.htm")}));
        const int before = t.rows_painted();
        t.invalidate_at(c.folder);
        Picture changed = shot();
        EXPECT_EQ(changed.pixel(250, 10) == red, !c.whole);
        if (!c.whole) {
            EXPECT_EQ(t.rows_painted(), before);  // no paint at all
        }
        plat::invalidate(win_);
        Picture whole = shot();
        for (int y = 0; y < plat::client_rect(win_).height(); ++y)
            for (int x = 0; x < 240; ++x) ASSERT_EQ(changed.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
        tree_.reset();
        plat::destroy(top_);
        top_ = plat::no_win;
        settle();
    }
}

}  // namespace
