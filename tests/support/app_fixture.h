// Starting the real main window headless in a temporary program folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "core/base64.h"
#include "core/checkbox.h"
#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/log.h"
#include "core/members.h"
#include "core/pictures.h"
#include "core/statusline.h"
#include "core/temp_folder.h"
#include "platform/gui.h"

namespace testing_support {

std::string read_file(const std::string& path);
std::string shipped_source();  // resources/brisklane_dat.txt

// A fresh program folder; with a data file built from `source` unless
// `with_data` is false.
std::string new_program_folder(const std::string& source, bool with_data = true);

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
