// Reading a site's files chain into its index makes the index and nothing
// per record: a path's key, its entry and its records' list, and no string
// for each text read or each record's fields. Every allocation is counted
// while the chain is read.
#include <gtest/gtest.h>

#include <string>

#include "core/datafile.h"
#include "tests/support/counted_new.h"
#include "tests/support/fixture.h"
#include "transfer/file_records.h"

namespace {

using transfer::FileRecord;
using transfer::FileTime;
using transfer::ServerCopy;

class FilesIndexMemory : public testing_support::AppTest {};

TEST_F(FilesIndexMemory, ReadingTheChainMakesNothingPerRecordBeyondThePathsOwnEntry) {
    constexpr int paths = 400;
    start();
    auto& d = core::data();
    // Paths too long to sit in a string itself, each with its fl and its fls,
    // one after the other as a run writes them.
    for (int i = 0; i < paths; ++i) {
        const std::string path = "folder-" + std::to_string(i % 20) + "/a-long-page-name-" + std::to_string(i) + ".htm";
        d.append("s_files", transfer::fl_term(FileRecord{'U', path, FileTime{10, 1, 2, 2026, 12, 1}, 4096u + i}));
        d.append("s_files", transfer::fls_term(ServerCopy{path, FileTime{10, 1, 3, 2026, 12, 1}, 4096u + i, {}}));
    }

    const std::size_t made = testing_support::allocations_in([] { transfer::FilesIndex index("s_files"); });
    transfer::FilesIndex index("s_files");
    ASSERT_EQ(index.find("folder-3/a-long-page-name-123.htm")->size, 4096u + 123);
    ASSERT_EQ(index.server_copy("folder-3/a-long-page-name-123.htm")->size, 4096u + 123);
    // Three a path (its key, its entry, its list of records) and the map's
    // buckets as it grows; a string made for each text read, or for each
    // record's path before the key is found, is four more a path.
    EXPECT_LT(made, std::size_t(paths) * 3 + 60) << "for " << paths << " paths, " << 2 * paths << " records";
}

}  // namespace
