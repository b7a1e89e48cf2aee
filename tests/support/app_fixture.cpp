/*
 * Runs the real main window for a test, in a temporary program folder of its own. SetUp resets the
 * shared state and installs hooks that answer message boxes and dialogs; start then sets the
 * folder and creates the window, and TearDown closes it and removes the hooks. What the boxes
 * showed gathers in boxes_, while the log readers work from folder_ and main_, so they need start
 * first.
 */
#include "tests/support/fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/app.h"
#include "core/globals.h"
#include "core/ids.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/testing.h"

namespace testing_support {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing log looks like an empty one.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string shipped_source() { return read_file(std::string(BL_SOURCE_DIR) + "/resources/brisklane_dat.txt"); }

std::string new_program_folder(const std::string& source, bool with_data) {
    if (with_data) return make_program_folder(source.empty() ? shipped_source() : source);
    // A folder without a data file: made like the others, then emptied.
    std::string dir = make_program_folder();
    fs::remove(fs::path(dir) / "brisklane.dat");
    return dir;
}

void AppTest::SetUp() {
    plat::app_init();
    // The process id keeps test programs running side by side out of each other's stored secrets.
    plat::set_secret_service_name("Brisklane-test-" + std::to_string(::getpid()));
    core::globals_reset();
    // box_answer_ is read at each box, so a test can change the answer between two boxes. The hook
    // holds this, so it must not outlive the fixture.
    plat::set_message_box_hook([this](const plat::MessageBoxInfo& m) {
        boxes_.push_back(m);
        return box_answer_;
    });
    // A dialog no test asked for, such as the tip of the day that the
    // start-up tick opens, closes at once instead of waiting for a user.
    plat::set_dialog_hook([](plat::Win) {});
}

// The window closes while the hooks are still in, so a box or dialog raised by closing is answered
// too.
void AppTest::TearDown() {
    if (plat::alive(main_)) close();
    plat::process_pending();
    plat::set_message_box_hook(nullptr);
    plat::set_dialog_hook(nullptr);
    plat::set_clock(nullptr);
    core::globals_reset();
}

plat::Win AppTest::start(const std::string& folder) {
    folder_ = folder.empty() ? new_program_folder(shipped_source()) : folder;
    plat::set_program_folder(folder_);
    main_ = app::main_window_create();
    plat::process_pending();
    return main_;
}

void AppTest::close() {
    plat::request_close(main_);
    plat::process_pending();
}

std::string AppTest::log_text() const { return read_file(folder_ + "/brisklane.log"); }

std::vector<std::string> AppTest::log_box_lines() const {
    std::vector<std::string> out;
    plat::Win list = plat::child_by_id(plat::child_by_id(main_, core::id_log_box), 1);
    for (int i = 0, n = plat::list_count(list); i < n; ++i) out.push_back(plat::list_item(list, i));
    return out;
}

}  // namespace testing_support
