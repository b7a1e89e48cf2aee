#include "platform/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "platform/testing.h"
#include "tests/support/fixture.h"

using plat::RunError;
using plat::Store;
using plat::Term;

namespace fs = std::filesystem;

namespace {

Term cfgi(const std::string& key, std::int64_t v) { return Term::Comp("cfgi", {Term::Text(key), Term::Int(v)}); }
Term text(const std::string& s) { return Term::Text(s); }

std::vector<Term> terms(const std::vector<Store::Record>& records) {
    std::vector<Term> out;
    for (const auto& r : records) out.push_back(r.term);
    return out;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int error_code_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunError& e) {
        return e.code;
    }
    return 0;
}

// Each test gets a folder of its own; `path` is a store there that does not exist yet.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = make_program_folder("# no chains\n");
        path = folder + "/test.dat";
    }
    std::unique_ptr<Store> fresh() { return Store::create(path); }
    std::unique_ptr<Store> reopen() { return Store::open(path); }

    std::string folder, path;
};

TEST_F(StoreTest, ChainsComeBackInCreationOrder) {
    auto s = fresh();
    s->append("b_config", cfgi("k", 1));
    s->append("_options_", cfgi("k", 2));
    s->append("a_config", cfgi("k", 3));
    s->append("b_config", cfgi("k", 4));  // more records move nothing
    s->prepend("_options_", cfgi("k", 5));
    const std::vector<std::string> order = {"b_config", "_options_", "a_config"};
    EXPECT_EQ(s->chain_names(), order);
    s->close();

    s = reopen();
    EXPECT_EQ(s->chain_names(), order);
    // A deleted and re-created chain goes to the end.
    EXPECT_TRUE(s->delete_chain("b_config"));
    s->append("b_config", cfgi("k", 6));
    EXPECT_EQ(s->chain_names(), (std::vector<std::string>{"_options_", "a_config", "b_config"}));
    EXPECT_EQ(terms(s->walk("b_config")), std::vector<Term>{cfgi("k", 6)});
}

TEST_F(StoreTest, ItsCallsTakeNoLock) {
    auto s = fresh();
    s->append("a_config", cfgi("k", 1));
    s->close();
    s = reopen();
    EXPECT_EQ(terms(s->walk("a_config")), std::vector<Term>{cfgi("k", 1)});
    EXPECT_FALSE(s->calls_locked());
}

TEST_F(StoreTest, OpensOnlyAnExistingStore) {
    EXPECT_EQ(error_code_of([&] { Store::open(path); }), plat::err_store_open);
    EXPECT_FALSE(fs::exists(path)) << "open must never create the file";
    EXPECT_EQ(error_code_of([&] { Store::open(folder); }), plat::err_store_open);  // a folder

    struct Case {
        const char* what;
        std::string bytes;
    };
    // A store whose marker says it is something else: still a sound SQLite file.
    std::string foreign;
    {
        const std::string other = folder + "/other.dat";
        Store::create(other)->close();
        foreign = read_all(other);
        auto at = foreign.find("brisklane-chains");
        ASSERT_NE(at, std::string::npos);
        foreign.replace(at, 16, "somebody-elses-0");
    }
    const Case cases[] = {
        {"a plain text file", "chain \"_options_\"\ncfgi(\"idc_behavior_select\",1)\n"},
        {"an empty file (an SQLite file without tables)", ""},
        {"an SQLite file without our marker", foreign},
    };
    for (const auto& c : cases) {
        write_all(path, c.bytes);
        EXPECT_EQ(error_code_of([&] { Store::open(path); }), plat::err_store_format) << c.what;
        EXPECT_EQ(read_all(path), c.bytes) << c.what << " was changed";
    }
}

TEST_F(StoreTest, ARecordNestedTooDeepIsTheFilesOpenError) {
    auto s = fresh();
    s->append("_options_", cfgi("k", 1));
    Store::Ref spoiled = s->append("_options_", cfgi("k", 2));
    s->close();
    // What a corrupted file held: one record 20,000 brackets deep.
    ASSERT_TRUE(plat::store_record_text_set(path, spoiled, "cfg(\"x\"," + std::string(20000, '[') +
                                                               std::string(20000, ']') + ")"));
    const std::string before = read_all(path);
    try {
        Store::open(path);
        ADD_FAILURE() << "opened";
    } catch (const RunError& e) {
        EXPECT_EQ(e.code, plat::err_store_format);
        EXPECT_NE(std::string(e.what()).find(": record is not a term: cfg(\"x\",[[["), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_all(path), before);
}

TEST_F(StoreTest, TheOpenChecksRecordsInTheWrittenFormInOneLoop) {
    auto s = fresh();
    // A site's file records, as a run writes them, a tree, and a text that
    // is written with escapes.
    for (int i = 0; i < 300; ++i)
        s->append("s_files", Term::Comp("fl", {text("U"), text("folder/page" + std::to_string(i) + ".htm"), Term::Int(10),
                                               Term::Int(-1), Term::Int(0), Term::Int(2026), Term::Int(12),
                                               Term::Int(1), Term::Int(4096 + i)}));
    s->append("s_tree", Term::Comp("node", {text("x"), text("s"), Term::Atom("open"),
                                            Term::List({Term::Comp("leaf", {text("N"), text("a.htm")})})}));
    s->append("s_config", Term::Comp("cfg", {text("say \"hi\"")}));
    s->close();
    const std::uint64_t before = Term::checked_in_full();
    s = reopen();
    EXPECT_EQ(Term::checked_in_full(), before + 1) << "only the escaped text is not in the written form";
}

// The program's own start: the records are read on a connection of their
// own while the store is used; a record that is no term is the open's
// error when it is waited for, and no commit comes before.
TEST_F(StoreTest, AnOpenCheckingBesideCommitsNothingBeforeEveryRecordPassed) {
    for (bool spoiled : {false, true}) {
        SCOPED_TRACE(spoiled ? "a spoiled record" : "every record sound");
        fs::remove(path);
        auto s = fresh();
        s->append("a_config", cfgi("k", 1));
        for (int i = 0; i < 2000; ++i) s->append("a_files", cfgi("f" + std::to_string(i), i));
        Store::Ref last = s->append("a_files", cfgi("last", 0));
        s->close();
        if (spoiled) {
            ASSERT_TRUE(plat::store_record_text_set(path, last, "cfgi(\"last\",0"));
        }
        const std::string before = read_all(path);

        // Given up while its records are still being read: the check ends with the store.
        Store::open_checking(path).reset();
        s = Store::open_checking(path);
        EXPECT_EQ(terms(s->walk("a_config")), std::vector<Term>{cfgi("k", 1)});
        s->append("a_config", cfgi("k", 2));
        if (!spoiled) {
            s->flush();
            EXPECT_NO_THROW(s->wait_checked());
            s->close();
            EXPECT_EQ(terms(reopen()->walk("a_config")), (std::vector<Term>{cfgi("k", 1), cfgi("k", 2)}));
            continue;
        }
        EXPECT_EQ(error_code_of([&] { s->flush(); }), plat::err_store_format);
        try {
            s->wait_checked();
            ADD_FAILURE() << "the check passed";
        } catch (const RunError& e) {
            EXPECT_EQ(e.code, plat::err_store_format);
            EXPECT_NE(std::string(e.what()).find(": record is not a term: cfgi(\"last\",0"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(error_code_of([&] { s->close(); }), plat::err_store_format);
        s.reset();
        EXPECT_EQ(read_all(path), before) << "a change was committed";
        EXPECT_FALSE(fs::exists(path + "-journal"));
    }
}

TEST_F(StoreTest, CreateMakesAPrivateFileAndNeverOverwrites) {
    fresh()->close();
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    auto s = reopen();
    EXPECT_TRUE(s->chain_names().empty());
    s->close();

    write_all(path, "precious");
    EXPECT_EQ(error_code_of([&] { Store::create(path); }), plat::err_store_open);
    EXPECT_EQ(read_all(path), "precious");
}

TEST_F(StoreTest, ReplaceKeepsReferenceAndPlace) {
    auto s = fresh();
    s->append("c", text("a"));
    Store::Ref b = s->append("c", text("b"));
    s->append("c", text("c"));
    s->replace(b, text("x"));
    auto rows = s->walk("c");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].ref, b);
    EXPECT_EQ(terms(rows), (std::vector<Term>{text("a"), text("x"), text("c")}));
    EXPECT_EQ(s->get(b), text("x"));

    s->remove(b);
    EXPECT_EQ(s->get(b), std::nullopt);
    EXPECT_EQ(error_code_of([&] { s->replace(b, text("y")); }), plat::err_store_ref);
    EXPECT_EQ(error_code_of([&] { s->remove(b); }), plat::err_store_ref);
}

TEST_F(StoreTest, PrependGoesInFrontOfTheFirst) {
    auto s = fresh();
    s->prepend("p", text("only"));  // creates the chain
    s->append("p", text("last"));
    s->prepend("p", text("z"));
    s->prepend("p", text("y"));
    s->append("p", text("end"));
    EXPECT_EQ(terms(s->walk("p")), (std::vector<Term>{text("y"), text("z"), text("only"), text("last"), text("end")}));
}

TEST_F(StoreTest, WalkIsASnapshotSafeAgainstDeletion) {
    auto s = fresh();
    for (int k = 1; k <= 6; ++k) s->append("w", Term::Int(k));
    std::vector<Store::Ref> gone;
    for (const auto& r : s->walk("w")) {
        if (r.term.i % 2 == 0) {
            s->remove(r.ref);
            gone.push_back(r.ref);
        }
    }
    EXPECT_EQ(terms(s->walk("w")), (std::vector<Term>{Term::Int(1), Term::Int(3), Term::Int(5)}));
    // A deleted record's reference never comes back.
    Store::Ref fresh_ref = s->append("w", Term::Int(7));
    for (auto ref : gone) {
        EXPECT_NE(ref, fresh_ref);
        EXPECT_EQ(s->get(ref), std::nullopt);
    }

    // Rotating (front to end) while walking, as the tips do.
    for (const auto& r : s->walk("w")) {
        s->remove(r.ref);
        s->append("w", r.term);
    }
    EXPECT_EQ(terms(s->walk("w")), (std::vector<Term>{Term::Int(1), Term::Int(3), Term::Int(5), Term::Int(7)}));
}

TEST_F(StoreTest, AChainLivesWhileItHoldsRecords) {
    auto s = fresh();
    EXPECT_TRUE(s->walk("nothing").empty());
    EXPECT_FALSE(s->chain_exists("nothing"));
    EXPECT_FALSE(s->delete_chain("nothing"));

    Store::Ref r = s->append("one", text("x"));
    s->append("keep", text("k"));
    EXPECT_TRUE(s->chain_exists("one"));
    s->remove(r);
    EXPECT_FALSE(s->chain_exists("one"));
    EXPECT_EQ(s->chain_names(), std::vector<std::string>{"keep"});

    Store::Ref k2 = s->append("keep", text("k2"));
    EXPECT_TRUE(s->delete_chain("keep"));
    EXPECT_FALSE(s->delete_chain("keep"));
    EXPECT_EQ(s->get(k2), std::nullopt);
    EXPECT_TRUE(s->chain_names().empty());
}

// A chain that went away (last record removed, deleted, rolled back) and is
// made again gets its records under the new chain, never the old one's id.
TEST_F(StoreTest, AChainMadeAgainHoldsItsNewRecords) {
    auto s = fresh();
    s->flush();
    s->remove(s->append("a", text("1")));
    s->append("a", text("2"));
    s->append("b", text("b"));
    EXPECT_TRUE(s->delete_chain("a"));
    s->append("a", text("3"));
    s->flush();
    s->append("c", text("c1"));
    s->rollback();
    s->append("c", text("c2"));
    EXPECT_EQ(terms(s->walk("a")), std::vector<Term>{text("3")});
    EXPECT_EQ(terms(s->walk("b")), std::vector<Term>{text("b")});
    EXPECT_EQ(terms(s->walk("c")), std::vector<Term>{text("c2")});
    s->close();
    auto again = reopen();
    EXPECT_EQ(again->chain_names(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(terms(again->walk("c")), std::vector<Term>{text("c2")});
}

// Appends go after every record the chain holds, also after its last one
// was removed, and the order is the one the file keeps.
TEST_F(StoreTest, AppendsKeepTheirOrderAroundRemovals) {
    auto s = fresh();
    s->append("a", text("1"));
    Store::Ref two = s->append("a", text("2"));
    s->remove(two);
    s->append("a", text("3"));
    s->prepend("a", text("0"));
    Store::Ref four = s->append("a", text("4"));
    s->flush();
    s->remove(four);
    s->rollback();
    s->append("a", text("5"));
    const std::vector<Term> want = {text("0"), text("1"), text("3"), text("4"), text("5")};
    EXPECT_EQ(terms(s->walk("a")), want);
    s->close();
    EXPECT_EQ(terms(reopen()->walk("a")), want);
}

// What was read of a chain holds while its generation lasts: every change of
// the chain (also its going away and coming back) and a rollback give a new
// one, changes of other chains and a flush do not.
TEST_F(StoreTest, AChainsGenerationChangesWithItsRecordsOnly) {
    auto s = fresh();
    std::vector<std::uint64_t> seen;
    auto fresh_gen = [&](const std::string& chain) {
        std::uint64_t g = s->chain_generation(chain);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), g), 0) << chain << " came back to an earlier generation";
        seen.push_back(g);
        return g;
    };
    std::uint64_t absent = fresh_gen("a");
    Store::Ref r = s->append("a", text("1"));
    std::uint64_t g = fresh_gen("a");
    const std::uint64_t other = s->chain_generation("b");  // absent, as "a" was
    s->append("b", text("b"));
    s->flush();
    EXPECT_EQ(s->chain_generation("a"), g);
    EXPECT_NE(s->chain_generation("b"), other);
    s->replace(r, text("2"));
    fresh_gen("a");
    s->prepend("a", text("0"));
    fresh_gen("a");
    s->rollback();
    g = fresh_gen("a");
    EXPECT_EQ(terms(s->walk("a")), std::vector<Term>{text("1")});
    EXPECT_TRUE(s->delete_chain("a"));
    EXPECT_NE(s->chain_generation("a"), absent);
    fresh_gen("a");
    s->append("a", text("3"));
    fresh_gen("a");
    s->remove(s->walk("a").front().ref);
    fresh_gen("a");
    // Another store never shares one.
    s->close();
    s = reopen();
    fresh_gen("a");
    fresh_gen("b");
}

TEST_F(StoreTest, TheFirstRecordIsReadAsOneRowWhateverTheChainHolds) {
    auto s = fresh();
    s->append("other", text("o"));
    Store::Ref first = s->append("big", text("first"));
    for (int i = 0; i < 1000; ++i) s->append("big", cfgi("k", i));
    const std::uint64_t before = s->records_read("big");
    auto r = s->first("big");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ref, first);
    EXPECT_EQ(r->term, text("first"));
    EXPECT_EQ(s->records_read("big"), before + 1);
    EXPECT_EQ(s->first_ref("big"), first);  // the record itself not read
    EXPECT_EQ(s->records_read("big"), before + 1);
    // A record put in front is the first one.
    Store::Ref front = s->prepend("big", text("front"));
    EXPECT_EQ(s->first_ref("big"), front);
    EXPECT_FALSE(s->first("missing"));
    EXPECT_FALSE(s->first_ref("missing"));
}

TEST_F(StoreTest, EachVisitsInOrderAndEachMatchingReadsOnlyTheRowsItPicks) {
    auto s = fresh();
    // Names with the pattern's own signs: a literal matches just itself.
    const std::vector<std::string> names = {"a*b", "a?b", "a[b]", "axb", "a*bc", "ab", "a[b"};
    for (const auto& n : names) s->append("c", text(n));
    s->append("d", text("a*b"));
    std::vector<Term> seen;
    s->each("c", [&](const Store::Record& r) { seen.push_back(r.term); });
    EXPECT_EQ(seen, terms(s->walk("c")));
    for (const auto& n : names) {
        std::string literal = Term::Text(n).to_text();
        std::vector<Term> got;
        const std::uint64_t before = s->records_read("c");
        s->each_matching("c", Store::glob_literal(literal), "", [&](const Store::Record& r) { got.push_back(r.term); });
        EXPECT_EQ(got, std::vector<Term>{text(n)}) << n;
        EXPECT_EQ(s->records_read("c"), before + 1) << n;
    }
    // Picked by a head, less those that go on as the second pattern says.
    std::vector<Term> got;
    s->each_matching("c", Store::glob_literal("\"a") + "*", Store::glob_literal("\"a*") + "*",
                     [&](const Store::Record& r) { got.push_back(r.term); });
    EXPECT_EQ(got, (std::vector<Term>{text("a?b"), text("a[b]"), text("axb"), text("ab"), text("a[b")}));
}

TEST_F(StoreTest, OddChainNamesStayApart) {
    // Names that trouble SQL built from text or matched with LIKE.
    const std::vector<std::string> names = {
        "x_config_config", "x_config", "it's", "say \"hi\"", "100%", "1000", "a_b", "axb", "%", "_",
        "'); DROP TABLE records; --", "", "na\xc3\xafve", "two\nlines", std::string("nul\0inside", 10),
    };
    {
        auto s = fresh();
        for (std::size_t k = 0; k < names.size(); ++k) s->append(names[k], Term::Int(std::int64_t(k)));
        s->close();
    }
    auto s = reopen();
    EXPECT_EQ(s->chain_names(), names);
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_TRUE(s->chain_exists(names[k]));
        EXPECT_EQ(terms(s->walk(names[k])), std::vector<Term>{Term::Int(std::int64_t(k))}) << names[k];
    }
    EXPECT_FALSE(s->chain_exists("a%b"));
    EXPECT_FALSE(s->chain_exists("X_CONFIG"));
    EXPECT_TRUE(s->delete_chain("_"));
    EXPECT_TRUE(s->chain_exists("a_b"));
    EXPECT_TRUE(s->chain_exists("%"));
}

TEST_F(StoreTest, ChangesReachTheFileOnFlushAndClose) {
    auto s = fresh();
    s->append("_view_", cfgi("tree", 1));
    s->append("t", Term::Text(std::string("\0\x01\xff\"\\", 5)));
    s->flush();
    s->append("_view_", cfgi("tree2", 0));  // not flushed

    // The file holds what was flushed, and only that, as readable text; a
    // second opener is refused while the first holds the file.
    EXPECT_NE(read_all(path).find("cfgi(\"tree\",1)"), std::string::npos);
    EXPECT_EQ(read_all(path).find("cfgi(\"tree2\",0)"), std::string::npos);
    EXPECT_EQ(error_code_of([&] { reopen(); }), plat::err_store_open);

    s.reset();  // destroyed without close: the unflushed change is dropped
    s = reopen();
    EXPECT_EQ(terms(s->walk("_view_")), std::vector<Term>{cfgi("tree", 1)});
    EXPECT_EQ(terms(s->walk("t")), std::vector<Term>{Term::Text(std::string("\0\x01\xff\"\\", 5))});

    s->append("_view_", cfgi("logbox", 1));
    s->close();
    EXPECT_EQ(error_code_of([&] { s->walk("_view_"); }), plat::err_store_io);
    EXPECT_EQ(error_code_of([&] { s->close(); }), plat::err_store_io);
    s = reopen();
    EXPECT_EQ(terms(s->walk("_view_")), (std::vector<Term>{cfgi("tree", 1), cfgi("logbox", 1)}));
    EXPECT_FALSE(fs::exists(path + "-journal"));
}

TEST_F(StoreTest, ATermThatCannotBeWrittenChangesNothing) {
    auto s = fresh();
    EXPECT_THROW(s->append("bad", Term::Atom("NotAName")), std::invalid_argument);
    EXPECT_FALSE(s->chain_exists("bad"));
    Store::Ref r = s->append("good", text("g"));
    EXPECT_THROW(s->replace(r, Term::Comp("", {})), std::invalid_argument);
    EXPECT_EQ(s->get(r), text("g"));
}

}  // namespace
