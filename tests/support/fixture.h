// Test fixtures shared by the test programs: temporary program folders with
// a data file, and the real main window started headless in one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "platform/gui.h"

// A fresh temporary program folder holding "brisklane.dat", built by the same
// builder as the shipped data file: from source_text, or from the shipped
// source when source_text is empty. Folders of this run go at exit; folders
// left by earlier runs are removed once they are an hour old. Throws
// std::runtime_error when the data file cannot be built.
std::string make_program_folder(const std::string& source_text = "");

namespace testing_support {

std::string read_file(const std::string& path);
std::string shipped_source();  // resources/brisklane_dat.txt

// A fresh program folder; with a data file built from `source` unless
// `with_data` is false.
std::string new_program_folder(const std::string& source, bool with_data = true);

// A line of the log box: the level's two digits, then the text; without a
// text, the start of every line at that level.
inline std::string log_line(core::LogLevel level, const std::string& text = "") {
    return core::log_level_code(level) + text;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the main window in `folder` (made from the shipped source when empty).
    plat::Win start(const std::string& folder = "");
    // Closes it as the close box would and runs what is pending.
    void close();
    std::string log_text() const;
    std::vector<std::string> log_box_lines() const;

    std::string folder_;
    plat::Win main_ = plat::no_win;
    std::vector<plat::MessageBoxInfo> boxes_;
    int box_answer_ = plat::ans_ok;
};

}  // namespace testing_support
