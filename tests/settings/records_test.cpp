// The options record, the history chain and a site's record: write orders,
// read-backs, the readers' fallbacks and how they take numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/keys.h"
#include "platform/gui.h"
#include "settings/records.h"
#include "settings/site_fields.h"
#include "tests/support/fixture.h"

namespace site_id = settings::site_id;

namespace {

using plat::Term;

// No secret service: passwords play no part here.
const bool no_bus = [] {
    // The last argument 1 makes setenv overwrite an address inherited from the desktop session, so
    // a developer's own bus is not the one found.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brisklane-test-bus", 1);
    return true;
}();

// Each test gets its own fixture with a store opened from the shipped source. Tests that need
// other contents call open() or open_with() again, which puts a different store in place halfway
// through.
class Records : public ::testing::Test {
protected:
    // Reading no_bus first makes sure the bus address has been replaced before app_init() runs.
    // The store is opened after the reset, so it goes into the fresh globals. A failed ASSERT in
    // here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(no_bus);
        plat::app_init();
        core::globals_reset();
        open(testing_support::shipped_source());
    }
    void TearDown() override { core::globals_reset(); }
    // Builds a program folder around the given data file text and hangs the opened store into the
    // globals, where core::data() and the settings readers work on it. What an earlier store held
    // has to be written or passed in again.
    void open(const std::string& source) {
        core::global_facts().data = plat::Store::open(make_program_folder(source) + "/brisklane.dat");
    }
    // The data file from the shipped source with extra chains after it.
    void open_with(const std::string& chains) { open(testing_support::shipped_source() + chains); }
    // Gives the first argument of each item in chain order. A cfg and a cfgi item with the same
    // key look alike here, so tests that care about the kind or the value compare items() instead.
    static std::vector<std::string> keys(const std::string& chain) {
        std::vector<std::string> out;
        for (const auto& r : core::data().walk(chain)) out.push_back(r.term.args.at(0).s);
        return out;
    }
    // The text has the same spelling as the data file, so it can be compared with literal items
    // and also pasted back under a chain header to build a new source.
    static std::vector<std::string> items(const std::string& chain) {
        std::vector<std::string> out;
        for (const auto& r : core::data().walk(chain)) out.push_back(r.term.to_text());
        return out;
    }
};

// Sets some of the switches and leaves the rest as Options initialises them, so a round trip
// covers both values that were assigned and values that were not.
settings::Options sample_options(std::vector<std::string> rows) {
    settings::Options o;
    o.tray = 1;
    o.show = 1;
    o.confirm_dnd = 1;
    o.localdir = "/home/web";
    o.remotedir = "/pub";
    o.rows = std::move(rows);
    o.clear_logbox = 1;
    o.logbox = "500";
    o.logfile = "20";
    return o;
}

TEST_F(Records, OptionsWriteLeavesTheChainOrderAndReadsBackIdentically) {
    // As the data file spells them: a key changed in core/keys.h shows here.
    const std::vector<std::string> singles = {
        "idc_log_logfile",          "idc_log_logbox",         "idc_log_clear_logfile",
        "idc_log_clear_logbox",     "idc_defaults_remotedir", "idc_defaults_localdir",
        "idc_behavior_confirm_selchanged", "idc_behavior_confirm_dnd", "idc_behavior_select",
        "idc_behavior_show",        "idc_behavior_animation", "idc_behavior_tray"};
    // The pass without rows expects the 12 single keys alone, the pass with two rows expects 14.
    // "*.b" stands before "*.a" on purpose of the comparison below: rows must come back in the
    // order given, not sorted.
    for (std::vector<std::string> rows : {std::vector<std::string>{},
                                          {"*.b\tskip\tskip\tBINARY\t644", "*.a\tupload\tdownload\tASCII\t-no-"}}) {
        SCOPED_TRACE(rows.size());
        // The key list is compared exactly, so neither the shipped items nor those of the pass
        // before may still be in the chain.
        core::data().delete_chain("_options_");
        auto o = sample_options(rows);
        ASSERT_TRUE(settings::options_write(o));
        std::vector<std::string> expected = singles;
        // Rows have no keys of their own: the same key is repeated once per row, behind the single
        // keys. Their texts and order are checked by the read-back.
        for (std::size_t i = 0; i < rows.size(); ++i) expected.push_back(core::key::defaults_types);
        EXPECT_EQ(keys("_options_"), expected);
        EXPECT_EQ(settings::options_read(), o);
    }
    // The shipped data file reads too.
    open(testing_support::shipped_source());
    auto shipped = settings::options_read();
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->remotedir, "/");
    EXPECT_EQ(shipped->rows, core::cfg_all("_options_", core::key::defaults_types));
    // The comparison above would also hold if both sides were empty; the fixed count rules that
    // out.
    EXPECT_EQ(shipped->rows.size(), 17u);
}

// Lookup goes by key and kind together. Within one kind the item nearest the front wins, and an
// item of the other kind is passed over even when it comes first.
TEST_F(Records, OptionsReadTakesTheFirstItemOfTheKeysOwnKind) {
    struct Case {
        const char* name;
        std::string before;  // items put in front of the shipped options
        bool reads;
        int tray;
    } cases[] = {
        {"the shipped items", "", true, 0},
        {"a key twice: the first counts", "cfgi(\"idc_behavior_tray\",1)\n", true, 1},
        {"a cfg item never answers a cfgi key", "cfg(\"idc_behavior_tray\",\"1\")\n", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string src = testing_support::shipped_source();
        const std::string head = "chain \"_options_\"\n";
        // Goes in directly after the chain's header line and so ahead of the shipped
        // idc_behavior_tray item, which has the value 0. A result of 1 therefore can come only
        // from the inserted item.
        src.insert(src.find(head) + head.size(), c.before);
        open(src);
        auto o = settings::options_read();
        // Must be an ASSERT: the next line reads through the optional, which would be undefined if
        // it were empty.
        ASSERT_EQ(o.has_value(), c.reads);
        EXPECT_EQ(o->tray, c.tray);
    }
    // With only a cfg item under a cfgi key the record does not read.
    std::string src = testing_support::shipped_source();
    const std::string item = "cfgi(\"idc_behavior_tray\",0)";
    // If the shipped text ever spells this item differently, find() gives npos and replace()
    // throws, so the test fails instead of quietly testing an unchanged file.
    src.replace(src.find(item), item.size(), "cfg(\"idc_behavior_tray\",\"0\")");
    open(src);
    // One key of the wrong kind makes the whole options record unreadable. A site's record behaves
    // differently: there a single key falls back and the others stay.
    EXPECT_FALSE(settings::options_read());
    EXPECT_EQ(core::cfgi_get("_options_", core::key::behavior_tray), std::nullopt);
}

// New values go to the front. A value already known under the same key, compared without case,
// changes nothing. Keys share one chain but are kept apart when it is read.
TEST_F(Records, HistoryIgnoresCaseAndKeepsTheFirstSpellingAtTheFront) {
    using settings::history_add;
    history_add(core::key::ftp_host, "Old.Example");
    history_add(core::key::ftp_host, "new.example");
    history_add(core::key::ftp_host, "OLD.example");  // used again: keeps place and spelling
    // The same text under another key is no duplicate: it gets its own item and does not touch the
    // host list.
    history_add(core::key::ftp_username, "new.example");
    // The empty string is a value like the others: it is stored once, and the second call finds it
    // already there.
    history_add(core::key::ftp_host, "");
    history_add(core::key::ftp_host, "");
    // Newest first: "Old.Example" went in first, "new.example" in front of it, then "". The call
    // with "OLD.example" left no trace.
    EXPECT_EQ(settings::history_values(core::key::ftp_host),
              (std::vector<std::string>{"", "new.example", "Old.Example"}));
    EXPECT_EQ(settings::history_values(core::key::ftp_username), std::vector<std::string>{"new.example"});
    EXPECT_EQ(items("_history_").front(), "cfg(\"idc_ftp_host\",\"\")");
    EXPECT_TRUE(settings::history_contains(core::key::ftp_host, "old.EXAMPLE"));
    EXPECT_FALSE(settings::history_contains("IDC_FTP_HOST", "old.example"));  // keys compare exactly
    auto h = settings::site_history_read();
    // Three hosts, because the empty one counts. The local folder list stays empty, as nothing was
    // added under that key.
    EXPECT_EQ(h.hosts.size(), 3u);
    EXPECT_TRUE(h.localdirs.empty());
    EXPECT_EQ(h.users, std::vector<std::string>{"new.example"});
}

TEST_F(Records, ANewSiteTakesFoldersAndTypesFromTheOptionsAndConstantsElse) {
    auto g = settings::site_general_read();  // no "edit" flag: a new site
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name, "");
    EXPECT_EQ(g->localdir, "");
    EXPECT_EQ(g->remotedir, "/");
    EXPECT_EQ(g->types, core::cfg_all("_options_", core::key::defaults_types));
    // The three fields that come from the options are copied over from the result, so the
    // comparison below tests that the remaining fields equal the struct's own initial values.
    settings::SiteGeneral constants;
    constants.localdir = g->localdir;
    constants.remotedir = g->remotedir;
    constants.types = g->types;
    EXPECT_EQ(*g, constants);
    // Nine flags, one for each idc_manage_ key. The order is fixed: index 3, for instance, belongs
    // to idc_manage_delete_remote, the fourth of these keys in the written record.
    EXPECT_EQ(constants.management, (std::vector<int>{1, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(constants.port, "21");
    EXPECT_EQ(constants.tab, 1);
    EXPECT_EQ(settings::site_connection_read(), settings::SiteConnection{});
    EXPECT_EQ(settings::site_connection_read().noop, "90");
    // Times are five characters wide, with a blank in front of a one-digit hour.
    EXPECT_EQ(settings::site_advanced_read().tasks[2].time, " 0:00");

    // Without the default folders a new site cannot be made.
    std::string src = testing_support::shipped_source();
    const std::string local = "cfg(\"idc_defaults_localdir\",\"\")\n";
    // An empty folder and a missing one are not the same. The shipped item holds "" and reads
    // well; once the item itself is gone, there is no record to return. If the shipped line
    // changes, erase() throws on npos.
    src.erase(src.find(local), local.size());
    open(src);
    EXPECT_FALSE(settings::site_general_read());
}

// Values are chosen to differ from a new site's where the fallback tests look, such as port 2121
// against 21 and timeout 30 against 60. A fallback can then be told from a stored value. No
// password is set.
settings::SiteGeneral stored_general() {
    settings::SiteGeneral g;
    g.name = "Shop";
    g.localdir = "/www/shop";
    g.include_subdirs = 0;
    g.types = {"*.htm\tupload\tdownload\tASCII\t-no-", "*.png\tskip\tdownload\tBINARY\t644"};
    g.remotedir = "/htdocs";
    g.host = "ftp.shop.test";
    g.user = "shopper";
    g.remember = 0;
    g.port = "2121";
    g.timeout = "30";
    g.retries = "3";
    g.passive = 1;
    g.management = {0, 1, 0, 1, 1, 0, 0, 0, 0};
    g.proxy_use = 1;
    g.proxy_host = "proxy.test";
    g.proxy_port = "8021";
    g.tab = 4;
    return g;
}

// The first setting and explore_connect hold control ids from site_id, not 0 or 1. Noop 45,
// attempts 7 and delay 0 differ from the new-site values 90, 99 and 10.
settings::SiteConnection stored_connection() {
    settings::SiteConnection c;
    c.update_disconnect = site_id::end_disconnect;
    c.noop = "45";
    c.explore_connect = site_id::explore_connect;
    c.cache = 0;
    c.dialup = 1;
    c.account = "dsl";
    c.attempts = "7";
    c.delay = "0";
    c.hangup = 1;
    return c;
}

// Task 2 is left at its initial values, so the round trip also covers an untouched task between
// two that are set. The negative tdiff checks that the sign survives.
settings::SiteAdvanced stored_advanced() {
    settings::SiteAdvanced a;
    a.everytime = site_id::tdiff_field;
    a.tdiff = "-60";
    a.switch_ = 0;
    a.tasks[0] = {1, 2, " 7:05"};
    a.tasks[2] = {1, 1, "23:59"};
    return a;
}

TEST_F(Records, ASiteRecordIsWrittenWholeInTheTableOrderAndReadsBack) {
    // Whatever the record held before goes.
    open_with("chain \"Shop_config\"\ncfg(\"idc_stale\",\"x\")\ncfg(\"idc_ftp_host\",\"old\")\n");
    // The write has to clear the chain first: it already holds a key no site record uses and an
    // old idc_ftp_host.
    ASSERT_TRUE(settings::site_record_write("Shop", stored_general(), stored_connection(), stored_advanced()));
    // As the data file spells them: a key changed in core/keys.h shows here.
    const std::vector<std::string> expected = {
        "idc_general_localdir", "idc_general_include_subdirs", "idc_ftp_remotedir", "idc_ftp_host",
        "idc_ftp_username", "idc_ftp_password", "idc_ftp_password_remember", "idc_ftp_port", "idc_ftp_timeout",
        "idc_ftp_retries", "idc_ftp_passive", "idc_ftp_proxy_use", "idc_ftp_proxy_host", "idc_ftp_proxy_port",
        "idc_tab", "idc_manage_replace_local", "idc_manage_confirm_replace", "idc_manage_backup_local",
        "idc_manage_delete_remote", "idc_manage_confirm_delete", "idc_manage_confirm_replace_byolder",
        "idc_manage_safe", "idc_manage_backup_remote", "idc_manage_lowercase", "idc_general_types",
        "idc_general_types", "idc_connection_update_disconnect", "idc_connection_noop",
        "idc_connection_explore_connect", "idc_connection_cache", "idc_connection_refresh",
        "idc_connection_dialup", "idc_connection_account", "idc_connection_attempts", "idc_connection_delay",
        "idc_connection_hangup", "idc_advanced_ftp_everytime", "idc_advanced_ftp_tdiff",
        "idc_advanced_ftp_switch", "idc_advanced_scheduler1", "idc_advanced_scheduler1_action",
        "idc_advanced_scheduler1_time", "idc_advanced_scheduler2", "idc_advanced_scheduler2_action",
        "idc_advanced_scheduler2_time", "idc_advanced_scheduler3", "idc_advanced_scheduler3_action",
        "idc_advanced_scheduler3_time"};
    // An exact comparison: it fails if the stale key survives, if the host appears twice or if one
    // type row is lost. The site's name is not among the keys, since the chain's name carries it.
    EXPECT_EQ(keys("Shop_config"), expected);
    // Numbers typed into number fields stay text.
    auto all = items("Shop_config");
    // The indices follow the expected list above, so a change of the write order has to be carried
    // over to them.
    EXPECT_EQ(all[7], "cfg(\"idc_ftp_port\",\"2121\")");
    EXPECT_EQ(all[1], "cfgi(\"idc_general_include_subdirs\",0)");
    EXPECT_EQ(all[5], "cfg(\"idc_ftp_password\",\"\")");  // no password typed: nothing stored

    // The "edit" flag tells the three site readers which record to use. It is also where the name
    // "Shop" comes from, as the record has no item for it.
    core::flag_add("edit", "Shop");
    EXPECT_EQ(settings::site_general_read(), stored_general());
    EXPECT_EQ(settings::site_connection_read(), stored_connection());
    EXPECT_EQ(settings::site_advanced_read(), stored_advanced());

    auto wrong = stored_general();
    // With eight flags instead of nine the write must be refused before the chain is touched, or
    // the old record would be lost.
    wrong.management.pop_back();
    EXPECT_FALSE(settings::site_record_write("Shop", wrong, {}, {}));
    EXPECT_EQ(keys("Shop_config"), expected);  // left as it was
}

// A stored record with one item taken out, or its kind changed.
TEST_F(Records, AMissingKeyFallsBackAloneAndTheRestStaysAsStored) {
    struct Case {
        const char* name;
        std::string drop;     // the item taken out
        std::string put;      // what goes in its place
        // Gets copies of the stored values and changes just the field that should fall back. The
        // other fields, in all three structs, must read as stored.
        void (*expect)(settings::SiteGeneral&, settings::SiteConnection&, settings::SiteAdvanced&);
    } cases[] = {
        {"no port", "cfg(\"idc_ftp_port\",\"2121\")", "",
         [](settings::SiteGeneral& g, settings::SiteConnection&, settings::SiteAdvanced&) { g.port = "21"; }},
        {"passive stored as text", "cfgi(\"idc_ftp_passive\",1)", "cfg(\"idc_ftp_passive\",\"1\")",
         [](settings::SiteGeneral& g, settings::SiteConnection&, settings::SiteAdvanced&) { g.passive = 0; }},
        {"no local folder: the options' one", "cfg(\"idc_general_localdir\",\"/www/shop\")", "",
         [](settings::SiteGeneral& g, settings::SiteConnection&, settings::SiteAdvanced&) { g.localdir = ""; }},
        {"no host: stays empty, the user stays", "cfg(\"idc_ftp_host\",\"ftp.shop.test\")", "",
         [](settings::SiteGeneral& g, settings::SiteConnection&, settings::SiteAdvanced&) { g.host = ""; }},
        {"a management flag", "cfgi(\"idc_manage_delete_remote\",1)", "",
         [](settings::SiteGeneral& g, settings::SiteConnection&, settings::SiteAdvanced&) { g.management[3] = 0; }},
        {"no type rows", "cfg(\"idc_general_types\",\"*.htm\\tupload\\tdownload\\tASCII\\t-no-\")\n"
                         "cfg(\"idc_general_types\",\"*.png\\tskip\\tdownload\\tBINARY\\t644\")", "",
         [](settings::SiteGeneral& g, settings::SiteConnection&, settings::SiteAdvanced&) { g.types.clear(); }},
        {"no NOOP period", "cfg(\"idc_connection_noop\",\"45\")", "",
         [](settings::SiteGeneral&, settings::SiteConnection& c, settings::SiteAdvanced&) { c.noop = "90"; }},
        {"no task 1 time", "cfg(\"idc_advanced_scheduler1_time\",\" 7:05\")", "",
         [](settings::SiteGeneral&, settings::SiteConnection&, settings::SiteAdvanced& a) { a.tasks[0].time = " 0:00"; }},
    };
    // The record comes from the real writer and is then edited as text, so the cases work on what
    // a stored site looks like.
    ASSERT_TRUE(settings::site_record_write("Shop", stored_general(), stored_connection(), stored_advanced()));
    std::string record = "chain \"Shop_config\"\n";
    for (const auto& line : items("Shop_config")) record += line + "\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string edited = record;
        // The line break is part of the search, so a match has to end where its line ends. A case
        // whose item the writer no longer spells this way stops here instead of passing without an
        // edit.
        auto at = edited.find(c.drop + "\n");
        ASSERT_NE(at, std::string::npos);
        // One is added to the length to take the line break too; a dropped item then leaves no
        // blank line behind.
        edited.replace(at, c.drop.size() + 1, c.put.empty() ? "" : c.put + "\n");
        open_with(edited);
        core::flag_add("edit", "Shop");
        auto g = stored_general();
        auto cn = stored_connection();
        auto a = stored_advanced();
        c.expect(g, cn, a);
        // All three readers are compared in each case, so a gap in one part of the record must not
        // spill over into another.
        EXPECT_EQ(settings::site_general_read(), g);
        EXPECT_EQ(settings::site_connection_read(), cn);
        EXPECT_EQ(settings::site_advanced_read(), a);
        // The next pass adds the flag again, and the check for "Gone" below needs "Shop" out of
        // the way.
        core::flag_remove("edit", "Shop");
    }
    // No record at all: the new-site values under the edited name.
    core::flag_add("edit", "Gone");
    auto g = settings::site_general_read();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name, "Gone");
    // Differs from the "no type rows" case: a record without rows gives an empty list, but with no
    // record at all the rows of the options are used.
    EXPECT_EQ(g->types, core::cfg_all("_options_", core::key::defaults_types));
    EXPECT_EQ(settings::site_connection_read(), settings::SiteConnection{});
}

TEST_F(Records, NumbersMayHaveBlanksAroundAndMustLieInRange) {
    struct Case {
        const char* text;
        long long min, max;
        // Empty means the text must be refused. Both ends of the range belong to it: 65535 passes
        // and 65536 does not, 5 passes for a minimum of 5 and 4 does not.
        std::optional<long long> value;
    } cases[] = {
        {"21", 1, 65535, 21},     {" 21 ", 1, 65535, 21},   {"\t21", 1, 65535, 21},  {"-60", -720, 720, -60},
        {"21x", 1, 65535, {}},    {"2 1", 1, 65535, {}},    {"", 1, 65535, {}},      {" ", 0, 9, {}},
        {"-", -9, 9, {}},         {"0", 1, 65535, {}},      {"65536", 1, 65535, {}}, {"65535", 1, 65535, 65535},
        {"4", 5, 32768, {}},      {"5", 5, 32768, 5},       {"+5", 0, 9, {}},
        {"99999999999999999999999", 0, 9, {}},
    };
    // Blanks and tabs around the number are skipped, but not inside it: " 21 " gives 21, "2 1"
    // gives nothing. A minus sign is taken, a plus sign is not. Digits too many for a long long
    // are refused and do not wrap round.
    for (const auto& c : cases) EXPECT_EQ(settings::decimal_read(c.text, c.min, c.max), c.value) << c.text;

    using settings::TaskTime;
    struct TimeCase {
        const char* text;
        std::optional<TaskTime> time;
    } times[] = {
        {" 7:05", TaskTime{7, 5}}, {"07:05", TaskTime{7, 5}}, {" 0:00", TaskTime{0, 0}}, {"23:59", TaskTime{23, 59}},
        {"24:00", {}},             {"12:60", {}},             {"7:05", {}},              {"", {}},
        {"ab:cd", {}},             {"12.30", TaskTime{12, 30}}, {"12", {}},
    };
    // The text must have its full five characters: " 7:05" reads as 7 and 5, "7:05" is refused.
    // Hours end at 23 and minutes at 59. The character between them is not compared, so "12.30"
    // reads like "12:30".
    for (const auto& t : times) EXPECT_EQ(settings::task_time_read(t.text), t.time) << t.text;
}

TEST_F(Records, ConnectSettingsAreCheckedKeyByKey) {
    ASSERT_TRUE(settings::site_record_write("Shop", stored_general(), stored_connection(), stored_advanced()));
    // Takes the site's name directly, without the "edit" flag, and turns the stored texts into
    // numbers: "2121" becomes 2121. One refused value means no settings at all.
    auto s = settings::site_connect_read("Shop");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->host, "ftp.shop.test");
    EXPECT_EQ(s->port, 2121);
    EXPECT_EQ(s->proxy_port, 8021);
    EXPECT_EQ(s->noop, 45);
    EXPECT_EQ(s->account, "dsl");
    EXPECT_EQ(s->delay, 0);

    struct Case {
        const char* name;
        std::string key, value;
        bool proxy;
        bool reads;
    } cases[] = {
        {"port with blanks", core::key::ftp_port, " 21 ", true, true},
        {"port with a letter", core::key::ftp_port, "21a", true, false},
        {"port 0", core::key::ftp_port, "0", true, false},
        {"port past 65535", core::key::ftp_port, "70000", true, false},
        {"NOOP under 5 s", core::key::connection_noop, "4", true, false},
        {"unused proxy port 0", core::key::ftp_proxy_port, "0", false, true},
        {"used proxy port 0", core::key::ftp_proxy_port, "0", true, false},
        {"no retries", core::key::ftp_retries, "0", true, false},
    };
    // One log serves all the cases below and is never emptied between them, which matters for the
    // order of the cases.
    const std::string log = make_program_folder() + "/test.log";
    ASSERT_TRUE(core::global_facts().log.open_append(log));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::cfg_replace("Shop_config", c.key, c.value);
        // The proxy port is checked only while the proxy is in use: "0" is accepted with the
        // switch at 0 and refused with it at 1.
        core::cfgi_replace("Shop_config", core::key::ftp_proxy_use, c.proxy ? 1 : 0);
        EXPECT_EQ(settings::site_connect_read("Shop").has_value(), c.reads);
        // A refused number says which key and what it held.
        core::global_facts().log.flush();
        const std::string line = "Shop: the stored " + c.key + " \"" + c.value + "\" is refused: not a number from ";
        // Searches everything logged so far, so an accepted case must not follow a refused one
        // with the same key and value. That is why the unused proxy port "0" comes before the used
        // one.
        EXPECT_EQ(testing_support::read_file(log).find(line) != std::string::npos, !c.reads);
        // Writes the whole record afresh, so the next case starts with a single changed value.
        ASSERT_TRUE(settings::site_record_write("Shop", stored_general(), stored_connection(), stored_advanced()));
    }
    // A check box is 0 or 1: any other stored value is refused, with its key.
    struct Flag {
        const char* name;
        std::string key;
        // Needs 64 bits for 4294967296, which is 2 to the power of 32. Its low 32 bits are all 0,
        // so a reader that narrowed the value before checking it would take it for a permitted 0.
        std::int64_t value;
        bool reads;
    } flags[] = {
        {"passive on", core::key::ftp_passive, 1, true},
        {"passive 2", core::key::ftp_passive, 2, false},
        {"passive past 32 bits", core::key::ftp_passive, 4294967296, false},
        {"proxy -1", core::key::ftp_proxy_use, -1, false},
        {"dial-up 7", core::key::connection_dialup, 7, false},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.name);
        core::cfgi_replace("Shop_config", f.key, f.value);
        auto s = settings::site_connect_read("Shop");
        EXPECT_EQ(s.has_value(), f.reads);
        // Of the passive cases only the one holding 1 gives settings, hence the fixed value.
        if (s && f.key == core::key::ftp_passive) {
            EXPECT_EQ(s->passive, 1);
        }
        core::global_facts().log.flush();
        const std::string line =
            "Shop: the stored " + f.key + " " + std::to_string(f.value) + " is refused: not 0 or 1";
        EXPECT_EQ(testing_support::read_file(log).find(line) != std::string::npos, !f.reads);
        ASSERT_TRUE(settings::site_record_write("Shop", stored_general(), stored_connection(), stored_advanced()));
    }
    // Without a record there is nothing to connect with. The dialog's readers, by contrast, answer
    // a missing record with new-site values.
    core::data().delete_chain("Shop_config");
    EXPECT_FALSE(settings::site_connect_read("Shop"));
}

// A record written before a key was added still connects: the key it
// lacks takes a new site's value, and that value is checked as a stored one.
TEST_F(Records, AKeyTheRecordLacksTakesANewSitesValue) {
    using settings::ConnectSettings;
    ASSERT_TRUE(settings::site_record_write("Shop", stored_general(), stored_connection(), stored_advanced()));
    // The settings of the complete record; each case below expects a copy of them with one field
    // changed.
    const ConnectSettings whole = *settings::site_connect_read("Shop");
    struct Case {
        const char* key;
        void (*takes_default)(ConnectSettings&);  // none: the record does not connect
    } cases[] = {
        {core::key::ftp_port, [](ConnectSettings& s) { s.port = 21; }},
        {core::key::ftp_retries, [](ConnectSettings& s) { s.retries = 5; }},
        {core::key::ftp_timeout, [](ConnectSettings& s) { s.timeout = 60; }},
        {core::key::ftp_passive, [](ConnectSettings& s) { s.passive = 0; }},
        {core::key::ftp_proxy_use, [](ConnectSettings& s) { s.proxy_use = 0; }},
        {core::key::ftp_proxy_host, [](ConnectSettings& s) { s.proxy_host = ""; }},
        {core::key::connection_noop, [](ConnectSettings& s) { s.noop = 90; }},
        {core::key::connection_dialup, [](ConnectSettings& s) { s.dialup = 0; }},
        {core::key::connection_account, [](ConnectSettings& s) { s.account = ""; }},
        {core::key::connection_attempts, [](ConnectSettings& s) { s.attempts = 99; }},
        {core::key::connection_delay, [](ConnectSettings& s) { s.delay = 10; }},
        // A new site's proxy port is "0", which a proxy in use cannot have.
        {core::key::ftp_proxy_port, nullptr},
        // Nothing to connect to, nor anyone to log in as: a new site has neither.
        {core::key::ftp_host, nullptr},
        {core::key::ftp_username, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(settings::site_record_write("Shop", stored_general(), stored_connection(), stored_advanced()));
        int dropped = 0;
        for (const auto& r : core::data().walk("Shop_config")) {
            // The case gives only the key, so both kinds are tried: numbers from check boxes are
            // cfgi items, typed texts are cfg items.
            if (!core::is_cfg(r.term, c.key) && !core::is_cfgi(r.term, c.key)) continue;
            core::data().remove(r.ref);
            ++dropped;
        }
        // Shows that the key really was in the record, exactly once. Otherwise a case could
        // compare an untouched record.
        ASSERT_EQ(dropped, 1);
        std::optional<ConnectSettings> expected;
        // emplace() puts a copy of the full settings into the optional and returns a reference to
        // it, which the case then adjusts. With nullptr the optional stays empty, and so must the
        // result.
        if (c.takes_default) c.takes_default(expected.emplace(whole));
        EXPECT_EQ(settings::site_connect_read("Shop"), expected);
    }
}

TEST_F(Records, SmallReadersOfTheSiteDialog) {
    const std::vector<std::string> accounts = {"dsl", "modem"};
    EXPECT_EQ(settings::list_index_or_zero(accounts, "modem"), 1);
    // The comparison is case-sensitive, so "Modem" is not found. The result 0 is also the index of
    // the first entry, so a caller cannot tell the two apart.
    EXPECT_EQ(settings::list_index_or_zero(accounts, "Modem"), 0);
    EXPECT_EQ(settings::list_index_or_zero({}, "x"), 0);
    // Topics do not follow the page numbers: page 6 has topic 7, between page 2 with 6 and page 3
    // with 8. Pages 5 and 0 have none.
    const std::pair<int, std::optional<int>> topics[] = {{1, 5}, {2, 6}, {6, 7}, {3, 8}, {4, 9}, {5, {}}, {0, {}}};
    for (const auto& [page, topic] : topics) EXPECT_EQ(settings::site_help_topic(page), topic) << page;
}

}  // namespace
