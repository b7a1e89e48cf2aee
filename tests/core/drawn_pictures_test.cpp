// The picture cache: the key colour goes, each pair is converted once, kept
// in "_pictures_" and found there again after the data file is reopened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/pictures.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "tests/support/fixture.h"

namespace {

using plat::Colour;
using plat::Picture;
using plat::rgb;
using plat::Term;

// Pixels of exactly this green in the bitmaps are replaced by the background asked for. The two
// colours below serve as such backgrounds.
constexpr Colour key = rgb(0, 255, 0);
constexpr Colour face = rgb(192, 192, 192);
constexpr Colour pink = rgb(255, 224, 224);

// Fixture with a new program folder and an open data file but no main window. The globals are
// shared by the whole process, so they are reset before and after each test.
class PictureCache : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        core::globals_reset();
        folder_ = make_program_folder();
        open();
    }
    void TearDown() override {
        core::pictures_destroy_all();
        // One test's sink writes into a local vector, so it must not stay set after that test.
        plat::set_output_sink(nullptr);
        core::global_facts().data.reset();
        core::globals_reset();
    }
    void open() { core::global_facts().data = plat::Store::open(plat::path_join(folder_, "brisklane.dat")); }
    // Closes the data file and drops the pictures held in memory, so that what is found afterwards
    // must have come from the file.
    void reopen() {
        core::global_facts().data->close();
        core::global_facts().data.reset();
        core::pictures_destroy_all();
        open();
    }
    std::vector<plat::Store::Record> records() { return core::data().walk("_pictures_"); }

    std::string folder_;
};

// What the conversion must give: every key pixel replaced, every other kept.
void expect_converted(const Picture& got, int id, Colour bg) {
    Picture raw = core::bitmap_resource(id);
    // Sizes are checked first, because the loop reads both pictures at the same places.
    ASSERT_EQ(got.width(), raw.width());
    ASSERT_EQ(got.height(), raw.height());
    // Counts the key pixels so that a bitmap without any cannot pass without having tested the
    // replacement.
    int keys = 0;
    for (int y = 0; y < raw.height(); ++y)
        for (int x = 0; x < raw.width(); ++x) {
            Colour c = raw.pixel(x, y);
            keys += c == key;
            ASSERT_EQ(got.pixel(x, y), c == key ? bg : c) << id << " at " << x << "," << y;
        }
    EXPECT_GT(keys, 0) << id;
}

TEST_F(PictureCache, KeyColourBecomesTheBackgroundAndEveryOtherPixelStays) {
    // With the key colour itself as background, the result must equal the raw bitmap.
    for (int id : {10289, 10292, 10307, 10296, 10272})
        for (Colour bg : {face, pink, key}) expect_converted(core::picture_get(id, bg), id, bg);
}

TEST_F(PictureCache, EachPairIsConvertedOnceAndStoredInOrderOfFirstUse) {
    Picture a = core::picture_get(10289, face);
    Picture again = core::picture_get(10289, face);
    Picture b = core::picture_get(10289, pink);
    // Three calls but two pairs: the second call repeats (10289, face) and adds no record. The
    // records stand in the order in which the pairs were first asked for.
    auto recs = records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].term.args[0], Term::Int(10289));
    EXPECT_EQ(recs[0].term.args[1], Term::Int(face));
    EXPECT_EQ(recs[1].term.args[1], Term::Int(pink));
    EXPECT_TRUE(again.same_pixels(a));
    EXPECT_FALSE(b.same_pixels(a));
    // Looking a picture up does not make it: a pair that was not asked for gives none, and neither
    // does one dropped by pictures_destroy_all.
    ASSERT_TRUE(core::picture_find(10289, pink));
    EXPECT_FALSE(core::picture_find(10292, pink));
    core::pictures_destroy_all();
    EXPECT_FALSE(core::picture_find(10289, face));
}

TEST_F(PictureCache, StoredPicturesAreFoundAgainAfterAReopen) {
    Picture first = core::picture_get(10293, pink);
    core::data().flush();
    reopen();
    // A stored picture is taken as it is: change it and the change shows.
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    // One flat colour that the conversion could not give, in the size of the real picture.
    Picture marked = Picture::blank(first.width(), first.height(), rgb(1, 2, 3));
    // The record keeps its pair and gets other picture bytes. If picture_get converted the bitmap
    // again, the flat colour would not come back.
    core::data().replace(recs[0].ref, Term::Comp("pic", {Term::Int(10293), Term::Int(pink), Term::Text(marked.to_bytes())}));
    EXPECT_TRUE(core::picture_get(10293, pink).same_pixels(marked));
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(PictureCache, AStoredRecordThatDoesNotReadBackCountsAsNone) {
    // Two records for the same pair that cannot be used: one whose text is no picture, and one
    // with a number where the text should be.
    core::data().append("_pictures_", Term::Comp("pic", {Term::Int(10290), Term::Int(face), Term::Text("png:garbage")}));
    core::data().append("_pictures_", Term::Comp("pic", {Term::Int(10290), Term::Int(face), Term::Int(3)}));
    expect_converted(core::picture_get(10290, face), 10290, face);
    // The two bad records stay and the good one is added behind them, which makes three.
    ASSERT_EQ(records().size(), 3u);
    // The good record made now is found after the bad ones from then on.
    reopen();
    expect_converted(core::picture_get(10290, face), 10290, face);
    // Still three: the search went past the bad records to the good one, so nothing was converted
    // or stored again.
    EXPECT_EQ(records().size(), 3u);
}

TEST_F(PictureCache, TwoColourFaceIsKeptInMemoryOnly) {
    Colour grey = rgb(128, 128, 128);
    Picture raw = core::bitmap_resource(10289);
    // Key pixels take the last colour and all other pixels take the first, so the picture has just
    // these two colours.
    Picture p = core::picture2_get(10289, grey, face);
    for (int y = 0; y < raw.height(); ++y)
        for (int x = 0; x < raw.width(); ++x) ASSERT_EQ(p.pixel(x, y), raw.pixel(x, y) == key ? face : grey);
    EXPECT_TRUE(core::picture2_get(10289, grey, face).same_pixels(p));
    EXPECT_TRUE(records().empty());
}

TEST_F(PictureCache, MissingBitmapIsAnError) {
    // The failure must also leave no record behind for the pair.
    EXPECT_THROW(core::picture_get(99999, face), plat::RunError);
    EXPECT_TRUE(records().empty());
}

TEST_F(PictureCache, ImageCodesNameTheirBitmapsExactly) {
    struct Case {
        const char* code;
        std::optional<int> bitmap;
    };
    // A code is matched as text and not as a number: "01" has a bitmap, while "1" and "010" have
    // none. Some two-digit codes within the range have none either.
    for (const Case& c : {Case{"01", 10279}, Case{"05", 10289}, Case{"10", 10296}, Case{"21", 10307},
                          Case{"22", 10274}, Case{"31", 10266}, Case{"00", std::nullopt}, Case{"16", std::nullopt},
                          Case{"20", std::nullopt}, Case{"23", std::nullopt}, Case{"26", std::nullopt},
                          Case{"1", std::nullopt}, Case{"010", std::nullopt}, Case{"", std::nullopt}})
        EXPECT_EQ(core::image_code_bitmap(c.code), c.bitmap) << c.code;
}

TEST_F(PictureCache, EveryImageCodeBitmapHasItsSize) {
    struct Case {
        int id, w, h;
    };
    for (const Case& c : {Case{10279, 15, 15}, Case{10296, 12, 15}, Case{10301, 15, 13}, Case{10303, 14, 15},
                          Case{10305, 15, 14}, Case{10306, 14, 15}, Case{10307, 20, 20}, Case{10274, 15, 16},
                          Case{10272, 15, 12}, Case{10270, 15, 13}, Case{10266, 15, 15}}) {
        Picture p = core::bitmap_resource(c.id);
        EXPECT_EQ(p.width(), c.w) << c.id;
        EXPECT_EQ(p.height(), c.h) << c.id;
    }
    // Goes through all codes from 1 to 31, padded so that 1 becomes "01". Codes without a bitmap
    // are passed over; the others must load.
    for (int code = 1; code <= 31; ++code) {
        if (auto id = core::image_code_bitmap(core::two_digits(code))) {
            EXPECT_NO_THROW(core::bitmap_resource(*id));
        }
    }
    // The flag picks the small icon, 16 wide, over the large one of 32. Number 1 has no small icon
    // and gives a null picture, not an error.
    EXPECT_EQ(core::program_icon(0, true).width(), 16);
    EXPECT_EQ(core::program_icon(0, false).width(), 32);
    EXPECT_TRUE(core::program_icon(1, true).null());
}

// Drawing goes on without a picture it cannot make, and tells the log file once.
TEST_F(PictureCache, APictureThatCannotBeMadeWhileDrawingIsToldOnceAndDrawsNothing) {
    std::vector<std::string> told;
    plat::set_output_sink([&](std::string_view t) { told.emplace_back(t); });
    core::global_facts().data->close();
    core::global_facts().data.reset();  // no data file: the new picture cannot be stored
    plat::Win top = plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, 40, 40}, plat::st_invisible,
                                          [](plat::Win, const plat::Event&) { return plat::Answer::declined(); });
    plat::Win w = plat::create_child(top, 1, plat::Rect{0, 0, 30, 30}, "", 0,
                                     [](plat::Win, const plat::Event&) { return plat::Answer::declined(); });
    {
        plat::Dc dc(w);
        dc.fill_rect(plat::Rect{0, 0, 30, 30}, face);
    }
    // Two backgrounds make two different pairs, but both need bitmap 10289, and one line is
    // logged: the message is held back by picture, not by pair.
    EXPECT_FALSE(core::image_code_draw(0, 0, "05", pink, w));
    EXPECT_FALSE(core::image_code_draw(0, 0, "05", rgb(1, 1, 1), w));
    EXPECT_EQ(told, std::vector<std::string>{"Picture 10289 cannot be drawn\n"});
    // Code "00" stands for no picture, so drawing nothing counts as success. Code "16" has no
    // bitmap and gives false.
    EXPECT_TRUE(core::image_code_draw(0, 0, "00", pink, w));
    EXPECT_FALSE(core::image_code_draw(0, 0, "16", pink, w));
    plat::destroy(top);
    // Puts the data file back, as SetUp had left it.
    open();
}

}  // namespace
