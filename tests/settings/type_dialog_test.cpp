// The Type dialog: a row's words in its lists, the permission text and its
// nine boxes in step both ways, what OK makes of the row, the mask history.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/keys.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "settings/settings.h"
#include "tests/support/dialog_fields.h"
#include "tests/support/dialog_script.h"
#include "tests/support/text_fit.h"
#include "tests/support/fixture.h"

namespace {

using plat::Win;
using testing_support::AppTest;
using testing_support::DialogScript;
using testing_support::on;
using testing_support::push;
using testing_support::shown;
using testing_support::tick;
using testing_support::ticked;
using testing_support::type_keys;
using testing_support::type_over;

constexpr int box = 10068, text = 10085;
// Index i stands for octal 400 shifted right by i places: 10073 is 400, 10074 is 200, 10076 is 40.
constexpr int perms[9] = {10073, 10074, 10075, 10076, 10077, 10078, 10079, 10080, 10081};

// Gives the ticks as nine digits in the order of perms, so 755 reads 111101101.
std::string bits(Win d) {
    std::string out;
    for (int id : perms) out += ticked(d, id) ? '1' : '0';
    return out;
}

class TypeDialog : public AppTest {
protected:
    // The base SetUp comes first so that its hooks already answer whatever start-up opens; edit
    // then needs main_ as the window it hands to the dialog.
    void SetUp() override {
        AppTest::SetUp();
        start();
    }
    // Edits row, driving the dialog with step; the row OK gave, if any.
    std::optional<std::string> edit(const std::string& row, std::function<void(Win)> step) {
        // Must be in place before the call below, which returns once the dialog is closed. step
        // runs inside that call, so what it captures by reference is still alive.
        DialogScript script;
        script.then(std::move(step));
        auto r = settings::type_row_edit(main_, row);
        // A step left over means no dialog opened, so the checks inside it never ran.
        EXPECT_EQ(script.pending(), 0u);
        return r;
    }
};

TEST_F(TypeDialog, ANewRowOpensWithoutPermissionsAndTheBoxTurnsThemOnAndOff) {
    auto r = edit("", [](Win d) {
        EXPECT_EQ(plat::text(d), "Type");
        plat::Rect p = plat::rect_now(plat::parent_of(d)), c = plat::client_rect(d), at = plat::rect_of(d);
        // Each width is halved by itself, so rounding counts: 800 and 301 give 400 - 150 = 250,
        // where halving the difference would give 249.
        EXPECT_EQ(at.l, p.l + (p.r - p.l) / 2 - c.width() / 2);
        EXPECT_EQ(at.t, p.t + (p.b - p.t) / 2 - c.height() / 2);
        EXPECT_EQ(shown(d, 10069), "");
        EXPECT_EQ(plat::list_item(plat::child_by_id(d, 10064), plat::list_selected(plat::child_by_id(d, 10064))), "ASCII");
        EXPECT_EQ(plat::list_selected(plat::child_by_id(d, 10067)), 0);
        EXPECT_EQ(plat::list_selected(plat::child_by_id(d, 10084)), 0);
        EXPECT_FALSE(ticked(d, box));
        EXPECT_EQ(shown(d, text), "-no-");
        EXPECT_FALSE(on(d, text));
        for (int id : perms) EXPECT_FALSE(on(d, id));
        tick(d, box);
        EXPECT_EQ(shown(d, text), "0");
        EXPECT_TRUE(on(d, text));
        for (int id : perms) EXPECT_TRUE(on(d, id));
        EXPECT_EQ(bits(d), "000000000");
        tick(d, 10073);
        EXPECT_EQ(shown(d, text), "400");
        // Switching off forgets the 400 rather than keeping it behind disabled boxes.
        tick(d, box);
        EXPECT_EQ(shown(d, text), "-no-");
        EXPECT_EQ(bits(d), "000000000");
        EXPECT_FALSE(on(d, 10073));
        push(d, 2);
    });
    EXPECT_FALSE(r);
}

// What the permission text and boxes show after the user's action on a
// row with the given permissions.
struct ChmodCase {
    std::string chmod;
    std::function<void(Win)> act;
    std::string text, bits;
};

TEST_F(TypeDialog, ThePermissionTextAndTheBoxesFollowEachOther) {
    // Short text counts from the right: 75 is 075, hence 000111101. A tick adds or removes one bit
    // and rewrites the text without leading zeros: 44 less 40 is 4, 044 plus 200 is 244. Letters
    // are dropped, so 6x4 leaves 64. A digit typed after 755 changes nothing, but text set whole
    // may be longer: 75555 stays and ticks all nine boxes, not the 101101101 of its last three
    // digits.
    const std::vector<ChmodCase> cases = {
        {"755", [](Win d) { type_keys(d, text, "5"); }, "755", "111101101"},
        {"75", [](Win d) { type_keys(d, text, "a"); }, "75", "000111101"},
        {"44", [](Win d) { tick(d, 10073); }, "444", "100100100"},
        {"44", [](Win d) { tick(d, 10076); }, "4", "000000100"},
        {"7", [](Win d) { type_over(d, text, "75555"); }, "75555", "111111111"},
        {"7", [](Win d) { type_over(d, text, "044"); }, "044", "000100100"},
        {"044", [](Win d) { tick(d, 10074); }, "244", "010100100"},
        {"644", [](Win d) { type_over(d, text, "6x4"); }, "64", "000110100"},
    };
    for (const auto& c : cases) {
        edit("*.htm\tupload\tdownload\tASCII\t" + c.chmod, [&](Win d) {
            EXPECT_TRUE(ticked(d, box)) << c.chmod;
            c.act(d);
            EXPECT_EQ(shown(d, text), c.text) << c.chmod;
            EXPECT_EQ(bits(d), c.bits) << c.chmod;
            push(d, 2);
        });
    }
}

TEST_F(TypeDialog, OkGivesTheRowWithAnEmptyPermissionTextAsNone) {
    // The second and third words are swapped. Both lists select entry 0 and OK writes the lists'
    // own words, so the row comes back as upload, then download.
    auto r = edit("*.htm\tdownload\tupload\tBINARY\t755", [](Win d) {
        EXPECT_EQ(plat::list_selected(plat::child_by_id(d, 10067)), 0);  // "download" stands where "upload" does
        EXPECT_EQ(plat::list_selected(plat::child_by_id(d, 10084)), 0);
        type_over(d, text, "");
        push(d, 1);
    });
    EXPECT_EQ(r, "*.htm\tupload\tdownload\tBINARY\t-no-");

    r = edit("*.gif\tskip\tdelete\tBINARY\t-no-", [](Win d) {
        tick(d, box);
        type_over(d, text, "640");
        push(d, 1);
    });
    EXPECT_EQ(r, "*.gif\tskip\tdelete\tBINARY\t640");
}

TEST_F(TypeDialog, PermissionsThatAreNoOctalNumberKeepTheDialogOpen) {
    auto r = edit("*.htm\tupload\tdownload\tASCII\t755", [&](Win d) {
        // The field takes 8 and 9 although they are not octal; the refusal comes at OK. The
        // fixture's hook answers the message box, so push returns with the dialog still open.
        type_over(d, text, "789");
        push(d, 1);
        ASSERT_TRUE(plat::alive(d));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].title, "Error");
        EXPECT_EQ(boxes_[0].text, "Permission must be 1 to 4 octal digits");
        type_over(d, text, "750");
        push(d, 1);
    });
    EXPECT_EQ(r, "*.htm\tupload\tdownload\tASCII\t750");
}

TEST_F(TypeDialog, AMaskWithATabOrALineBreakKeepsTheDialogOpenAndNothingIsKept) {
    auto r = edit("*.htm\tupload\tdownload\tASCII\t-no-", [&](Win d) {
        for (const char* mask : {"*.a\tb", "*.a\nb", "*.a\r"}) {
            // Otherwise the boxes of earlier rounds would add up and the count of one would fail
            // from the second mask on.
            boxes_.clear();
            type_over(d, 10069, mask);
            push(d, 1);
            ASSERT_TRUE(plat::alive(d)) << mask;
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].title, "Error");
            EXPECT_EQ(boxes_[0].text, "Mask must not contain tabs or line breaks");
            EXPECT_TRUE(testing_support::focus_on(d, 10069));
        }
        // A space is allowed, and this is the one mask that reaches the history.
        type_over(d, 10069, "*.a b");
        push(d, 1);
    });
    EXPECT_EQ(r, "*.a b\tupload\tdownload\tASCII\t-no-");
    EXPECT_EQ(core::cfg_all("_history_", core::key::type_mask), std::vector<std::string>{"*.a b"});
}

TEST_F(TypeDialog, ARowItCannotShowIsNotOpenedAndAnEmptyMaskGivesNothing) {
    DialogScript none;  // any dialog would be unexpected
    // The mode is matched with its letter case, so ascii is refused where ASCII opens; send is
    // refused too, unlike the swapped words above.
    EXPECT_FALSE(settings::type_row_edit(main_, "*.htm\tupload\tdownload\tascii\t-no-"));
    EXPECT_FALSE(settings::type_row_edit(main_, "*.htm\tsend\tdownload\tASCII\t-no-"));
    EXPECT_TRUE(none.seen.empty());
    // edit puts its own script over none and restores it afterwards, so this dialog does not count
    // as unexpected.
    auto r = edit("", [](Win d) { push(d, 1); });
    EXPECT_FALSE(r);
    EXPECT_TRUE(core::cfg_all("_history_", core::key::type_mask).empty());
}

TEST_F(TypeDialog, MasksAreRememberedNewestFirstWhateverTheirLetterCase) {
    for (const char* mask : {"*.htm", "*.css", "*.HTM"})
        edit("", [&](Win d) {
            type_over(d, 10069, mask);
            push(d, 1);
        });
    // *.HTM matches the stored *.htm, so it is neither added nor moved to the front, and the first
    // spelling stays.
    EXPECT_EQ(core::cfg_all("_history_", core::key::type_mask), (std::vector<std::string>{"*.css", "*.htm"}));
    edit("", [](Win d) {
        Win mask = plat::child_by_id(d, 10069);
        EXPECT_EQ(plat::list_count(mask), 2);
        EXPECT_EQ(plat::list_item(mask, 0), "*.css");
        type_over(d, 10069, "*.php");
        tick(d, box);
        type_over(d, text, "644");
        EXPECT_EQ(testing_support::clipped_texts(d), std::vector<std::string>{});
        EXPECT_TRUE(plat::save_png(plat::grab_top(d), std::string(BL_BUILD_DIR) + "/type_dialog.png"));
        push(d, 2);
    });
}

}  // namespace
