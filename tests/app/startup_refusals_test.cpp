// Data files the program must refuse at start: each gives "Error accessing
// data file!", ends the program, and leaves the file byte-for-byte as it was.
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app.h"
#include "core/globals.h"
#include "platform/files.h"
#include "platform/store.h"
#include "platform/testing.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AppTest;
using testing_support::new_program_folder;
using testing_support::read_file;
using testing_support::shipped_source;

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Replaces every `from` in the file by `to` (of the same length), so the
// SQLite file stays sound while its contents go wrong.
void patch_file(const std::string& path, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = read_file(path);
    std::size_t n = 0;
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()), ++n)
        bytes.replace(at, from.size(), to);
    ASSERT_GT(n, 0u) << from;
    write_file(path, bytes);
}

// Runs the start-up in the folder; true when it said "Error accessing data
// file!" once and the main window is gone, with no log file and no "_temp".
bool refused_at_start(const std::string& folder, std::string& why) {
    int boxes = 0;
    std::string text;
    plat::set_message_box_hook([&](const plat::MessageBoxInfo& m) {
        ++boxes;
        text = m.text;
        return plat::ans_ok;
    });
    plat::set_dialog_hook([](plat::Win) {});
    core::globals_reset();
    plat::set_program_folder(folder);
    plat::Win w = app::main_window_create();
    plat::process_pending();
    bool alive = plat::alive(w);
    if (alive) plat::request_close(w);
    plat::process_pending();
    plat::set_message_box_hook(nullptr);
    plat::set_dialog_hook(nullptr);
    core::globals_reset();
    why = "boxes " + std::to_string(boxes) + " '" + text + "'" + (alive ? ", started" : "");
    if (fs::exists(folder + "/brisklane.log")) why += ", log file made";
    if (fs::exists(folder + "/_temp")) why += ", _temp made";
    return boxes == 1 && text == "Error accessing data file!" && !alive && !fs::exists(folder + "/brisklane.log") &&
           !fs::exists(folder + "/_temp");
}

// First in this program, before the window layer has started: the child
// that drops its privileges starts it afresh.
TEST(StartupRefusalChild, ReadOnlyFolder) {
    std::string folder = new_program_folder(shipped_source());
    std::string data = folder + "/brisklane.dat";
    ASSERT_EQ(::chmod(data.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::string before = read_file(data);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A user the folder's mode binds: root may write anyway.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
        if (::geteuid() == 0) ::_exit(77);
        std::string why;
        ::_exit(refused_at_start(folder, why) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(folder.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "read-only folder not tested: cannot drop to an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a data file in a read-only folder was accepted";
    EXPECT_EQ(read_file(data), before);
    EXPECT_FALSE(fs::exists(data + "-journal"));
}

class StartupRefusal : public ::testing::Test {
protected:
    void SetUp() override { plat::app_init(); }
};

TEST_F(StartupRefusal, EachBadDataFileIsRefusedAndKeptAsItWas) {
    struct Case {
        const char* what;
        std::function<void(const std::string& data)> spoil;
    };
    std::unique_ptr<plat::Store> first;  // the copy of the program already running
    const Case cases[] = {
        {"a read-only file", [](const std::string& d) { ASSERT_EQ(::chmod(d.c_str(), 0444), 0); }},
        {"a second instance", [&](const std::string& d) { first = plat::Store::open(d); }},
        {"a record that does not parse", [](const std::string& d) { patch_file(d, "cfgi(\"hborder\"", "cfgi)\"hborder\""); }},
        // One the window does not read while it is made: only the check of every record meets it.
        {"a tip that does not parse", [](const std::string& d) { patch_file(d, "not sent again.\"", "not sent again.)"); }},
        {"the marker without the tables", [](const std::string& d) { patch_file(d, "records", "recordz"); }},
    };
    for (const auto& c : cases) {
        std::string folder = new_program_folder(shipped_source());
        std::string data = folder + "/brisklane.dat";
        c.spoil(data);
        std::string before = read_file(data);
        std::string why;
        EXPECT_TRUE(refused_at_start(folder, why)) << c.what << ": " << why;
        EXPECT_EQ(read_file(data), before) << c.what << ": the data file was changed";
        EXPECT_FALSE(fs::exists(data + "-journal")) << c.what;
        first.reset();
    }
}

TEST_F(StartupRefusal, TheFirstInstanceKeepsWorkingAndTheFileOpensOnceItHasClosed) {
    std::string folder = new_program_folder(shipped_source());
    std::string data = folder + "/brisklane.dat";
    auto first = plat::Store::open(data);
    EXPECT_THROW(plat::Store::open(data), plat::RunError);
    first->append("_other_", plat::Term::Text("kept"));
    first->close();
    auto again = plat::Store::open(data);
    EXPECT_EQ(again->walk("_other_").back().term, plat::Term::Text("kept"));
}

}  // namespace
