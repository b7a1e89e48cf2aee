// Site passwords against a real secret service: gnome-keyring in the private
// D-Bus session that scripts/test.sh starts. Without that session these
// tests are skipped, so they never touch a user's own keyring.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/app.h"
#include "core/base64.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/secrets.h"
#include "platform/store.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "settings/passwords.h"
#include "settings/records.h"
#include "settings/site_fields.h"
#include "tests/support/fixture.h"
#include "tests/support/dialog_fields.h"
#include "tests/support/dialog_script.h"
#include "tests/support/fake_engine.h"
#include "tools/datafile.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/session_fixture.h"

namespace site_id = settings::site_id;

namespace {

using settings::ConnectPassword;
using testing_support::DialogScript;

// Types text into the password question and presses OK.
DialogScript::Step type(const std::string& text) {
    return [text](plat::Win d) {
        plat::set_text(plat::child_by_id(d, 11001), text);
        plat::click(plat::child_by_id(d, 1));
    };
}

class Passwords : public session_test::SessionTest {
protected:
    void SetUp() override {
        if (!std::getenv("BL_PRIVATE_KEYRING")) GTEST_SKIP() << "needs the private keyring of scripts/test.sh";
        SessionTest::SetUp();
        plat::secret_reset();
        plat::secret_set_timeout_ms(10000);
    }
    void TearDown() override {
        plat::secret_reset();
        AppTest::TearDown();
    }
    // A program folder whose data file holds sites with these config lines.
    void start_with(const std::string& chains) { start(testing_support::new_program_folder(testing_support::shipped_source() + chains)); }
    // Runs the loop until the start-up's moves have ended.
    static void migrated() {
        for (int i = 0; i < 500 && settings::passwords_migrating(); ++i) plat::process_pending_wait(20);
        ASSERT_FALSE(settings::passwords_migrating());
    }
    std::string field(const std::string& site) {
        return core::cfg_get(site + "_config", core::key::ftp_password).value_or("(none)");
    }
    static settings::SiteGeneral general(const std::string& password, int remember) {
        settings::SiteGeneral g;
        g.localdir = "/www";
        g.remotedir = "/";
        g.host = "127.0.0.1";
        g.user = "web";
        g.password = password;
        g.remember = remember;
        g.types = {"*.htm\tupload\tdownload\tASCII\t-no-"};
        return g;
    }
    void save(const std::string& site, const std::string& password, int remember) {
        ASSERT_TRUE(settings::site_record_write(site, general(password, remember), {}, {}));
    }
    static plat::SecretStatus secret_of(const std::string& site) {
        return plat::secret_read(settings::site_secret_key(site)).status;
    }
    // A program folder whose site "Shop" remembers its password and logs in
    // at a server that records the lines it gets and refuses the login.
    // The data file's own id, made before: its old entries still to be moved.
    static std::string with_id(std::string source, const std::string& id) {
        const std::string options = "chain \"_options_\"\n";
        source.insert(source.find(options) + options.size(),
                      "cfg(\"idc_datafile_id\",\"" + id + "\")\ncfgi(\"idc_datafile_old_keys\",1)\n");
        return source;
    }
    std::string shop_folder(ftp_test::FakeServer& server, ftp_test::TempDir& dir, const std::string& id = "",
                            const std::string& field = "") {
        EXPECT_TRUE(server.start({"send 220 ready\\r\\n", "recv", "send 331 password\\r\\n", "recv",
                                  "send 530 refused\\r\\n", "hold"},
                                 dir.path()));
        std::string source = testing_support::shipped_source();
        if (!id.empty()) source = with_id(source, id);
        auto tip = source.find("cfgi(\"idc_behavior_show\",1)");  // no tip of the day to answer
        if (tip != std::string::npos) source[tip + 25] = '0';
        return testing_support::new_program_folder(
            source + testing_support::site_chains(
                         "Shop", session_test::site_config({{core::key::ftp_port, std::to_string(server.port())},
                                                            {core::key::ftp_password, field},
                                                            {core::key::ftp_password_remember, "1"}})));
    }
    // Starts folder with "Shop" selected, connects, closes; what the question asked.
    std::size_t connect_shop(const std::string& folder) {
        start(folder);
        return connect_started_shop();
    }
    std::size_t connect_started_shop() {
        plat::list_select(core::global_facts().site_list, app::site_list_index("Shop"));
        DialogScript script;
        script.then(type("typed-pw"));
        transfer::FtpSession* s = nullptr;
        std::string site;
        transfer::ftp_session_get(s, site);
        close();
        core::globals_reset();
        return script.seen.size();
    }
    static std::string pass_line(const ftp_test::FakeServer& server) {
        for (const auto& l : server.log())
            if (l.rfind("got PASS", 0) == 0) return l;
        return "(no PASS)";
    }
};

TEST_F(Passwords, TwoDataFilesWithOneSiteNameEachSendTheirOwnPassword) {
    ftp_test::TempDir dir_a("pw-a"), dir_b("pw-b");
    ftp_test::FakeServer server_a, server_b;
    std::string a = shop_folder(server_a, dir_a), b = shop_folder(server_b, dir_b);
    for (auto [folder, pw] : {std::pair{a, "alpha-pw"}, std::pair{b, "beta-pw"}}) {
        start(folder);
        EXPECT_EQ(settings::site_password_store("Shop", pw, 1), "");
        close();
        core::globals_reset();
    }
    EXPECT_EQ(connect_shop(a), 0u);
    EXPECT_EQ(connect_shop(b), 0u);
    EXPECT_EQ(pass_line(server_a), "got PASS alpha-pw");
    EXPECT_EQ(pass_line(server_b), "got PASS beta-pw");
}

TEST_F(Passwords, AnEntryUnderTheBareSiteNameMovesOnceToItsDataFile) {
    ftp_test::TempDir dir_a("pw-a"), dir_b("pw-b");
    ftp_test::FakeServer server_a, server_b;
    std::string a = shop_folder(server_a, dir_a), b = shop_folder(server_b, dir_b);
    // b started before: its start-up found no old entry to move, and is let
    // end before the close. A start-up closed before its moves were done
    // makes them at the next start, and would then take a later entry.
    start(b);
    migrated();
    EXPECT_FALSE(core::cfgi_record("_options_", core::key::datafile_old_keys));
    close();
    core::globals_reset();
    // An older version kept a's password under the bare name; a first start
    // without an answering service leaves it there.
    ASSERT_EQ(plat::secret_write("Shop", "old-pw"), plat::SecretStatus::ok);
    plat::secret_set_timeout_ms(0);
    plat::set_secret_delay_ms(3000);  // no answer can come in time
    start(a);
    close();
    core::globals_reset();
    plat::secret_reset();
    plat::secret_set_timeout_ms(10000);
    EXPECT_EQ(plat::secret_read("Shop").password, "old-pw");
    // The next start moves it.
    start(a);
    migrated();
    EXPECT_EQ(settings::site_password_remembered("Shop"), "old-pw");
    EXPECT_EQ(plat::secret_read("Shop").status, plat::SecretStatus::not_found);
    close();
    core::globals_reset();
    // Moved once: a later entry under the bare name belongs to no data file
    // of this version, and neither a nor b reads it.
    ASSERT_EQ(plat::secret_write("Shop", "other-pw"), plat::SecretStatus::ok);
    EXPECT_EQ(connect_shop(a), 0u);
    EXPECT_EQ(connect_shop(b), 1u);  // nothing of its own: asked
    EXPECT_EQ(pass_line(server_a), "got PASS old-pw");
    EXPECT_EQ(pass_line(server_b), "got PASS typed-pw");
    EXPECT_EQ(plat::secret_read("Shop").password, "other-pw");
    plat::secret_delete("Shop");
}

// A kill right after the id was made keeps it: the secrets stored under it
// are found again.
TEST_F(Passwords, TheDataFilesNewIdIsCommittedAtOnce) {
    const std::string file =
        plat::path_join(testing_support::new_program_folder(testing_support::shipped_source()), "brisklane.dat");
    core::global_facts().data = plat::Store::open(file);
    const std::string key = settings::site_secret_key("X");
    core::global_facts().data.reset();  // closed with no later commit
    core::global_facts().data = plat::Store::open(file);
    EXPECT_EQ(settings::site_secret_key("X"), key);
    core::global_facts().data.reset();
}

// The start-up's move of an entry under the bare site name keeps a copy
// saved under the data file's key since: the old entry just goes.
TEST_F(Passwords, AnEntryUnderTheBareNameNeverOverwritesOneUnderTheDataFilesKey) {
    const std::string id = "0badcafe0badcafe0badcafe00000001";
    ftp_test::TempDir dir("pw");
    ftp_test::FakeServer server;
    std::string folder = shop_folder(server, dir, id);
    ASSERT_EQ(plat::secret_write("Shop", "old-pw"), plat::SecretStatus::ok);
    ASSERT_EQ(plat::secret_write(id + "/Shop", "new-pw"), plat::SecretStatus::ok);
    start(folder);
    migrated();
    EXPECT_EQ(settings::site_password_remembered("Shop"), "new-pw");
    EXPECT_EQ(plat::secret_read("Shop").status, plat::SecretStatus::not_found);
    EXPECT_FALSE(core::cfgi_record("_options_", core::key::datafile_old_keys));
    plat::secret_delete(id + "/Shop");
}

// A connect in the first moments after start, before the start-up's moves
// reached the site, finds its entry under the bare name and moves it; beside
// a verifier only when it is that password.
TEST_F(Passwords, AConnectBeforeTheStartUpsMoveFindsTheBareNameEntry) {
    const struct {
        const char* name;
        std::string field;
        std::size_t asked;
        const char* pass;
    } cases[] = {{"nothing_saved", "", 0, "got PASS old-pw"},
                 {"saved_the_same", plat::password_verifier("old-pw"), 0, "got PASS old-pw"},
                 {"saved_another", plat::password_verifier("typed-pw"), 1, "got PASS typed-pw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("0badcafe0badcafe0badcafe0000000") + c.name;
        ftp_test::TempDir dir("pw");
        ftp_test::FakeServer server;
        std::string folder = shop_folder(server, dir, id, c.field);
        ASSERT_EQ(plat::secret_write("Shop", "old-pw"), plat::SecretStatus::ok);
        int handed = 0;
        plat::set_secret_handed_hook([&handed] { ++handed; });
        plat::set_secret_delay_ms(1000);  // longer than a loaded machine's start-up
        start(folder);
        // Only the moves' first look is out, and its answer waits for the loop.
        ASSERT_TRUE(settings::passwords_migrating());
        ASSERT_LE(handed, 1);
        EXPECT_EQ(connect_started_shop(), c.asked);
        EXPECT_EQ(pass_line(server), c.pass);
        plat::secret_reset();
        if (c.asked == 0) {
            EXPECT_EQ(plat::secret_read(id + "/Shop").password, "old-pw");
            EXPECT_EQ(plat::secret_read("Shop").status, plat::SecretStatus::not_found);
        }
        plat::secret_delete(id + "/Shop");
        plat::secret_delete("Shop");
    }
}

TEST_F(Passwords, AnOlderRememberedCopyNeverBeatsTheSavedPassword) {
    start();
    for (const char* site : {"A", "C"}) save(site, "old-pw", 1);
    save("B", "same-pw", 1);
    // The service refuses the next saves: only verifiers take the passwords.
    plat::set_secret_writes_refused(true);
    for (const char* site : {"A", "C"}) save(site, "new-pw", 1);
    save("B", "same-pw", 1);
    plat::set_secret_writes_refused(false);
    EXPECT_TRUE(plat::password_verify(field("A"), "new-pw"));

    // The dialog opens with an empty field, so its OK cannot write the old one back.
    EXPECT_EQ(settings::site_general_of("C")->password, "");
    EXPECT_EQ(secret_of("C"), plat::SecretStatus::not_found);

    // The old copy is neither sent nor shown: it goes, and the new one is asked for.
    {
        DialogScript script;
        script.then(type("new-pw"));
        ConnectPassword c = settings::site_password_for_connect("A");
        EXPECT_EQ(c.result, ConnectPassword::ok);
        EXPECT_EQ(c.password, "new-pw");
        EXPECT_TRUE(c.asked);
    }
    EXPECT_EQ(secret_of("A"), plat::SecretStatus::not_found);
    EXPECT_NE(log_text().find("A: the remembered password is older than the saved one and was removed"),
              std::string::npos);
    EXPECT_EQ(settings::site_general_of("A")->password, "");
    // A copy that is the saved password still serves without a question.
    DialogScript none;
    ConnectPassword b = settings::site_password_for_connect("B");
    EXPECT_EQ(b.password, "same-pw");
    EXPECT_FALSE(b.asked);
    EXPECT_EQ(settings::site_general_of("B")->password, "same-pw");
}

TEST_F(Passwords, EditKeepsTheStoredPasswordUnlessOneIsTyped) {
    ftp_test::TempDir dir("pw-edit");
    ftp_test::Pyftpd server;
    ASSERT_TRUE(server.start(dir.path()));
    start();
    migrated();
    // Sites as the dialog made them: this folder, pyftpdlib's account.
    auto make = [&](const std::string& site, const std::string& pw, int remember) {
        auto g = general(pw, remember);
        g.localdir = folder_;
        g.user = "user";
        ASSERT_TRUE(settings::site_record_write(site, g, {}, {}));
    };
    make("R", "secret", 1);
    make("N", "secret", 0);
    app::site_list_fill();
    const std::string verifier = field("N");
    // Edits site with step; yes answers the "do not remember" question.
    auto edit = [&](const std::string& site, bool yes, std::function<void(plat::Win)> step) {
        plat::list_select(core::global_facts().site_list, app::site_list_index(site));
        DialogScript script;
        script.then(std::move(step));
        if (yes) script.then(testing_support::press(1));
        plat::send(main_, plat::Event::menu(core::cmd_site_edit));
        EXPECT_EQ(script.pending(), 0u);
    };
    auto port_only = [&](plat::Win d) {
        EXPECT_EQ(testing_support::shown(d, site_id::password), "");
        testing_support::type_over(d, site_id::port, std::to_string(server.port()));
        testing_support::push(d, 1);
        EXPECT_FALSE(plat::alive(d));
    };
    // Not remembered: the verifier stays, and only the right password connects.
    edit("N", true, port_only);
    EXPECT_EQ(field("N"), verifier);
    EXPECT_EQ(core::cfg_get("N_config", core::key::ftp_port), std::to_string(server.port()));
    {
        DialogScript script;
        script.then(type("secret"));
        EXPECT_EQ(settings::site_password_for_connect("N").result, ConnectPassword::ok);
    }
    // Remembered, but the field opened empty (the service did not answer in
    // time): OK keeps the remembered copy, and a connect logs in without a question.
    plat::secret_set_timeout_ms(0);
    edit("R", false, port_only);
    plat::secret_reset();
    plat::secret_set_timeout_ms(10000);
    for (int i = 0; i < 10; ++i) plat::process_pending_wait(20);  // the late answer arrives unawaited
    EXPECT_EQ(settings::site_password_remembered("R"), "secret");
    {
        DialogScript none;
        command(core::cmd_connect);
        EXPECT_TRUE(none.seen.empty());
        EXPECT_EQ(count("08R: connected and logged-in"), 1);
        command(core::cmd_disconnect);
    }
    // A rename with the field left empty takes the copy along; one with a
    // typed password stores that and leaves nothing under the old name.
    edit("R", false, [](plat::Win d) {
        testing_support::type_over(d, site_id::password, "");
        testing_support::type_over(d, site_id::name, "R2");
        testing_support::push(d, 1);
    });
    EXPECT_EQ(secret_of("R"), plat::SecretStatus::not_found);
    EXPECT_EQ(settings::site_password_remembered("R2"), "secret");
    edit("R2", false, [](plat::Win d) {
        testing_support::type_over(d, site_id::password, "typed");
        testing_support::type_over(d, site_id::name, "R3");
        testing_support::push(d, 1);
    });
    EXPECT_EQ(secret_of("R2"), plat::SecretStatus::not_found);
    EXPECT_EQ(settings::site_password_remembered("R3"), "typed");
    // No longer remembered with the field empty: the copy becomes a verifier.
    edit("R3", true, [](plat::Win d) {
        testing_support::type_over(d, site_id::password, "");
        testing_support::choose_tab(d, 10160, "Server");
        testing_support::tick(d, site_id::remember);
        testing_support::push(d, 1);
    });
    EXPECT_EQ(secret_of("R3"), plat::SecretStatus::not_found);
    EXPECT_TRUE(plat::password_verify(field("R3"), "typed"));

    // An empty password that was never remembered stays the empty one; a
    // remembered one the service has lost leaves nothing to keep, so clearing
    // "Remember password" with the field empty asks for one and keeps the record.
    make("E", "", 0);
    make("L", "lost", 1);
    plat::secret_delete(settings::site_secret_key("L"));
    app::site_list_fill();
    edit("E", true, port_only);
    EXPECT_EQ(field("E"), "");
    EXPECT_EQ(core::cfgi_get("E_config", core::key::ftp_password_remember), 0);
    boxes_.clear();
    edit("L", false, [&](plat::Win d) {
        testing_support::choose_tab(d, 10160, "Server");
        testing_support::tick(d, site_id::remember);
        testing_support::push(d, 1);
        EXPECT_TRUE(plat::alive(d));
        EXPECT_TRUE(testing_support::focus_on(d, site_id::password));
        testing_support::push(d, 2);
    });
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Password must be non-empty");
    EXPECT_EQ(field("L"), "");
    EXPECT_EQ(core::cfgi_get("L_config", core::key::ftp_password_remember), 1);
}

TEST_F(Passwords, ARememberedPasswordLivesInTheSecretServiceAndMovesWithItsSite) {
    start();
    save("A", "first pw", 1);
    EXPECT_EQ(field("A"), "");
    EXPECT_EQ(settings::site_password_remembered("A"), "first pw");
    EXPECT_EQ(settings::site_general_of("A")->password, "first pw");

    // Saving again replaces it.
    save("A", "second pw", 1);
    EXPECT_EQ(settings::site_password_remembered("A"), "second pw");

    settings::site_password_rename("A", "B");
    EXPECT_EQ(settings::site_password_remembered("A"), "");
    EXPECT_EQ(settings::site_password_remembered("B"), "second pw");

    // Connecting takes it without a question.
    core::data().delete_chain("A_config");
    save("B", "second pw", 1);
    DialogScript none;
    ConnectPassword c = settings::site_password_for_connect("B");
    EXPECT_EQ(c.result, ConnectPassword::ok);
    EXPECT_EQ(c.password, "second pw");
    EXPECT_FALSE(c.asked);

    settings::site_password_forget("B");
    EXPECT_EQ(secret_of("B"), plat::SecretStatus::not_found);
    // Not remembering any more drops the service's copy.
    save("C", "third", 1);
    save("C", "third", 0);
    EXPECT_EQ(secret_of("C"), plat::SecretStatus::not_found);
    EXPECT_TRUE(log_text().find("No secret service") == std::string::npos);
}

TEST_F(Passwords, ATimeOutEndsThatRequestAloneAndIsLoggedAndTheNextAsksAgain) {
    start();
    save("A", "a pw", 1);
    plat::secret_set_timeout_ms(100);
    plat::set_secret_delay_ms(3000);  // no answer can come in time
    EXPECT_EQ(plat::secret_read(settings::site_secret_key("A")).status, plat::SecretStatus::timed_out);
    EXPECT_EQ(settings::site_password_remembered("A"), "");
    EXPECT_NE(log_text().find("A: the secret service did not answer in time"), std::string::npos);
    // A save that could not reach the service keeps a verifier and says so.
    EXPECT_TRUE(plat::is_password_verifier(settings::site_password_store("B", "b pw", 1)));
    EXPECT_NE(log_text().find("B: the password could not be stored in the secret service; it is asked for at connect"),
              std::string::npos);
    // The next request asks the service again.
    plat::set_secret_delay_ms(0);
    plat::secret_set_timeout_ms(10000);
    EXPECT_EQ(plat::secret_read(settings::site_secret_key("A")).password, "a pw");
}

TEST_F(Passwords, ARequestGivenUpBeforeTheServiceBeganItIsNeverMadeLater) {
    start();
    plat::secret_set_timeout_ms(50);
    plat::set_secret_delay_ms(500);
    EXPECT_EQ(plat::secret_write("given up", "late pw"), plat::SecretStatus::timed_out);
    // The service reaches this request only after the given-up one's turn.
    plat::secret_set_timeout_ms(10000);
    EXPECT_EQ(plat::secret_read("given up").status, plat::SecretStatus::not_found) << "the late write was made";
}

TEST_F(Passwords, NothingOfTheProgramRunsWhileAKeyringRequestWaits) {
    start();
    bool waiting = false;
    std::vector<std::string> ran;
    plat::Win w = plat::create_child(main_, 0, plat::Rect{0, 0, 1, 1}, "", plat::st_invisible,
                                     [&](plat::Win, const plat::Event& e) {
                                         if (e.kind == plat::Ev::user) ran.push_back(waiting ? "user inside" : "user");
                                         if (e.kind == plat::Ev::timer) ran.push_back(waiting ? "tick inside" : "tick");
                                         return plat::Answer::done();
                                     });
    int timer = plat::timer_start(w, 1);
    plat::post(w, plat::Event::user(1, 0));
    // A command given meanwhile, as the menu gives it.
    plat::post(main_, plat::Event::menu(core::cmd_view_logbox));
    auto logbox = core::cfgi_get("_view_", "logbox");
    plat::set_secret_delay_ms(300);
    waiting = true;
    EXPECT_EQ(plat::secret_write("A", "a pw"), plat::SecretStatus::ok);
    waiting = false;
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(core::cfgi_get("_view_", "logbox"), logbox) << "the command ran inside the request";
    for (int i = 0; i < 50 && ran.size() < 2; ++i) plat::process_pending_wait(20);
    plat::timer_kill(w, timer);
    EXPECT_EQ(ran.front(), "user");
    EXPECT_NE(std::find(ran.begin(), ran.end(), "tick"), ran.end());
    EXPECT_NE(core::cfgi_get("_view_", "logbox"), logbox) << "the command runs after the request";
}

TEST_F(Passwords, ASignalThatIsNoCloseDoesNotEndAWait) {
    start();
    save("A", "a pw", 1);
    // Not restarted: each one interrupts the wait.
    struct sigaction sa {}, before {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &before), 0);
    std::atomic<bool> waiting{true};
    pthread_t waiter = ::pthread_self();
    std::thread poker([&] {
        while (waiting) {
            ::pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    plat::set_secret_delay_ms(300);
    auto r = plat::secret_read(settings::site_secret_key("A"));
    waiting = false;
    poker.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(r.status, plat::SecretStatus::ok);
    EXPECT_EQ(r.password, "a pw");
}

// The start-up's moves go on from the loop; an answer that comes when its
// start is over (the program closed, or a later start runs) changes nothing.
TEST_F(Passwords, AnAnswerForAStartThatIsOverChangesNothing) {
    std::string source =
        testing_support::site_chains("X", session_test::site_config({{core::key::ftp_password_remember, "1"}}));
    std::string a = testing_support::new_program_folder(testing_support::shipped_source() + source);
    std::string b = testing_support::new_program_folder(testing_support::shipped_source() + source);
    plat::set_secret_delay_ms(200);
    start(a);  // its look for X's old entry is out
    close();
    int errors = 0;
    plat::set_error_handler([&errors](plat::Win, int) { ++errors; });
    for (int i = 0; i < 20; ++i) plat::process_pending_wait(20);
    EXPECT_EQ(errors, 0) << "an answer reached the closed data file";
    core::globals_reset();
    start(a);
    close();
    core::globals_reset();
    // b's own look gives up at once and leaves the old entries to its next
    // start; a's answer comes meanwhile.
    plat::secret_set_timeout_ms(0);
    start(b);
    plat::secret_set_timeout_ms(10000);
    for (int i = 0; i < 25; ++i) plat::process_pending_wait(20);
    EXPECT_FALSE(settings::passwords_migrating());
    EXPECT_TRUE(core::cfgi_record("_options_", core::key::datafile_old_keys)) << "a's answer moved b on";
}

TEST_F(Passwords, AStartUpMoveAnsweredAfterTheSiteWasSavedKeepsTheSavedPassword) {
    int handed = 0;
    plat::set_secret_handed_hook([&handed] { ++handed; });
    plat::set_secret_delay_ms(300);
    start_with("chain \"R_config\"\ncfg(\"idc_ftp_password\",\"" + core::base64_encode("old R") +
               "\")\ncfgi(\"idc_ftp_password_remember\",1)\n");
    // The look for an old entry, then the old password's move to the service.
    for (int i = 0; i < 100 && handed < 2; ++i) plat::process_pending_wait(20);
    ASSERT_EQ(handed, 2);
    save("R", "new R", 0);  // before the move is answered
    migrated();
    EXPECT_TRUE(plat::password_verify(field("R"), "new R")) << field("R");
}

// The user's situation: an old data file whose site still holds its
// password in the old encoded form, the tip of the day on, a slow secret
// service and a task due at the next minute.
TEST_F(Passwords, StartUpWithASlowServiceFinishesRunsTheTaskCommitsTheMigrationAndShowsTheTip) {
    plat::LocalTime now{2001, 3, 5, 12, 0, 30};
    plat::set_clock([&now] { return now; });
    plat::set_secret_delay_ms(300);
    std::string site = "chain \"M_config\"\ncfg(\"idc_ftp_host\",\"127.0.0.1\")\ncfg(\"idc_ftp_password\",\"" +
                       core::base64_encode("old M") +
                       "\")\ncfgi(\"idc_ftp_password_remember\",1)\n"
                       "cfgi(\"idc_advanced_scheduler1\",1)\ncfg(\"idc_advanced_scheduler1_time\",\"12:01\")\n"
                       "cfgi(\"idc_advanced_scheduler1_action\",9)\n";  // activated, then nothing to start
    std::string folder = testing_support::new_program_folder(testing_support::shipped_source() + site);
    DialogScript script;
    bool created_first = false;
    script.then([&](plat::Win d) {
        created_first = core::global_facts().main_timer != 0;
        plat::click(plat::child_by_id(d, 2));
    });
    start(folder);
    for (int i = 0; i < 100 && script.seen.empty(); ++i) plat::process_pending_wait(20);
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].title, "Tip of the day");
    EXPECT_TRUE(created_first) << "the tip opened inside the main window's creation";
    migrated();

    // Committed, not only changed: a copy of the file as it is on disk has it.
    std::string copy = folder + "/copy.dat";
    std::filesystem::copy_file(folder + "/brisklane.dat", copy);
    std::string on_disk = dump_data_file(copy);
    EXPECT_NE(on_disk.find("cfg(\"idc_ftp_password\",\"\")"), std::string::npos) << on_disk;
    EXPECT_EQ(on_disk.find(core::base64_encode("old M")), std::string::npos);
    plat::set_secret_delay_ms(0);
    EXPECT_EQ(settings::site_password_remembered("M"), "old M");

    now = plat::LocalTime{2001, 3, 5, 12, 1, 0};
    plat::send(main_, plat::Event::timer(core::global_facts().main_timer));
    EXPECT_NE(log_text().find("M: scheduler task activated"), std::string::npos);
}

TEST_F(Passwords, DeletingASiteDeletesItsSecret) {
    start_with(testing_support::site_chains("A") + testing_support::site_chains("B"));
    save("A", "a pw", 1);
    save("B", "b pw", 1);
    plat::list_select(core::global_facts().site_list, app::site_list_index("A"));
    DialogScript script;
    script.then(testing_support::press(1));  // "Are you sure?" Yes
    plat::send(main_, plat::Event::menu(10212));
    EXPECT_FALSE(core::data().chain_exists("A_config"));
    EXPECT_EQ(secret_of("A"), plat::SecretStatus::not_found);
    EXPECT_EQ(settings::site_password_remembered("B"), "b pw");
}

TEST_F(Passwords, APasswordThatIsNotRememberedIsCheckedAgainstItsVerifier) {
    start();
    save("A", "typed pw", 0);
    EXPECT_TRUE(plat::is_password_verifier(field("A")));
    EXPECT_EQ(secret_of("A"), plat::SecretStatus::not_found);
    EXPECT_EQ(settings::site_general_of("A")->password, "");

    struct Case {
        const char* name;
        DialogScript::Step answer;
        ConnectPassword::Result result;
        std::string password;
    } cases[] = {
        {"right", type("typed pw"), ConnectPassword::ok, "typed pw"},
        {"wrong", type("typed PW"), ConnectPassword::wrong, ""},
        {"empty", type(""), ConnectPassword::wrong, ""},
        {"cancel", testing_support::press(2), ConnectPassword::cancelled, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript script;
        script.then(c.answer);
        ConnectPassword got = settings::site_password_for_connect("A");
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.password, c.password);
        EXPECT_TRUE(got.asked);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_TRUE(script.seen[0].contains("Enter password"));
    }
}

TEST_F(Passwords, AnOldBase64PasswordIsMovedOutOfTheRecordOnce) {
    auto site = [](const std::string& name, int remember) {
        return "chain \"" + name + "_config\"\ncfg(\"idc_ftp_host\",\"h\")\ncfg(\"idc_ftp_password\",\"" +
               core::base64_encode("old " + name) + "\")\ncfgi(\"idc_ftp_password_remember\"," +
               std::to_string(remember) + ")\ncfg(\"idc_ftp_port\",\"21\")\n";
    };
    auto keys = [](const std::string& s) {
        std::vector<std::string> out;
        for (const auto& r : core::data().walk(s + "_config")) out.push_back(r.term.args[0].s);
        return out;
    };
    // The start-up moves them.
    start_with(site("R", 1) + site("N", 0));
    migrated();
    EXPECT_EQ(field("R"), "");
    EXPECT_EQ(settings::site_password_remembered("R"), "old R");
    EXPECT_EQ(keys("R"),
              (std::vector<std::string>{core::key::ftp_host, core::key::ftp_password, core::key::ftp_password_remember,
                                        core::key::ftp_port}));  // replaced in place
    EXPECT_TRUE(plat::password_verify(field("N"), "old N"));
    EXPECT_EQ(secret_of("N"), plat::SecretStatus::not_found);

    // Read once: a second pass changes nothing.
    std::string verifier = field("N");
    EXPECT_FALSE(settings::site_password_migrate("R"));
    EXPECT_FALSE(settings::site_password_migrate("N"));
    EXPECT_EQ(field("N"), verifier);

    DialogScript script;
    script.then(type("old N"));
    EXPECT_EQ(settings::site_password_for_connect("N").result, ConnectPassword::ok);
}

TEST_F(Passwords, NoPasswordTextReachesTheDataFileOrTheLog) {
    const std::string remembered = "Rem-9f3k-pw", typed = "Typ-2q7z-pw";
    std::string old = "chain \"Old_config\"\ncfg(\"idc_ftp_password\",\"" + core::base64_encode("Old-5v1x-pw") +
                      "\")\ncfgi(\"idc_ftp_password_remember\",1)\n";
    start_with(old);
    migrated();
    save("R", remembered, 1);
    save("T", typed, 0);
    {
        DialogScript script;
        script.then(type(typed));
        EXPECT_EQ(settings::site_password_for_connect("T").result, ConnectPassword::ok);
        EXPECT_EQ(settings::site_password_for_connect("R").password, remembered);
    }
    close();
    std::string file = testing_support::read_file(folder_ + "/brisklane.dat");
    std::string log = log_text();
    ASSERT_FALSE(file.empty());
    for (const std::string& pw : {remembered, typed, std::string("Old-5v1x-pw")}) {
        for (const std::string& form : {pw, core::base64_encode(pw)}) {
            EXPECT_EQ(file.find(form), std::string::npos) << form;
            EXPECT_EQ(log.find(form), std::string::npos) << form;
        }
    }
}

}  // namespace
