// Painting the folder tree: build, open every folder and paint a tree of
// 100,000 files in 1,000 folders, then scroll it by one page 100 times, side
// by side with Qt's QTreeWidget holding the same items (expanded, rendered
// into an image of the same size). Also one repaint of that tree against one
// of a tree of 1,000 files: painting must not grow with the rows off screen.
// Prints the times and, last, "ratio tree X" (ours / QTreeWidget's) and
// "ratio scale X" (a repaint of 100,000 files / one of 1,000).
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/testing.h"
#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "platform/store.h"
#include "tree/tree.h"

namespace {

using Clock = std::chrono::steady_clock;
// Both sides get the same viewport, so each paints about as much per page. An odd number of rounds
// gives the sorted samples a true middle one.
constexpr int width = 400, height = 600, pages = 100, rounds = 3;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::string folder_name(int f) { return "folder" + std::to_string(f); }
std::string file_name(int f, int i) { return "page" + std::to_string(f) + "_" + std::to_string(i) + ".html"; }

// The passes are a fixed four, not a wait until idle, so a longer chain of follow-up events would
// still be pending on return.
void settle() {
    for (int i = 0; i < 4; ++i) plat::process_pending();
}

// Our side: a tree in a scrollable child of a bare top window. The destructor's body runs before
// the members go, so the windows are destroyed while the tree object still exists.
struct Ours {
    plat::Win top = plat::no_win, win = plat::no_win;
    tree::TreeObject tree;
    Ours() {
        top = plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, width + 20, height + 40}, 0,
                                    [](plat::Win, const plat::Event&) { return plat::Answer::declined(); });
        win = plat::create_child(top, 1, plat::Rect{0, 0, width, height}, "", plat::st_hscroll | plat::st_vscroll,
                                 nullptr);
        plat::set_font(win, plat::Font{"MS Sans Serif", 8, plat::fs_none});
        settle();
    }
    ~Ours() { plat::destroy(top); }
    // Invalidating first gives the update something to draw; the update then paints at once,
    // inside the caller's timing, instead of leaving it to a later event.
    void paint() {
        tree.invalidate();
        plat::update_window(win);
    }
    // Build the term with every folder open, show it and paint it.
    void build(int folders, int files_each) {
        std::vector<tree::TreeDom> kids;
        kids.reserve(folders);
        for (int f = 0; f < folders; ++f) {
            std::vector<tree::TreeDom> files;
            files.reserve(files_each);
            // Every third file, starting with the first, is an 'N' leaf and the others are 'U': of
            // 100 files, 34 are 'N' and 66 'U'.
            for (int i = 0; i < files_each; ++i) files.push_back(tree::TreeDom::leaf(i % 3 ? 'U' : 'N', file_name(f, i)));
            kids.push_back(tree::TreeDom::node(' ', folder_name(f), true, std::move(files)));
        }
        tree.tree_init(win, tree::TreeDom::node(' ', "site", true, std::move(kids)), {}, tree::tree_view::tree, nullptr);
        paint();
        settle();  // the scroll bars come, the client area changes size
        // Draws what the new client size left invalid, so that this cost counts as building and
        // not as the first scroll step.
        plat::update_window(win);
    }
    void scroll_pages() {
        for (int i = 0; i < pages; ++i) {
            // The position is read afresh in every step, because the step before has moved it.
            int pos = plat::win_scroll_pos(win, plat::Bar::vert), page = plat::win_scroll_page(win, plat::Bar::vert);
            plat::win_scroll_user(win, plat::Bar::vert, plat::Note::thumb_track, pos + page);
            // Painting inside the loop makes every page cost a repaint of its own; otherwise the
            // steps could merge into one.
            plat::update_window(win);
        }
    }
};

// The QTreeWidget side. Widgets and pixmaps need Qt's application object, so one may be
// constructed only after main has called app_init.
struct Reference {
    QTreeWidget tw;
    QImage image{width, height, QImage::Format_RGB32};
    QIcon folder_icon, file_icon;
    Reference() {
        QPixmap f(20, 20), l(15, 15);
        f.fill(Qt::yellow);
        l.fill(Qt::blue);
        folder_icon = QIcon(f);
        file_icon = QIcon(l);
        tw.setHeaderHidden(true);
        // With per-pixel scrolling the bar's value and page step are in pixels; per item, a page
        // step would count rows instead.
        tw.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        tw.resize(width, height);
        tw.show();
    }
    // Draws synchronously into the image, so no event loop has to run for the paint to be timed.
    void render() { tw.render(&image); }
    void build(int folders, int files_each) {
        tw.clear();
        // Items are created without a parent. Adding them to their parent, and the root to the
        // widget, passes ownership on, so nothing here deletes them.
        auto* root = new QTreeWidgetItem(QStringList{QStringLiteral("site")});
        root->setIcon(0, folder_icon);
        QList<QTreeWidgetItem*> kids;
        for (int f = 0; f < folders; ++f) {
            auto* fi = new QTreeWidgetItem(QStringList{QString::fromStdString(folder_name(f))});
            fi->setIcon(0, folder_icon);
            QList<QTreeWidgetItem*> files;
            for (int i = 0; i < files_each; ++i) {
                auto* li = new QTreeWidgetItem(QStringList{QString::fromStdString(file_name(f, i))});
                li->setIcon(0, file_icon);
                files.push_back(li);
            }
            fi->addChildren(files);
            kids.push_back(fi);
        }
        root->addChildren(kids);
        // The finished branch goes in with one insertion. Expanding has to follow it, since it
        // only reaches items already in the widget.
        tw.addTopLevelItem(root);
        tw.expandAll();
        render();
    }
    void scroll_pages() {
        QScrollBar* bar = tw.verticalScrollBar();
        for (int i = 0; i < pages; ++i) {
            // The bar clamps its value to the maximum, so steps past the end would render the last
            // page again.
            bar->setValue(bar->value() + bar->pageStep());
            render();
        }
    }
};

// The median of a few runs of f.
template <class F>
double median_ms(F f) {
    std::vector<double> t;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        f();
        t.push_back(ms_since(t0));
    }
    std::sort(t.begin(), t.end());
    // With three rounds this is t[1], so a single slow run doesn't shift the result.
    return t[t.size() / 2];
}

// The mean of n full repaints in milliseconds. Building happens before the clock starts, so only
// painting is compared between tree sizes.
double repaint_ms(int folders, int files_each) {
    Ours o;
    o.build(folders, files_each);
    constexpr int n = 50;
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) o.paint();
    return ms_since(t0) / n;
}

}  // namespace

int main() {
    // Qt picks its platform when the application object is made, so this must precede app_init.
    // The final 0 keeps a value the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::app_init();
    // The tree's pictures come through the picture cache, which keeps them in a data file.
    auto dir = std::filesystem::temp_directory_path() / ("tree_paint_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The store is opened on a copy, so whatever the picture cache writes stays out of the built
    // data file. The process id in the folder name keeps parallel runs apart.
    std::filesystem::copy_file(std::string(BL_BUILD_DIR) + "/brisklane.dat", dir / "brisklane.dat");
    core::global_facts().data = plat::Store::open((dir / "brisklane.dat").string());

    // The object lives and dies inside the lambda, so each sample also includes creating and
    // tearing down the windows; the QTreeWidget line is timed alike.
    double ours_build = median_ms([] { Ours o; o.build(1000, 100); });
    double ref_build = median_ms([] { Reference r; r.build(1000, 100); });
    double ref_scroll = 0;
    double ours_scroll_only = 0;
    {
        // Only scrolling is timed here: each round builds new trees outside the clock, and both
        // start unscrolled.
        std::vector<double> a, b;
        for (int r = 0; r < rounds; ++r) {
            Ours o;
            o.build(1000, 100);
            auto t0 = Clock::now();
            o.scroll_pages();
            a.push_back(ms_since(t0));
            Reference ref;
            ref.build(1000, 100);
            t0 = Clock::now();
            ref.scroll_pages();
            b.push_back(ms_since(t0));
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ours_scroll_only = a[a.size() / 2];
        ref_scroll = b[b.size() / 2];
    }
    double big = repaint_ms(1000, 100), small = repaint_ms(10, 100);

    std::printf("build, open and paint 100000 files: ours %.1f ms, QTreeWidget %.1f ms\n", ours_build, ref_build);
    std::printf("scroll by one page %d times:        ours %.1f ms, QTreeWidget %.1f ms\n", pages, ours_scroll_only,
                ref_scroll);
    std::printf("one repaint: 100000 files %.3f ms, 1000 files %.3f ms\n", big, small);
    // Build and scroll medians are added before dividing: 300 + 100 ms against 500 + 300 ms would
    // give 0.500. Below 1 means ours is faster.
    std::printf("ratio tree %.3f\n", (ours_build + ours_scroll_only) / (ref_build + ref_scroll));
    // The file counts differ a hundredfold, 100,000 to 1,000, yet a result near 1 means the
    // repaint cost doesn't depend on them.
    std::printf("ratio scale %.3f\n", big / small);

    // The global store is let go before its folder is deleted, so it isn't left holding a removed
    // file.
    core::global_facts().data.reset();
    std::filesystem::remove_all(dir);
    return 0;
}
