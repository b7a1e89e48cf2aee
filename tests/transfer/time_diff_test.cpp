// The time difference: its arithmetic, the comparison of remote and local
// times, and settling it from the settings or by the probe.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/keys.h"
#include "core/temp_folder.h"
#include "platform/error.h"
#include "settings/site_fields.h"
#include "tests/support/fixture.h"
#include "transfer/decisions_internal.h"
#include "transfer/timediff_internal.h"

namespace site_id = settings::site_id;

namespace {

using transfer::FileTime;

// Takes year to minute in reading order, while FileTime starts with hour, minute and second, so
// the helper reorders them. Building a FileTime by hand in the order of these arguments would put
// the year in the hour.
FileTime at(int y, int mo, int d, int h, int mi, int s = 0) { return FileTime{h, mi, s, y, mo, d}; }

TEST(TimeDiffArithmetic, WrapKeepsTheDifferenceWithinHalfADay) {
    // Both inputs are minutes since midnight, and want is l minus r brought into half a day. 10
    // minus 1430 is -1420, and adding 1440 gives 20. At exactly half a day the sign turns: 720
    // minus 0 gives -720, and 0 minus 720 gives 720.
    struct Case {
        int l, r, want;
    } cases[] = {{14 * 60 + 5, 13 * 60 + 5, 60}, {10, 23 * 60 + 50, 20}, {23 * 60 + 50, 10, -20},
                 {12 * 60, 0, -720},            {0, 12 * 60, 720},      {300, 300, 0}};
    for (const auto& c : cases) EXPECT_EQ(transfer::time_diff_wrap(c.l, c.r), c.want) << c.l << " " << c.r;
}

TEST(TimeDiffArithmetic, ShiftCarriesIntoDaysMonthsAndYears) {
    // The minutes are added to the remote time, so a negative count goes back. From 00:20 on 1
    // March, -90 minutes lands at 22:50 the day before, which is 29 February in 2000 but 28
    // February in 2001.
    struct Case {
        const char* what;
        FileTime remote;
        int minutes;
        FileTime want;
    } cases[] = {
        {"into the new year", at(2000, 12, 31, 23, 30), 60, at(2001, 1, 1, 0, 30)},
        {"back into a leap day", at(2000, 3, 1, 0, 20), -90, at(2000, 2, 29, 22, 50)},
        {"back into February", at(2001, 3, 1, 0, 20), -90, at(2001, 2, 28, 22, 50)},
        {"a leap day stays", at(2004, 2, 29, 12, 0), 0, at(2004, 2, 29, 12, 0)},
        {"over the end of February", at(2001, 2, 28, 23, 45), 30, at(2001, 3, 1, 0, 15)},
        {"over the end of April", at(2001, 4, 30, 23, 0), 720, at(2001, 5, 1, 11, 0)},
        {"seconds stay", at(2001, 1, 1, 0, 0, 42), -1, at(2000, 12, 31, 23, 59, 42)},
        {"half a day back", at(2001, 1, 1, 6, 0), -720, at(2000, 12, 31, 18, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(transfer::remote_time_shift(c.remote, c.minutes), c.want) << c.what;
}

TEST(TimeDiffArithmetic, NewerIsStrictlyLaterFieldByField) {
    EXPECT_FALSE(transfer::time_later(at(2020, 5, 5, 10, 0, 0), at(2020, 5, 5, 10, 0, 30)));
    // The larger minute decides although its second is the smaller one; a later field counts only
    // when the ones before it are equal.
    EXPECT_TRUE(transfer::time_later(at(2020, 5, 5, 10, 1, 0), at(2020, 5, 5, 10, 0, 59)));
    EXPECT_TRUE(transfer::time_later(at(2021, 1, 1, 0, 0), at(2020, 12, 31, 23, 59)));
    // Equal times are not later, so a file with the same time on both sides does not count as
    // newer.
    EXPECT_FALSE(transfer::time_later(at(2020, 5, 5, 10, 0), at(2020, 5, 5, 10, 0)));
}

class TimeDiff : public testing_support::AppTest {
protected:
    // The entries must be in s_config before config.take reads them. A test that replaces an entry
    // afterwards calls take again to see it.
    void SetUp() override {
        AppTest::SetUp();
        start();
        core::temp_folder_create();
        auto& d = core::data();
        d.append("s_config", core::cfg(core::key::ftp_remotedir, "/www"));
        d.append("s_config", core::cfgi(core::key::advanced_ftp_everytime, site_id::tdiff_auto));
        d.append("s_config", core::cfg(core::key::advanced_ftp_tdiff, "0"));
        d.append("s_config", core::cfgi(core::key::advanced_ftp_switch, 1));
        config.take("s");
        session.upload = [this](const std::string& local, const std::string& remote) {
            uploads.push_back(remote);
            EXPECT_EQ(testing_support::read_file(local), "td");
            auto info = plat::file_info(local);
            EXPECT_TRUE(info);
            // The server's clock is behind ours by server_behind minutes.
            FileTime t{info->mtime.hour, info->mtime.minute, 0, info->mtime.year, info->mtime.month, info->mtime.day};
            // The listed time comes from the probe file's own time with the seconds dropped. With
            // server_behind at 60, a file written at 12:00 is listed at 11:00, and the measured
            // difference is +60.
            listed = transfer::remote_time_shift(t, -server_behind);
            return upload_ok;
        };
        // The probe has to be looked up in the folder given by ftp_remotedir, under the bare name
        // without a path.
        session.listed_time = [this](const std::string& dir, const std::string& name) -> std::optional<FileTime> {
            EXPECT_EQ(dir, "/www");
            EXPECT_EQ(name, "_tdiff_");
            return listed;
        };
        session.remove = [this](const std::string& remote) { removed.push_back(remote); };
    }
    std::optional<std::string> stored(const std::string& key) { return core::cfg_get("s_config", key); }

    transfer::RunConfig config;
    transfer::ProbeSession session;
    // Empty until an upload has run, since only the upload lambda fills it.
    std::optional<FileTime> listed;
    bool upload_ok = true;
    // Has the sign of the measured difference: positive when the server's clock is behind, so that
    // adding it to a remote time gives the local one.
    int server_behind = 60;
    std::vector<std::string> uploads, removed;
};

TEST_F(TimeDiff, AProbeMeasuresLogsAndStoresTheDifference) {
    // The setting is tdiff_auto and a session is given, so this goes through the whole probe:
    // upload, listing, removal, then log and settings.
    transfer::time_diff_detect(1, config, "s", &session);
    EXPECT_EQ(uploads, (std::vector<std::string>{"/www/_tdiff_"}));
    EXPECT_EQ(removed, (std::vector<std::string>{"/www/_tdiff_"}));
    EXPECT_EQ(transfer::time_diff_get("s"), 60);
    EXPECT_FALSE(transfer::time_diff_get("other"));  // per site
    EXPECT_NE(log_text().find("Time difference: 60 min"), std::string::npos) << log_text();
    EXPECT_EQ(stored(core::key::advanced_ftp_tdiff), "60");
    // Storing the value also turns the setting from tdiff_auto to tdiff_field, which is what
    // spares the next run the probe.
    EXPECT_EQ(core::cfgi_get("s_config", core::key::advanced_ftp_everytime), site_id::tdiff_field);
    EXPECT_FALSE(std::filesystem::exists(core::temp_folder() + "/_tdiff_"));

    // The next run takes the stored value without a probe.
    transfer::RunConfig next;
    next.take("s");
    // Clears the 60 kept from the first detection, so that the value found below can only come
    // from the stored field.
    transfer::time_diff_set("s", 0);
    transfer::time_diff_detect(1, next, "s", &session);
    EXPECT_EQ(uploads.size(), 1u);
    EXPECT_EQ(transfer::time_diff_get("s"), 60);
    // And a listed time is corrected by it.
    EXPECT_EQ(transfer::remote_time_correct("s", at(2020, 1, 1, 23, 30)), at(2020, 1, 2, 0, 30));
    // The remote 9:30 becomes 10:30 with the 60 minutes added: later than 10:29, but not later
    // than 10:30.
    EXPECT_TRUE(transfer::remote_is_newer("s", at(2020, 1, 1, 9, 30), at(2020, 1, 1, 10, 29)));
    EXPECT_FALSE(transfer::remote_is_newer("s", at(2020, 1, 1, 9, 30), at(2020, 1, 1, 10, 30)));
    // No difference is known for this site, so the answer is false although the remote time is ten
    // years ahead.
    EXPECT_FALSE(transfer::remote_is_newer("other", at(2030, 1, 1, 0, 0), at(2020, 1, 1, 0, 0)));
}

// Zones more than half a day off the server's: the listed date counts too.
TEST_F(TimeDiff, TheProbeMeasuresZonesBeyondHalfADayByTheListedDate) {
    for (int behind : {780, 840, -660, -720, 0}) {
        // The loop does not take config again, so it still says tdiff_auto and each round probes
        // afresh. By time of day alone 780 would wrap to -660; the listed date keeps it at 780.
        SCOPED_TRACE(behind);
        server_behind = behind;
        transfer::time_diff_detect(1, config, "s", &session);
        EXPECT_EQ(transfer::time_diff_get("s"), behind);
        EXPECT_EQ(stored(core::key::advanced_ftp_tdiff), std::to_string(behind));
    }
    // A listed date of no use (a year off): the time of day alone, wrapped.
    server_behind = 365 * 1440 + 780;
    // With the date set aside, 780 minutes remain, and 780 minus 1440 is -660.
    transfer::time_diff_detect(1, config, "s", &session);
    EXPECT_EQ(transfer::time_diff_get("s"), -660);
}

// A listed hour past the clock once measured -3660 min and stored it for
// every later run; no two zones differ by more than 26 hours.
TEST_F(TimeDiff, ADifferenceNoTwoZonesCanHaveIsNeitherTakenNorStored) {
    // A value other than 0 and 60 shows that the result below is the fallback to the stored field.
    core::cfg_replace("s_config", core::key::advanced_ftp_tdiff, "15");
    config.take("s");
    session.listed_time = [this](const std::string&, const std::string&) -> std::optional<FileTime> {
        FileTime t = *listed;
        // An hour of 99 puts the listed time at least three days ahead of the local one, whatever
        // the time of day, and so far past the limit of 26 hours.
        t.hour = 99;
        return t;
    };
    transfer::time_diff_detect(1, config, "s", &session);
    EXPECT_EQ(transfer::time_diff_get("s"), 15);
    EXPECT_EQ(stored(core::key::advanced_ftp_tdiff), "15");
    // The setting stays on tdiff_auto after a refusal, so a later run probes again. The uploaded
    // file is removed all the same.
    EXPECT_EQ(core::cfgi_get("s_config", core::key::advanced_ftp_everytime), site_id::tdiff_auto);
    EXPECT_NE(log_text().find("min refused: more than any two time zones differ"), std::string::npos) << log_text();
    EXPECT_EQ(removed, (std::vector<std::string>{"/www/_tdiff_"}));

    // Such a value stored earlier is not taken from the field: the site measures again.
    transfer::RunConfig poisoned;
    poisoned.add_text(core::key::ftp_remotedir, "/www");
    // This setting normally means no probe. The refused -3660 leads to one anyway, which is why
    // the remote folder is set here and the usual listing is put back before the call.
    poisoned.add_int(core::key::advanced_ftp_everytime, site_id::tdiff_field);
    poisoned.add_text(core::key::advanced_ftp_tdiff, "-3660");
    session.listed_time = [this](const std::string&, const std::string&) { return listed; };
    transfer::time_diff_detect(1, poisoned, "s", &session);
    EXPECT_EQ(transfer::time_diff_get("s"), 60);
    EXPECT_NE(log_text().find("Stored time difference of -3660 min refused"), std::string::npos) << log_text();
    // The edges two zones can have still count.
    for (const char* edge : {"1560", "-1560"}) {
        // 26 hours are 1560 minutes, and the limit itself is accepted in both directions. No
        // remote folder is needed, since the field is taken without a probe.
        transfer::RunConfig c;
        c.add_int(core::key::advanced_ftp_everytime, site_id::tdiff_field);
        c.add_text(core::key::advanced_ftp_tdiff, edge);
        transfer::time_diff_detect(1, c, "s", &session);
        EXPECT_EQ(transfer::time_diff_get("s"), std::stoi(edge));
    }
}

TEST_F(TimeDiff, TheFieldIsTakenWhenTheSiteSaysSo) {
    transfer::RunConfig c;
    c.add_int(core::key::advanced_ftp_everytime, site_id::tdiff_field);
    // Blanks around the number do not keep it from being read.
    c.add_text(core::key::advanced_ftp_tdiff, " -30 ");
    transfer::time_diff_detect(1, c, "s", &session);
    EXPECT_EQ(transfer::time_diff_get("s"), -30);
    EXPECT_TRUE(uploads.empty());
    EXPECT_EQ(log_text().find("Time difference"), std::string::npos);
    // Not needed: nothing changes.
    transfer::time_diff_detect(0, config, "s", &session);
    // The first argument of 0 stops the detection before anything else: config says tdiff_auto, so
    // a 1 would have probed and set 60.
    EXPECT_EQ(transfer::time_diff_get("s"), -30);
    EXPECT_TRUE(uploads.empty());
}

TEST_F(TimeDiff, AFailedProbeFallsBackToTheStoredValue) {
    core::cfg_replace("s_config", core::key::advanced_ftp_tdiff, "15");
    config.take("s");
    upload_ok = false;
    transfer::time_diff_detect(1, config, "s", &session);
    EXPECT_EQ(transfer::time_diff_get("s"), 15);
    // Nothing reached the server, so no removal is sent there.
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(log_text().find("Time difference"), std::string::npos);

    // Without a session, and without a readable stored value, the site keeps what it had.
    core::cfg_replace("s_config", core::key::advanced_ftp_tdiff, "x");
    config.take("s");
    // Gives the site a value of its own, to tell keeping it apart from reading the field or
    // setting 0.
    transfer::time_diff_set("s", 5);
    transfer::time_diff_detect(1, config, "s", nullptr);
    EXPECT_EQ(transfer::time_diff_get("s"), 5);
    // An upload that the server never lists measures nothing either.
    upload_ok = true;
    // The upload now succeeds but the listing has no time for the file, so the probe has to be
    // removed although it measured nothing.
    session.listed_time = [](const std::string&, const std::string&) { return std::optional<FileTime>(); };
    transfer::time_diff_detect(1, config, "s", &session);
    EXPECT_EQ(transfer::time_diff_get("s"), 5);
    // What was stored goes again, here and there.
    EXPECT_EQ(removed, (std::vector<std::string>{"/www/_tdiff_"}));
    EXPECT_FALSE(std::filesystem::exists(core::temp_folder() + "/_tdiff_"));
}

TEST_F(TimeDiff, AProbeThatCannotBeWrittenEndsTheRun) {
    // The probe file is written to the temporary folder first. Without that folder the write
    // fails, and the error leaves the function before any upload.
    std::filesystem::remove_all(core::temp_folder());
    EXPECT_THROW(transfer::time_diff_detect(1, config, "s", &session), plat::RunError);
    EXPECT_TRUE(uploads.empty());
}

TEST_F(TimeDiff, OnlyTheTopFoldersProbeIsTheRunsOwn) {
    // Both the folder and the whole name must match: a file of the same name in a subfolder, or
    // one with an ending added, is an ordinary file.
    EXPECT_TRUE(transfer::is_time_probe(config, "/www", "_tdiff_"));
    EXPECT_FALSE(transfer::is_time_probe(config, "/www/sub", "_tdiff_"));
    EXPECT_FALSE(transfer::is_time_probe(config, "/www", "_tdiff_.htm"));
}

}  // namespace
