/*
 * Checks the tools that turn a text source into a data file of named chains of records and back
 * again. A source is built into a brisklane.dat in a new folder, then read either as text through
 * the dump or as terms through the store, so the writer and the two ways of reading check one
 * another. The default source is also held against the settings, view values and tips the program
 * starts with. The remaining tests feed in broken or too deeply nested sources, an output path
 * already taken and chains without records, and look at what is left on disk.
 */
#include "core/keys.h"
#include "tools/datafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/store.h"
#include "platform/testing.h"
#include "tests/support/fixture.h"

using plat::Store;
using plat::Term;

namespace fs = std::filesystem;

namespace {

// Each call builds the default source into another folder, so a test may change or compare its
// file without touching that of another test.
std::string shipped_file() { return make_program_folder() + "/brisklane.dat"; }

// The dump is itself a valid source: building it and dumping again must give the same text,
// whatever the layout of the first source.
TEST(DataFile, DumpAndBuildRoundTrip) {
    const std::string first = dump_data_file(shipped_file());
    const std::string again = make_program_folder(first) + "/brisklane.dat";
    EXPECT_EQ(dump_data_file(again), first);

    // Names and records that need quoting come through as well.
    const std::string odd =
        "chain \"it's \\\"q\\\" 100%_x\"\n"
        "cfg(\"a\\tb\",\"\\x01\\\\\")\n"
        "chain \"\\n\"\n"
        "[1,-2,f(g,[])]\n";
    const std::string odd_file = make_program_folder(odd) + "/brisklane.dat";
    EXPECT_EQ(dump_data_file(odd_file),
              "chain \"it's \\\"q\\\" 100%_x\"\n"
              "cfg(\"a\\tb\",\"\\x01\\\\\")\n"
              "\n"  // chains are set apart by a blank line
              "chain \"\\n\"\n"
              "[1,-2,f(g,[])]\n");
    auto s = Store::open(odd_file);
    // The store holds the names with their escapes resolved, so the second one is a single
    // line-end character.
    EXPECT_EQ(s->chain_names(), (std::vector<std::string>{"it's \"q\" 100%_x", "\n"}));
}

// Compares records by position as well as by content, so a new or moved default in the source has
// to be followed here.
TEST(DataFile, ShippedFileHoldsTheDefaults) {
    auto s = Store::open(shipped_file());
    EXPECT_EQ(s->chain_names(), (std::vector<std::string>{"_options_", "_other_", "_view_", "_tips_"}));

    // The twelve single keys, once each, of their kind, in the order the options dialog writes them.
    const std::vector<std::pair<std::string, const char*>> keys = {
        {core::key::log_logfile, "cfg"},
        {core::key::log_logbox, "cfg"},
        {core::key::log_clear_logfile, "cfgi"},
        {core::key::log_clear_logbox, "cfgi"},
        {core::key::defaults_remotedir, "cfg"},
        {core::key::defaults_localdir, "cfg"},
        {core::key::behavior_confirm_selchanged, "cfgi"},
        {core::key::behavior_confirm_dnd, "cfgi"},
        {core::key::behavior_select, "cfgi"},
        {core::key::behavior_show, "cfgi"},
        {core::key::behavior_animation, "cfgi"},
        {core::key::behavior_tray, "cfgi"},
    };
    auto options = s->walk("_options_");
    // More than twelve records, so at least one file-type row follows the single keys; it also
    // keeps the fixed indexes further down in range.
    ASSERT_GT(options.size(), keys.size());
    std::map<std::string, int> seen;
    for (std::size_t k = 0; k < options.size(); ++k) {
        const Term& t = options[k].term;
        ASSERT_EQ(t.args.size(), 2u);
        ASSERT_TRUE(t.args[0].is_text());
        ++seen[t.args[0].s];
        if (k < keys.size()) {
            EXPECT_TRUE(t.is(keys[k].second, 2)) << t.to_text();
            EXPECT_EQ(t.args[0].s, keys[k].first);
            // The kind and the value must agree: cfgi carries an int, cfg a text.
            EXPECT_EQ(t.is("cfgi", 2) ? t.args[1].is_int() : t.args[1].is_text(), true) << t.to_text();
            continue;
        }
        // Then only file-type rows: mask, update, synch, mode, chmod.
        ASSERT_TRUE(t.is("cfg", 2) && t.args[0].s == core::key::defaults_types) << t.to_text();
        const std::string& row = t.args[1].s;
        // Four tabs part the five columns.
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 4) << row;
        EXPECT_TRUE(row.rfind("*.", 0) == 0) << row;
        EXPECT_TRUE(row.find("\tupload\tdownload\tASCII\t-no-") != std::string::npos ||
                    row.find("\tupload\tdownload\tBINARY\t-no-") != std::string::npos)
            << row;
    }
    for (const auto& [key, kind] : keys) EXPECT_EQ(seen[key], 1) << key;
    // The indexes follow the list of keys above: 4 is the remote directory, 8 is select.
    EXPECT_EQ(options[4].term.args[1], Term::Text("/"));
    EXPECT_EQ(options[8].term.args[1], Term::Int(1));  // select: the start-up needs it

    auto cfgi = [](const char* k, int v) { return Term::Comp("cfgi", {Term::Text(k), Term::Int(v)}); };
    std::vector<Term> view, other;
    for (const auto& r : s->walk("_view_")) view.push_back(r.term);
    for (const auto& r : s->walk("_other_")) other.push_back(r.term);
    // Comparing whole vectors fixes the values, their order and that nothing else is in the chain.
    EXPECT_EQ(view, (std::vector<Term>{cfgi("tree", 1), cfgi("tree2", 1), cfgi("logbox", 1), cfgi("commands", 1),
                                       cfgi("responses", 1), cfgi("noop", 0)}));
    EXPECT_EQ(other, (std::vector<Term>{cfgi("hborder", 60), cfgi("vborder", 40)}));

    auto tips = s->walk("_tips_");
    EXPECT_GE(tips.size(), 12u);
    for (const auto& r : tips) EXPECT_TRUE(r.term.is_text() && !r.term.s.empty()) << r.term.to_text();
}

TEST(DataFile, BuildErrorsNameTheLineAndLeaveNoFile) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"cfgi(\"a\",1)\n", "line 1: a record before the first chain line"},
        {"# fine\n\nchain \"c\"\ncfgi(\"a\",1)\ncfgi(\"a\",1\n", "line 5: not a term: cfgi(\"a\",1"},
        {"chain \"c\"\n\"open text\n", "line 2: not a term"},
        {"chain \"c\"\n\"\\q\"\n", "line 2: not a term"},
        {"chain c\n", "line 1: not a term"},
        {"chain \"c\"\n1\nchain \"d\"\n2\nchain \"c\"\n", "line 5: chain \"c\" named twice"},
    };
    const std::string folder = make_program_folder("# none\n");
    for (const auto& c : cases) {
        const std::string out = folder + "/out.dat";
        std::string error;
        EXPECT_FALSE(build_data_file(c.source, out, error)) << c.source;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // A refused source must leave nothing behind. A leftover would also upset the next round,
        // which builds to the same path, since an existing file is refused.
        EXPECT_FALSE(fs::exists(out)) << c.source;
    }
}

// 20000 lists inside one another would cost one call each in a plainly recursive reader and could
// exhaust the stack, so both tools have to give up with an error of their own.
TEST(DataFile, ARecordNestedTooDeepIsRefusedByBothTools) {
    const std::string deep = "cfg(\"x\"," + std::string(20000, '[') + std::string(20000, ']') + ")";
    const std::string folder = make_program_folder("chain \"c\"\n1\n");
    std::string error;
    EXPECT_FALSE(build_data_file("chain \"c\"\n" + deep + "\n", folder + "/out.dat", error));
    EXPECT_EQ(error.rfind("line 2: not a term: cfg(", 0), 0u) << error.substr(0, 80);
    EXPECT_FALSE(fs::exists(folder + "/out.dat"));

    const std::string data = folder + "/brisklane.dat";
    const Store::Ref ref = Store::open(data)->walk("c").front().ref;
    // The builder will not write such a record, so its text is put over the single record of a
    // good file, and the dump then meets it on reading.
    ASSERT_TRUE(plat::store_record_text_set(data, ref, deep));
    try {
        (void)dump_data_file(data);
        // Reached just when the dump returns normally, which would be the failure.
        ADD_FAILURE() << "dumped";
    } catch (const plat::RunError& e) {
        EXPECT_EQ(e.code, plat::err_store_format);
    }
}

// The path already holds a built file. The source is valid, so the refusal can come from the
// existing file alone, and equal dumps show that its content was kept.
TEST(DataFile, BuildNeverOverwrites) {
    const std::string out = make_program_folder() + "/brisklane.dat";
    const std::string before = dump_data_file(out);
    std::string error;
    EXPECT_FALSE(build_data_file("chain \"x\"\n1\n", out, error));
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_EQ(dump_data_file(out), before);
}

// A chain comes into being with its first record, so "empty" does not appear among the names.
TEST(DataFile, AChainHeaderAloneMakesNoChain) {
    auto s = Store::open(make_program_folder("chain \"empty\"\nchain \"full\"\natom\nchain\n") + "/brisklane.dat");
    EXPECT_EQ(s->chain_names(), std::vector<std::string>{"full"});
    std::vector<Term> full;
    for (const auto& r : s->walk("full")) full.push_back(r.term);
    // A bare "chain" line is the atom chain, a record.
    EXPECT_EQ(full, (std::vector<Term>{Term::Atom("atom"), Term::Atom("chain")}));
}

TEST(DataFile, ProgramFoldersAreFreshAndSeparate) {
    const std::string a = make_program_folder(), b = make_program_folder("chain \"x\"\n1\n");
    EXPECT_NE(a, b);
    EXPECT_TRUE(fs::exists(a + "/brisklane.dat"));
    EXPECT_EQ(dump_data_file(b + "/brisklane.dat"), "chain \"x\"\n1\n");
    // Building the second folder must not have changed the first, which still dumps like a newly
    // made default file.
    EXPECT_EQ(dump_data_file(a + "/brisklane.dat"), dump_data_file(shipped_file()));
}

}  // namespace
