// Runs and the clock, end to end on loopback: a server whose listed times
// are an hour off the local clock, and a scheduled task that runs an Update
// at the current minute with the progress rows and the speed following it.
#include <ctime>
#include <functional>
#include <regex>

#include "core/ids.h"
#include "core/keys.h"
#include "platform/loop.h"
#include "platform/window.h"
#include "settings/site_fields.h"
#include "tests/support/runs_fixture.h"

namespace site_id = settings::site_id;

namespace runs_test {
namespace {

// The local clock an hour behind the server's (every server lists in UTC).
class HourBehind : public RunsTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        tz_ = "UTC+1";
        RunsTest::SetUp();
        if (!start_server(GetParam())) GTEST_SKIP() << GetParam() << " cannot run here";
    }
};

TEST_P(HourBehind, TheMeasuredDifferenceIsLoggedStoredAndKeepsChangedFilesFromLookingOlder) {
    put(local("a.htm"), "one");
    // Older than the edit below by more than the records' one second, so the
    // edit of the same size counts as a change however fast the run is.
    set_mtime(local("a.htm"), std::time(nullptr) - 120);
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_confirm_replace_byolder] = 1;
    o.ints[core::key::advanced_ftp_everytime] = site_id::tdiff_auto;
    o.ints[core::key::advanced_ftp_switch] = 1;
    start_site(o);
    run(core::cmd_update);
    EXPECT_TRUE(logged_since_mark("08Time difference: -60 min")) << ::testing::PrintToString(log_box_lines());
    EXPECT_EQ(core::cfg_get("S_config", core::key::advanced_ftp_tdiff), "-60");
    EXPECT_EQ(core::cfgi_get("S_config", core::key::advanced_ftp_everytime), site_id::tdiff_field);
    EXPECT_FALSE(fs::exists(remote("_tdiff_")));
    EXPECT_EQ(sent(), std::vector<std::string>{"a.htm"});

    // Edited now: the server's listed time reads an hour later, which is
    // no newer once corrected, so no older-file question comes.
    put(local("a.htm"), "two");
    auto seen = run(core::cmd_update);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(logged_since_mark("08Time difference: -60 min")) << "the stored value is used";
    EXPECT_EQ(sent(), std::vector<std::string>{"a.htm"});
    EXPECT_EQ(ftp_test::read_file(remote("a.htm")), "two");
    run(core::cmd_update);
    EXPECT_TRUE(sent().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, HourBehind, ::testing::ValuesIn(ftp_test::all_servers),
                         [](const auto& info) { return ftp_test::test_name(info.param); });

class Scheduled : public RunsTest {};

// Looks at the program between any two of its posted events: a notice that
// posts itself again, so no step of the run goes by unseen however quickly
// the files move.
class EveryStep {
public:
    explicit EveryStep(std::function<void()> look) : look_(std::move(look)) {
        win_ = plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, 0, 0}, plat::st_invisible,
                                     [this](plat::Win w, const plat::Event& e) {
                                         if (e.kind != plat::Ev::native || e.msg != again) return plat::Answer::declined();
                                         look_();
                                         plat::post_native(w, again, 0, 0);
                                         return plat::Answer::done();
                                     });
        plat::set_native_delivery(win_, true);
        plat::post_native(win_, again, 0, 0);
    }
    ~EveryStep() { plat::destroy(win_); }
    EveryStep(const EveryStep&) = delete;
    EveryStep& operator=(const EveryStep&) = delete;

private:
    static constexpr std::uint32_t again = 0x8000 + 77;
    std::function<void()> look_;
    plat::Win win_ = plat::no_win;
};

TEST_F(Scheduled, ATaskAtTheCurrentMinuteRunsAnUpdateWithItsProgressShown) {
    ASSERT_TRUE(start_server("pyftpdlib"));
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) put(local(n), ftp_test::pattern(3000000));
    const plat::LocalTime now = plat::now_local();
    plat::set_clock([now] { return now; });
    char at[6];
    std::snprintf(at, sizeof at, "%02d:%02d", now.hour, now.minute);
    SiteOptions o;
    o.ints[core::key::task_key(1)] = 1;
    o.ints[core::key::task_key(1, core::key::task_action)] = 0;
    std::string chains = site(o);
    chains.insert(chains.find("chain \"S_tree\""), std::string("cfg(\"idc_advanced_scheduler1_time\",\"") + at + "\")\n");
    start_sites(chains, "S");

    // What the status line shows while the files move.
    std::vector<std::uint64_t> whole_done, file_done;
    std::string speed;
    EveryStep watch([&] {
        auto& g = core::global_facts();
        if (auto w = g.whole_progress.first(); w && (whole_done.empty() || whole_done.back() != w->done))
            whole_done.push_back(w->done);
        if (auto f = g.file_progress.first(); f && (file_done.empty() || file_done.back() != f->done))
            file_done.push_back(f->done);
        // The last speed shown while bytes moved.
        if (auto now = plat::text(plat::child_by_id(g.status_line, core::id_speed)); now != "0 b/s") speed = now;
    });
    // A scheduled task asks for no password: the user connected earlier.
    run(core::cmd_connect);
    DialogScript script;
    mark_ = log_box_lines().size();
    plat::send(main_, plat::Event::timer(core::global_facts().main_timer));
    ASSERT_TRUE(ftp_test::pump_until([&] { return logged_since_mark("08Updating finished"); }));
    plat::set_clock(nullptr);
    EXPECT_TRUE(logged_since_mark("08S: scheduler task activated"));
    EXPECT_EQ(sent(), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
    ASSERT_GE(whole_done.size(), 3u);
    EXPECT_TRUE(std::is_sorted(whole_done.begin(), whole_done.end()));
    EXPECT_GT(whole_done.back(), 6000000u) << "the run's bar follows every file";
    EXPECT_LE(whole_done.back(), 9000000u);
    EXPECT_TRUE(std::regex_match(speed, std::regex("[1-9][0-9]* b/s"))) << speed;
    EXPECT_EQ(plat::text(plat::child_by_id(core::global_facts().status_line, core::id_speed)), "0 b/s")
        << "cleared when the run ends";
    EXPECT_TRUE(core::global_facts().whole_progress.empty()) << "gone with the run";
}

}  // namespace
}  // namespace runs_test
