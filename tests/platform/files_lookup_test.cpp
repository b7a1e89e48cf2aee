// Looking one name up in a folder, copying over a target, and files that
// must be new.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "platform/files_lookup.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

class FilesLookup : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_support::new_program_folder("", false);
        put("Index.HTM", "a");
        put("a?b", "q");
        fs::create_directory(dir_ + "/Sub");
        fs::create_directory_symlink("/tmp", dir_ + "/out");
        fs::create_symlink(dir_ + "/Index.HTM", dir_ + "/link.htm");
    }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string dir_;
};

TEST_F(FilesLookup, NamesAreLiteralAndCaseOnlyWhereAsked) {
    using plat::LookupKind;
    using plat::NameLookup;
    struct Case {
        const char* name;
        LookupKind kind;
        bool ignore_case;
        NameLookup::Result want;
        const char* found;
    } cases[] = {
        {"Index.HTM", LookupKind::file, false, NameLookup::found, "Index.HTM"},
        {"index.htm", LookupKind::file, false, NameLookup::missing, ""},
        {"index.htm", LookupKind::file, true, NameLookup::found, "Index.HTM"},
        {"a?b", LookupKind::file, false, NameLookup::found, "a?b"},
        {"axb", LookupKind::file, false, NameLookup::missing, ""},  // no wildcards
        {"*", LookupKind::file, true, NameLookup::missing, ""},
        {"Sub", LookupKind::file, false, NameLookup::missing, ""},
        {"sub", LookupKind::folder, true, NameLookup::found, "Sub"},
        {"out", LookupKind::folder, false, NameLookup::missing, ""},  // a link is no folder of ours
        {"link.htm", LookupKind::file, false, NameLookup::found, "link.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = plat::find_name(dir_, c.name, c.kind, c.ignore_case);
        EXPECT_EQ(r.result, c.want);
        if (c.want == NameLookup::found) {
            EXPECT_EQ(r.info.name, c.found);
        }
    }
    EXPECT_EQ(plat::find_name(dir_ + "/none", "a", LookupKind::file, false).result, NameLookup::failed);
}

TEST_F(FilesLookup, ACopyReplacesItsTargetAndNeverWritesThroughALink) {
    put("new.htm", "fresh");
    put("victim", "keep");
    fs::create_symlink(dir_ + "/victim", dir_ + "/new.bak");
    plat::copy_file_over(dir_ + "/new.htm", dir_ + "/new.bak");
    EXPECT_FALSE(fs::is_symlink(dir_ + "/new.bak"));
    EXPECT_EQ(testing_support::read_file(dir_ + "/new.bak"), "fresh");
    EXPECT_EQ(testing_support::read_file(dir_ + "/victim"), "keep");
    put("new.htm", "again");
    plat::copy_file_over(dir_ + "/new.htm", dir_ + "/new.bak");
    EXPECT_EQ(testing_support::read_file(dir_ + "/new.bak"), "again");

    // A missing source throws and leaves no stray copy behind.
    auto before = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    EXPECT_THROW(plat::copy_file_over(dir_ + "/none", dir_ + "/none.bak"), plat::RunError);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), before);
}

TEST_F(FilesLookup, ANewFileIsNeverOneThatIsThere) {
    plat::write_new_file(dir_ + "/probe", "td");
    EXPECT_EQ(testing_support::read_file(dir_ + "/probe"), "td");
    EXPECT_EQ(fs::status(dir_ + "/probe").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THROW(plat::write_new_file(dir_ + "/probe", "x"), plat::RunError);
    fs::create_symlink(dir_ + "/elsewhere", dir_ + "/planted");
    EXPECT_THROW(plat::write_new_file(dir_ + "/planted", "x"), plat::RunError);
    EXPECT_FALSE(fs::exists(dir_ + "/elsewhere"));
}

TEST_F(FilesLookup, APrivateFolderIsTheOwnersAlone) {
    const auto owner_only = fs::perms::owner_all;
    EXPECT_TRUE(plat::make_private_dir(dir_ + "/_temp"));
    EXPECT_EQ(fs::status(dir_ + "/_temp").permissions() & fs::perms::all, owner_only);
    fs::permissions(dir_ + "/_temp", fs::perms::all);
    EXPECT_TRUE(plat::make_private_dir(dir_ + "/_temp"));  // kept, and closed again
    EXPECT_EQ(fs::status(dir_ + "/_temp").permissions() & fs::perms::all, owner_only);
    EXPECT_FALSE(plat::make_private_dir(dir_ + "/out"));        // a link to a folder
    EXPECT_FALSE(plat::make_private_dir(dir_ + "/Index.HTM"));  // a file
    EXPECT_FALSE(plat::make_private_dir(dir_ + "/none/_temp"));
}

}  // namespace
