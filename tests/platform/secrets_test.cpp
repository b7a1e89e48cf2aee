// The password verifier, and the secret service's answers when no service
// can answer: the session bus points at a socket nobody listens on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/gui.h"
#include "platform/secrets.h"

namespace {

// Before any bus connection is made.
const bool no_bus = [] {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brisklane-test-bus", 1);
    return true;
}();

TEST(PasswordVerifier, ChecksTypedPasswordsAndIsSaltedAndNeverBase64) {
    ASSERT_TRUE(no_bus);
    const std::string pw = "s3cret pass";
    std::string v = plat::password_verifier(pw);
    EXPECT_TRUE(plat::is_password_verifier(v));
    EXPECT_EQ(v.find(pw), std::string::npos);
    struct Case {
        const char* typed;
        bool right;
    } cases[] = {{"s3cret pass", true}, {"s3cret pas", false}, {"S3cret pass", false}, {"", false},
                 {"s3cret pass ", false}};
    for (const auto& c : cases) EXPECT_EQ(plat::password_verify(v, c.typed), c.right) << c.typed;
    // Slow on purpose: argon2id on one of the usual floors, so that guessing
    // from a stolen data file costs what stored hashes should; the floor of
    // 7 MiB and five passes, whose memory the processor's caches hold, costs
    // a connect half what 19 MiB and two passes cost.
    ASSERT_EQ(v.rfind("$argon2id$", 0), 0u) << v;
    auto number_after = [&](const std::string& tag) {
        auto at = v.find(tag);
        return at == std::string::npos ? 0L : std::stol(v.substr(at + tag.size()));
    };
    EXPECT_EQ(number_after("$m="), 7168L) << v;  // KiB
    EXPECT_GE(number_after("$m=") * number_after(",t="), 7168L * 5) << v;
    // Salted: the same password never gives the same verifier twice.
    EXPECT_NE(plat::password_verifier(pw), v);
    // The empty password has a verifier too.
    std::string empty = plat::password_verifier("");
    EXPECT_TRUE(plat::password_verify(empty, ""));
    EXPECT_FALSE(plat::password_verify(empty, "x"));
    // Base64 text (what old records hold) is no verifier and verifies nothing.
    for (const char* t : {"", "c2VjcmV0", "YQ", "$argon"}) {
        EXPECT_FALSE(plat::is_password_verifier(t)) << t;
        EXPECT_FALSE(plat::password_verify(t, "secret")) << t;
    }
}

TEST(SecretService, WithoutASessionBusEveryRequestIsUnavailableAtOnce) {
    plat::app_init();
    plat::secret_reset();
    plat::secret_set_timeout_ms(10000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plat::secret_read("A").status, plat::SecretStatus::unavailable);
    EXPECT_EQ(plat::secret_write("A", "pw"), plat::SecretStatus::unavailable);
    EXPECT_EQ(plat::secret_delete("A"), plat::SecretStatus::unavailable);
    EXPECT_EQ(plat::secret_move("A", "B"), plat::SecretStatus::unavailable);
    // Refused by the missing bus, not by the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
