// The flags: each name held with its values in the order added; the first
// one found is the first one added, whatever order the names are asked in.
#include <gtest/gtest.h>

#include "core/globals.h"

namespace {

using namespace core;

TEST(Flags, AreFoundTakenAndRemovedInTheOrderTheyWereAdded) {
    globals_reset();
    EXPECT_FALSE(flag_value(flag_key::start));
    EXPECT_FALSE(flag_first_of({flag_key::connect, flag_key::dialup}));
    flag_add(flag_key::start, "update");
    flag_add(flag_key::dialup, "");
    flag_add(flag_key::start, "synchronize");
    flag_add(flag_key::connect, "");
    flag_add(flag_key::start, "update");

    EXPECT_EQ(flag_value(flag_key::start), "update");
    EXPECT_EQ(flag_values(flag_key::start), (std::vector<std::string>{"update", "synchronize", "update"}));
    EXPECT_TRUE(has_flag(flag_key::start, "synchronize"));
    EXPECT_FALSE(has_flag(flag_key::start, "Update"));
    EXPECT_FALSE(has_flag("Start"));
    EXPECT_EQ(flag_first_of({flag_key::connect, flag_key::dialup})->name, "dialup");

    EXPECT_TRUE(flag_remove(flag_key::start, "update"));  // the first of the two
    EXPECT_EQ(flag_values(flag_key::start), (std::vector<std::string>{"synchronize", "update"}));
    EXPECT_FALSE(flag_remove(flag_key::start, "none"));
    EXPECT_EQ(flag_take(flag_key::start), "synchronize");
    EXPECT_EQ(flag_values(flag_key::start), std::vector<std::string>{"update"});
    EXPECT_FALSE(flag_take(flag_key::edit));

    flag_add(flag_key::start, "update");
    flag_add(flag_key::start, "synchronize");
    flags_remove(flag_key::start, "update");  // every match
    EXPECT_EQ(flag_values(flag_key::start), std::vector<std::string>{"synchronize"});
    flags_remove(flag_key::dialup);
    EXPECT_EQ(flag_first_of({flag_key::dialup, flag_key::connect})->name, "connect");
    flags_remove(flag_key::start);
    flags_remove(flag_key::connect);
    EXPECT_TRUE(global_facts().flag.empty());
    globals_reset();
}

}  // namespace
