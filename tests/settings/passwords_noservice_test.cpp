// Site passwords when no secret service answers: the session bus points at
// a socket nobody listens on. One log line says so; every connect asks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/datafile.h"
#include "core/keys.h"
#include "platform/secrets.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "settings/passwords.h"
#include "settings/records.h"
#include "tests/support/fixture.h"
#include "tests/support/dialog_script.h"

namespace {

using settings::ConnectPassword;
using testing_support::DialogScript;

// Set while the program's statics are initialized, so the address is in place before a test body
// asks for a secret. The final 1 makes setenv replace an address inherited from the environment.
const bool no_bus = [] {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brisklane-test-bus", 1);
    return true;
}();

class NoSecretService : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        plat::secret_reset();
        plat::secret_set_timeout_ms(10000);
    }
    // Each log line adds 1 if it holds the text and 0 otherwise, so a repeated warning would be
    // counted again.
    int warnings() const {
        int n = 0;
        for (const auto& l : log_box_lines()) n += l.find("No secret service answers") != std::string::npos;
        return n;
    }
};

TEST_F(NoSecretService, SaysSoOnceAndAsksForTheRememberedPasswordAtEachConnect) {
    ASSERT_TRUE(no_bus);
    start();
    settings::SiteGeneral g;
    g.localdir = "/www";
    g.remotedir = "/";
    g.host = "h";
    g.user = "u";
    g.password = "kept pw";
    g.remember = 1;
    // The write must succeed although remember is 1 and no service can take the password; the
    // record then gets a verifier instead.
    ASSERT_TRUE(settings::site_record_write("A", g, {}, {}));
    // The typed password can still be checked.
    std::string field = core::cfg_get("A_config", core::key::ftp_password).value_or("");
    EXPECT_TRUE(plat::password_verify(field, "kept pw"));
    EXPECT_EQ(settings::site_general_of("A")->password, "");

    // The second "kept pw" shows that a right answer is not reused: it is asked for again. "other"
    // fails against the verifier.
    for (const char* typed : {"kept pw", "kept pw", "other"}) {
        // A new script for each pass, so seen counts that connect's dialogs alone.
        DialogScript script;
        script.then([typed](plat::Win d) {
            plat::set_text(plat::child_by_id(d, 11001), typed);
            plat::click(plat::child_by_id(d, 1));
        });
        ConnectPassword c = settings::site_password_for_connect("A");
        EXPECT_TRUE(c.asked);
        EXPECT_EQ(c.result, std::string(typed) == "kept pw" ? ConnectPassword::ok : ConnectPassword::wrong);
        EXPECT_EQ(script.seen.size(), 1u);
    }
    // One save, one read and three connects leave a single warning.
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(log_text().find("kept pw"), std::string::npos);
}

}  // namespace
