// A secret service that never answers: the start-up goes on without it, a
// scheduled task says that the service did not answer, and a run that never
// connected logs no "finished".
#include <gtest/gtest.h>

#include <string>

#include "core/base64.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/keys.h"
#include "platform/loop.h"
#include "platform/secrets.h"
#include "platform/testing.h"
#include "settings/passwords.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "tests/support/session_fixture.h"
#include "tests/support/silent_keyring.h"

namespace {

class SilentKeyring : public testing_support::AppTest {
protected:
    void SetUp() override {
        if (!testing_support::silent_secret_service()) GTEST_SKIP() << "no private bus with a silent service here";
        AppTest::SetUp();
        plat::secret_reset();
        plat::set_clock([this] { return now_; });
    }
    void TearDown() override {
        plat::secret_set_timeout_ms(30000);
        AppTest::TearDown();
    }
    bool logged(const std::string& line) const {
        for (const auto& l : log_box_lines())
            if (l == line) return true;
        return false;
    }
    plat::LocalTime now_{2001, 3, 5, 12, 0, 30};
};

TEST_F(SilentKeyring, StartUpGoesOnAndAScheduledTaskSaysTheServiceDidNotAnswer) {
    // "S" remembers its password; "B" still holds one in the old encoded form.
    std::string s = testing_support::site_chains(
        "S", session_test::site_config({{core::key::ftp_password_remember, "1"}}) +
                 "cfgi(\"idc_advanced_scheduler1\",1)\ncfg(\"idc_advanced_scheduler1_time\",\"12:01\")\n"
                 "cfgi(\"idc_advanced_scheduler1_action\",0)\n");
    std::string b = testing_support::site_chains(
        "B", session_test::site_config(
                 {{core::key::ftp_password, core::base64_encode("old B")}, {core::key::ftp_password_remember, "1"}}));
    // Long enough that a start-up waiting for these answers would still be
    // waiting when start() returns.
    plat::secret_set_timeout_ms(1500);
    start(testing_support::new_program_folder(testing_support::shipped_source() + s + b));
    EXPECT_NE(core::global_facts().main_timer, 0);
    EXPECT_TRUE(settings::passwords_migrating()) << "the start-up waited for the keyring";
    EXPECT_EQ(core::cfg_get("B_config", core::key::ftp_password), core::base64_encode("old B"))
        << "the start-up waited for the keyring";

    // The task's own request gives up soon; the run never connects.
    plat::secret_set_timeout_ms(50);
    now_ = plat::LocalTime{2001, 3, 5, 12, 1, 0};
    plat::send(main_, plat::Event::timer(core::global_facts().main_timer));
    EXPECT_TRUE(logged("08S: scheduler task activated"));
    EXPECT_TRUE(logged("05S: scheduler task ended: the secret service did not answer")) << log_text();
    EXPECT_FALSE(logged("05S: scheduler task ended: it needs a remembered password"));
    EXPECT_FALSE(logged("08Updating finished"));

    // The start-up's moves end when their requests give up: the old password
    // leaves the record all the same, as a verifier.
    for (int i = 0; i < 400 && settings::passwords_migrating(); ++i) plat::process_pending_wait(20);
    ASSERT_FALSE(settings::passwords_migrating());
    EXPECT_TRUE(plat::password_verify(core::cfg_get("B_config", core::key::ftp_password).value_or(""), "old B"));
    EXPECT_TRUE(logged("05B: the password could not be stored in the secret service; it is asked for at connect"));
    // Moving the old entries waits for an answering service at a later start.
    EXPECT_TRUE(core::cfgi_record("_options_", core::key::datafile_old_keys));
}

}  // namespace
