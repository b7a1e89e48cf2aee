// The places below the site's folder: a write that gives a name takes only
// a plain one, whatever was checked before it; an entry already on the disk
// is reached by its name as it is. Each refusal has its line, saying why.
#include <filesystem>
#include <fstream>

#include "core/local_places.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using F = plat::ReachFor;

class LocalPlaces : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        site_ = folder_ + "/site";
        fs::create_directories(site_ + "/sub");
        std::ofstream(site_ + "/sub/odd\\name.htm") << "there";
    }
    std::string site_;
};

TEST_F(LocalPlaces, ANameTheWriteGivesIsAPlainNameAndAnyOtherIsRefusedWithALine) {
    auto site = plat::DirHandle::open(site_);
    ASSERT_TRUE(site);
    struct Case {
        const char* rel;    // below the site's folder
        F reach;
        const char* shown;  // the refusal's path below the site's folder; nullptr: reached
    } cases[] = {
        {"sub/odd\\name.htm", F::existing, nullptr},
        {"sub/new\\name.htm", F::fresh, "sub/new\\name.htm"},
        {"sub/tab\tname.htm", F::fresh, "sub/tab\\x09name.htm"},
        {"sub/del\x7f.htm", F::fresh, "sub/del\\x7f.htm"},
        {"new\x1b/f.htm", F::fresh_made, "new\\x1b/f.htm"},
        {"sub/line\nbreak/f.htm", F::fresh_made, "sub/line\\x0abreak/f.htm"},
        {"sub/../f.htm", F::existing, "sub/../f.htm"},
        {"sub/new.htm", F::fresh, nullptr},
        {"made/f.htm", F::fresh_made, nullptr},
    };
    for (const auto& c : cases) {
        const std::size_t before = log_text().size();
        auto place = core::local_place(*site, site_ + "/" + c.rel, c.reach);
        EXPECT_EQ(place.has_value(), c.shown == nullptr) << c.rel;
        if (!c.shown) continue;
        EXPECT_NE(log_text().find("Local path refused, not plain names below the site's folder: " + site_ + "/" +
                                      c.shown,
                                  before),
                  std::string::npos)
            << c.rel << "\n"
            << log_text();
    }
    // Nothing was made for a refused name; the one made is a plain name.
    std::size_t entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(site_)) entries += !e.is_symlink();
    EXPECT_EQ(entries, 3u) << "sub, its file and made only";
    EXPECT_TRUE(fs::is_directory(site_ + "/made"));
}

}  // namespace
