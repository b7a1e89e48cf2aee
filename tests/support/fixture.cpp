/*
 * Makes the temporary program folders that tests run in, each with a data file built from source
 * text. The first call also clears out folders left by earlier runs; later calls just add another
 * numbered folder. Each folder is noted in a static list whose destructor deletes it at normal
 * exit, so a killed run leaves its folders for a later sweep.
 */
#include "tests/support/fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tools/datafile.h"

namespace fs = std::filesystem;

namespace {

fs::path base_folder() { return fs::temp_directory_path() / "brisklane-tests"; }

// Removes this run's folders at exit.
struct Made {
    std::vector<fs::path> folders;
    ~Made() {
        // The error code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ignored;
        for (const auto& f : folders) fs::remove_all(f, ignored);
    }
};

void remove_stale(const fs::path& base) {
    // Old enough that no test of a parallel run can still be using it.
    auto limit = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::error_code ec;
    // A parallel run may be removing entries too, so errors end the loop or are ignored rather
    // than thrown.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->last_write_time(ignored) < limit) fs::remove_all(it->path(), ignored);
    }
}

std::string run_tag() {
    std::random_device rd;
    std::ostringstream tag;
    tag << std::hex << rd() << rd();
    return tag.str();
}

// An empty file throws as well, since inserting no characters sets the stream's fail bit.
std::string shipped_source() {
    std::ifstream in(std::string(BL_SOURCE_DIR) + "/resources/brisklane_dat.txt", std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) throw std::runtime_error("cannot read the shipped data-file source");
    return text.str();
}

}  // namespace

std::string make_program_folder(const std::string& source_text) {
    static Made made;
    static const std::string tag = run_tag();
    static int count = 0;
    const fs::path base = base_folder();
    if (count == 0) {
        fs::create_directories(base);
        remove_stale(base);
    }
    // The random tag separates runs and the count separates folders within one: the first ends in
    // -1, the next in -2.
    fs::path folder = base / (tag + "-" + std::to_string(++count));
    fs::remove_all(folder);
    fs::create_directory(folder);
    // Noted before the build, so the folder is removed at exit even when the build fails and
    // throws.
    made.folders.push_back(folder);
    std::string error;
    const std::string text = source_text.empty() ? shipped_source() : source_text;
    if (!build_data_file(text, (folder / "brisklane.dat").string(), error))
        throw std::runtime_error("cannot build the test data file: " + error);
    return folder.string();
}
