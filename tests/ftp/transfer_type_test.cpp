// TYPE I before a transfer: sent on the first transfer of a connection and
// on the first after any line that may have changed the type, and again
// after a refusal; left out in between, with every byte still exact.
#include <algorithm>
#include <filesystem>

#include "tests/support/ftp_fixture.h"

namespace ftp_test {
namespace {

namespace fs = std::filesystem;

class TransferType : public FtpTest {
protected:
    long types_since(std::size_t from) const {
        return std::count(debug_.begin() + static_cast<long>(from), debug_.end(), std::string(sent_line("TYPE I\n")));
    }
};

TEST_F(TransferType, SentWhereTheTypeMayNotBeImage) {
    std::string root = path("root"), local = path("local");
    fs::create_directory(root);
    fs::create_directory(local);
    Pyftpd server;
    ASSERT_TRUE(server.start(root));
    // CR, LF and every byte value: a transfer in ASCII type would change them.
    const std::string bytes = pattern(3000, 7);
    write_file(local + "/up.bin", bytes);
    write_file(root + "/down.bin", bytes);

    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::vector<long> types;  // TYPE I lines sent by each step
    };
    const std::vector<Case> cases = {
        {"transfers_one_after_another", {"up", "down", "list", "up"}, {1, 0, 0, 0}},
        {"commands_that_keep_the_type", {"up", "noop", "cwd", "mkd", "pwd", "down"}, {1, 0, 0, 0, 0, 0}},
        {"owner_sets_ascii", {"up", "type A", "up", "down"}, {1, 0, 1, 0}},
        {"site_command", {"down", "site", "down"}, {1, 0, 1}},
        {"new_connection", {"up", "reconnect", "up"}, {1, 0, 1}},
    };
    for (int passive : {0, 1}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (passive ? " passive" : " active"));
            ftp::Conn c = 0;
            auto connect = [&] {
                c = open(server.port());
                ASSERT_NE(c, 0u);
                ASSERT_EQ(answer_of([&] { ftp::ftplay_login(c, "user", "secret", ""); }), "ok");
            };
            connect();
            for (std::size_t i = 0; i < k.steps.size(); ++i) {
                const std::string& step = k.steps[i];
                SCOPED_TRACE(step);
                fs::remove(root + "/up.bin");
                fs::remove(local + "/down.bin");
                std::size_t from = debug_.size();
                std::string a = "ok";
                if (step == "reconnect") connect();
                if (step == "up") a = answer_of([&] { ftp::ftplay_upload(c, local + "/up.bin", "/up.bin", passive); });
                if (step == "down")
                    a = answer_of([&] { ftp::ftplay_download(c, local + "/down.bin", "/down.bin", 0, passive); });
                if (step == "list")
                    a = answer_of([&] { ftp::ftplay_list_folder(c, local + "/files.lst", "/", passive); });
                if (step == "noop") a = answer_of([&] { ftp::ftplay_noop(c); });
                if (step == "cwd") a = answer_of([&] { ftp::ftplay_cwd(c, "/"); });
                if (step == "mkd") a = answer_of([&] { ftp::ftplay_mkd(c, "/made"); });
                if (step == "pwd") a = answer_of([&] { ftp::ftplay_pwd(c); });
                if (step == "type A") a = answer_of([&] { ftp::ftplay_type(c, "A"); });
                if (step == "site") a = answer_of([&] { ftp::ftplay_site(c, "HELP"); });
                EXPECT_TRUE(starts(a, "ok")) << a;
                EXPECT_EQ(types_since(from), k.types[i]);
                if (step == "up") {
                    EXPECT_TRUE(read_file(root + "/up.bin") == bytes);
                }
                if (step == "down") {
                    EXPECT_TRUE(read_file(local + "/down.bin") == bytes);
                }
            }
            fs::remove_all(root + "/made");
        }
    }
}

TEST_F(TransferType, RefusedTypeIsAskedAgain) {
    FakeServer fake;
    ASSERT_TRUE(fake.start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv", "send 504 no type\\r\\n", "recv",
                            "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept", "send 150 here\\r\\n",
                            "data abc", "dataclose", "send 226 done\\r\\n", "hold"},
                           dir()));
    ftp::Conn c = open(fake.port());
    ASSERT_NE(c, 0u);
    std::string target = path("files.lst");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_list_folder(c, target, "/", 1); }), "error_rep 504 504 no type\n");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_list_folder(c, target, "/", 1); }), "ok");
    EXPECT_EQ(read_file(target), "abc");
    auto log = fake.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "got TYPE I"), 2);
}

}  // namespace
}  // namespace ftp_test
