// log_message: what reaches the log box and what reaches the log file.
#include "core/globals.h"
#include "core/ids.h"
#include "core/log.h"
#include "tests/support/fixture.h"

namespace {

using testing_support::AppTest;

// Sends messages through the logger and compares what arrives in the log box with what arrives in
// the log file. The program writes lines of its own while starting, so the fixture notes both
// lengths afterwards and the tests look only at what was added. The clock is fixed before the
// start, which makes the time stamps predictable.
class Log : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        plat::set_clock([] { return plat::LocalTime{2001, 2, 1, 9, 5, 3}; });
        start();
        ASSERT_TRUE(plat::alive(main_));
        base_lines_ = log_box_lines().size();
        base_text_ = log_text().size();
    }
    std::vector<std::string> new_lines() const {
        auto all = log_box_lines();
        // Everything past the count noted in SetUp; the list must not have become shorter since
        // then.
        return {all.begin() + static_cast<long>(base_lines_), all.end()};
    }
    std::string new_text() const { return log_text().substr(base_text_); }
    std::size_t base_lines_ = 0, base_text_ = 0;
};

TEST_F(Log, LevelsGoToTheBoxAndOnlyTheMessageToTheFile) {
    struct Case {
        const char* given;
        const char* box;   // nullptr: dropped
        const char* file;  // the file line after the time stamp
    };
    // The box keeps the first level as two digits, or 00 if there is none, and leaves further
    // levels in the text; the file loses them all. "`08`05two levels" is "08`05two levels" in the
    // box and "two levels" in the file. A backtick without two digits after it drops the message
    // from both.
    const Case cases[] = {
        {"`08Program started", "08Program started", "Program started"},
        {"plain text", "00plain text", "plain text"},
        {"`08`05two levels", "08`05two levels", "two levels"},
        {"line\nfeed", "00line\nfeed", "line\r\nfeed"},
        {"`", nullptr, nullptr},
        {"`5", nullptr, nullptr},
        {"`ab letters", nullptr, nullptr},
        {"", "00", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // Measured anew for each case, so a case is judged by its own line alone.
        std::size_t lines = log_box_lines().size(), text = log_text().size();
        core::log_message(c.given);
        auto box = log_box_lines();
        std::string file = log_text().substr(text);
        if (!c.box) {
            EXPECT_EQ(box.size(), lines);
            EXPECT_EQ(file, "");
            continue;
        }
        ASSERT_EQ(box.size(), lines + 1);
        EXPECT_EQ(box.back(), c.box);
        // The stamp puts the day before the month: 1 February comes out as 01.02.
        EXPECT_EQ(file, std::string("01.02.2001 09:05:03 ") + c.file + "\r\n");
    }
}

TEST_F(Log, TwoDigits) {
    EXPECT_EQ(core::two_digits(7), "07");
    EXPECT_EQ(core::two_digits(0), "00");
    EXPECT_EQ(core::two_digits(12), "12");
    // Two digits are a minimum, not a limit: longer numbers come through whole.
    EXPECT_EQ(core::two_digits(2001), "2001");
}

TEST_F(Log, LastLineIsSelected) {
    core::log_message("`08one");
    core::log_message("`08two");
    plat::Win list = plat::child_by_id(plat::child_by_id(main_, core::id_log_box), 1);
    EXPECT_EQ(plat::list_selected(list), plat::list_count(list) - 1);
}

TEST_F(Log, AFailingLogFileWarnsOnceAndTheCallerGoesOn) {
    auto& log = core::global_facts().log;
    log.close();
    // On Linux this device opens normally and then fails each write as if the disk were full, so
    // the failure comes while logging and not on opening.
    ASSERT_TRUE(log.open_append("/dev/full"));
    core::log_message("`08first");
    core::log_message("`08second");
    // The warning stands between the two messages: the first failure raises it, the second adds
    // none, and both messages still reach the box.
    EXPECT_EQ(new_lines(), (std::vector<std::string>{"08first", "05Error writing log file", "08second"}));
    EXPECT_TRUE(plat::alive(main_));
}

TEST_F(Log, OutputDeviceIsTheLogFile) {
    plat::output_write("ERROR: callHandler(x)\n");
    // Device output gets the file's line ending but no time stamp.
    EXPECT_EQ(new_text(), "ERROR: callHandler(x)\r\n");
}

}  // namespace
