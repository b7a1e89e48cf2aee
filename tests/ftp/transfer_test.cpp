// Transfers against real servers on loopback, active and passive, direct
// and through ftp-proxy: uploads, downloads, listings, folders made on the
// way, refusals, progress; and what a scripted server shows of the data
// connections.
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <iostream>
#include <thread>

#include "ftp/layer_internal.h"
#include "platform/files_stream.h"
#include "tests/support/failing_sockets.h"
#include "tests/support/ftp_fixture.h"

namespace ftp_test {
namespace {

namespace fs = std::filesystem;

struct Way {
    std::string server;  // one of all_servers
    bool proxy;
    int passive;
};

std::string name_of(const Way& s) {
    return test_name(s.server) + (s.proxy ? "_proxy" : "") + (s.passive ? "_passive" : "_active");
}

class Transfers : public FtpTest, public ::testing::WithParamInterface<Way> {
protected:
    void SetUp() override {
        FtpTest::SetUp();
        root_ = path("root");
        local_ = path("local");
        fs::create_directory(root_);
        fs::create_directory(local_);
        fs::permissions(root_, fs::perms::all);
        const Way& s = GetParam();
        std::string why = server_.start(s.server, root_, dir());
        ASSERT_TRUE(why.empty() || s.server != "pyftpdlib") << why;
        if (!why.empty()) GTEST_SKIP() << s.server << ": " << why;
        port_ = server_.port;
        user_ = server_.user;
        password_ = server_.password;
        login_port_ = port_;
        if (s.proxy) {
            std::string why = proxy_.start(port_, dir());
            if (!why.empty()) GTEST_SKIP() << "ftp-proxy: " << why;
            user_ += "@127.0.0.1:" + std::to_string(port_);
            login_port_ = proxy_.port();
        }
        conn_ = open(login_port_);
        ASSERT_NE(conn_, 0u);
        ASSERT_EQ(answer_of([&] { ftp::ftplay_login(conn_, user_, password_, ""); }), "ok");
    }
    int passive() const { return GetParam().passive; }
    // Gives the server's files to its user (vsftpd runs as that user).
    void hand_over() {
        AnyServer::own(GetParam().server, root_);
    }
    std::string upload(const std::string& local, const std::string& remote) {
        return answer_of([&] { ftp::ftplay_upload(conn_, local, remote, passive()); });
    }
    std::string download(const std::string& local, const std::string& remote) {
        return answer_of([&] { ftp::ftplay_download(conn_, local, remote, 0, passive()); });
    }
    // Sum of the progress counts of one direction since `from`.
    long progress_sum(std::size_t from, std::uint32_t direction) const {
        long sum = 0;
        for (std::size_t i = from; i < owner_->raw.size(); ++i)
            if (auto* p = std::get_if<ftp::ans::progress>(&owner_->raw[i]); p && p->direction == direction)
                sum += p->count;
        return sum;
    }
    // Progress answers come before the final answer, each for this file.
    void only_progress_before_the_end(std::size_t from, const std::string& file) const {
        for (std::size_t i = from; i + 1 < owner_->raw.size(); ++i) {
            auto* p = std::get_if<ftp::ans::progress>(&owner_->raw[i]);
            ASSERT_TRUE(p) << owner_->answers[i].second;
            EXPECT_EQ(p->local_file, file);
        }
    }
    // The MKD, PORT and store lines logged from debug entry `from` on.
    std::vector<std::string> commands_since(std::size_t from) const {
        std::vector<std::string> sent;
        for (std::size_t i = from; i < debug_.size(); ++i)
            for (const std::string& c : {sent_line("MKD"), sent_line("PORT"), sent_line("STOR"), sent_line("APPE")})
                if (starts(debug_[i], c)) sent.push_back(debug_[i]);
        return sent;
    }
    bool no_temp_files() const {
        for (const auto& e : fs::recursive_directory_iterator(local_))
            if (plat::leftover_name(e.path().filename().string())) return false;
        return true;
    }

    std::string root_, local_;
    AnyServer server_;
    FtpProxy proxy_;
    std::uint16_t port_ = 0, login_port_ = 0;
    std::string user_, password_;
    ftp::Conn conn_ = 0;
};

TEST_P(Transfers, UploadAndDownloadAreByteExact) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.bin", ""},
        {"small.txt", "line one\r\nline two\nlast line without end"},
        {"small.bin", pattern(3000, 7)},
        {"big.bin", pattern(5 * 1024 * 1024 + 17, 9)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        write_file(local_ + "/" + name, bytes);
        std::size_t from = owner_->raw.size();
        EXPECT_EQ(upload(local_ + "/" + name, "/" + name), "ok");
        EXPECT_EQ(progress_sum(from, 0), static_cast<long>(bytes.size()));
        only_progress_before_the_end(from, local_ + "/" + name);
        EXPECT_TRUE(read_file(root_ + "/" + name) == bytes) << "uploaded copy differs";

        std::string back = local_ + "/back-" + name;
        write_file(back, "old contents");
        from = owner_->raw.size();
        EXPECT_EQ(download(back, "/" + name), "ok");
        EXPECT_EQ(progress_sum(from, 1), static_cast<long>(bytes.size()));
        EXPECT_TRUE(read_file(back) == bytes) << "downloaded copy differs";
        only_progress_before_the_end(from, back);
    }
    EXPECT_TRUE(no_temp_files());
    if (HasFailure()) {
        for (std::size_t i = debug_.size() > 12 ? debug_.size() - 12 : 0; i < debug_.size(); ++i)
            std::cerr << "log: " << debug_[i];
        for (std::size_t i = owner_->answers.size() > 5 ? owner_->answers.size() - 5 : 0; i < owner_->answers.size(); ++i)
            std::cerr << "answer: " << owner_->answers[i].second << "\n";
    }
    EXPECT_TRUE(ftp::ftplay_inspect(conn_).reply_timers.empty());
    EXPECT_TRUE(ftp::ftplay_inspect(conn_).data_timers.empty());
}

TEST_P(Transfers, ListingGoesIntoTheListingFile) {
    write_file(root_ + "/first.txt", "1");
    write_file(root_ + "/second.txt", "22");
    hand_over();
    std::string listing = local_ + "/files.lst";
    EXPECT_EQ(answer_of([&] { ftp::ftplay_list_folder(conn_, listing, "/", passive()); }), "ok");
    std::string text = read_file(listing);
    EXPECT_NE(text.find("first.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("second.txt"), std::string::npos) << text;
    EXPECT_TRUE(logged(sent_line("LIST /\n")));
}

TEST_P(Transfers, StoreIntoFoldersThatDoNotExistYet) {
    write_file(local_ + "/f.txt", "deep");
    write_file(local_ + "/g.txt", "deeper");
    std::size_t from = debug_.size();
    EXPECT_EQ(upload(local_ + "/f.txt", "/d1/d2/f.txt"), "ok");
    EXPECT_EQ(read_file(root_ + "/d1/d2/f.txt"), "deep");
    std::vector<std::string> sent;
    for (const auto& d : commands_since(from))
        if (!starts(d, sent_line("PORT"))) sent.push_back(d);
    EXPECT_EQ(sent, (std::vector<std::string>{sent_line("MKD /d1\n"), sent_line("MKD /d1/d2\n"), sent_line("STOR /d1/d2/f.txt\n")}));
    // The second store into the same folders asks for none of them again.
    EXPECT_EQ(upload(local_ + "/g.txt", "/d1/d2/g.txt"), "ok");
    EXPECT_EQ(read_file(root_ + "/d1/d2/g.txt"), "deeper");
    EXPECT_EQ(debug_.back().find("MKD"), std::string::npos);
}

TEST_P(Transfers, DownloadCreatesTheLocalFolders) {
    write_file(root_ + "/r.bin", pattern(5000, 3));
    hand_over();
    EXPECT_EQ(download(local_ + "/x/y/r.bin", "/r.bin"), "ok");
    EXPECT_TRUE(read_file(local_ + "/x/y/r.bin") == pattern(5000, 3));
}

TEST_P(Transfers, FailedDownloadLeavesTheOldFile) {
    std::string target = local_ + "/keep.txt";
    write_file(target, "precious");
    std::string a = download(target, "/missing.txt");
    EXPECT_TRUE(starts(a, "error_rep 550 550 ")) << a;
    EXPECT_EQ(read_file(target), "precious");
    EXPECT_TRUE(no_temp_files());
    // The session goes on.
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(conn_); }), "ok");
}

TEST_P(Transfers, RefusedStore) {
    write_file(local_ + "/f.txt", "x");
    std::string a;
    if (GetParam().server == "pyftpdlib") {
        // A user who may only read.
        conn_ = open(login_port_);
        std::string user = GetParam().proxy ? "reader@127.0.0.1:" + std::to_string(port_) : "reader";
        ASSERT_EQ(answer_of([&] { ftp::ftplay_login(conn_, user, "secret", ""); }), "ok");
        a = upload(local_ + "/f.txt", "/f.txt");
        EXPECT_FALSE(fs::exists(root_ + "/f.txt"));
    } else {
        fs::create_directory(root_ + "/locked");
        fs::permissions(root_ + "/locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
        a = upload(local_ + "/f.txt", "/locked/f.txt");
        EXPECT_FALSE(fs::exists(root_ + "/locked/f.txt"));
    }
    EXPECT_TRUE(starts(a, "error_rep 55")) << a;
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(conn_); }), "ok");
}

TEST_P(Transfers, AppendAndStoreUnique) {
    write_file(root_ + "/log.txt", "head;");
    hand_over();
    write_file(local_ + "/tail.txt", "tail");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_append(conn_, local_ + "/tail.txt", "/log.txt", passive()); }), "ok");
    EXPECT_EQ(read_file(root_ + "/log.txt"), "head;tail");

    write_file(local_ + "/u.txt", "unique");
    std::string a = answer_of([&] { ftp::ftplay_store_unique(conn_, local_ + "/u.txt", passive()); });
    // The answer carries the server's own 150 line, or is a plain ok after a 125.
    EXPECT_TRUE(starts(a, "ok_str 150") || a == "ok") << a;
    bool found = false;
    for (const auto& e : fs::directory_iterator(root_))
        found |= e.is_regular_file() && read_file(e.path().string()) == "unique";
    EXPECT_TRUE(found);
}

TEST_P(Transfers, SendFailingInTheMiddleOfAnUpload) {
    std::string bytes = pattern(4 * 1024 * 1024, 5);
    write_file(local_ + "/big.bin", bytes);
    net_test::FailingSockets sockets;
    sockets.send_fails_after = 256 * 1024;  // only the data connection sends that much
    // The failure shows in the send call or in the next write notification.
    std::string a = upload(local_ + "/big.bin", "/big.bin");
    // Or the server's own reply, when the failure showed on the data connection first
    // (426, or 451 from pure-ftpd).
    EXPECT_TRUE(a == "error 10054 " + ftp::detail::ftplay_error_text(10054) || a == "error 8936 Not able to send data" ||
                starts(a, "error_rep 426 ") || starts(a, "error_rep 451 "))
        << a;
    std::vector<plat::ws::Socket> broken;
    for (const auto& [s, n] : sockets.sent)
        if (n >= *sockets.send_fails_after) broken.push_back(s);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_TRUE(sockets.closed.count(broken.front()));
    EXPECT_TRUE(ftp::ftplay_inspect(conn_).data_timers.empty());
    // The server may still end the broken transfer with its own reply; the
    // session then carries on.
    pump_until([] { return false; }, 300);
    sockets.send_fails_after.reset();
    EXPECT_EQ(upload(local_ + "/big.bin", "/again.bin"), "ok");
    EXPECT_TRUE(read_file(root_ + "/again.bin") == bytes);
}

TEST_P(Transfers, DataConnectionsKeepTheSystemsBufferSizes) {
    // A data socket with sizes of its own moves one segment at a time and
    // waits on each acknowledgement; in active mode as in passive the
    // system grows the buffers with the traffic.
    std::string bytes = pattern(1024 * 1024, 3);
    write_file(local_ + "/sized.bin", bytes);
    net_test::WatchedSockets sockets;
    EXPECT_EQ(upload(local_ + "/sized.bin", "/sized.bin"), "ok");
    EXPECT_EQ(download(local_ + "/sized-back.bin", "/sized.bin"), "ok");
    EXPECT_TRUE(read_file(local_ + "/sized-back.bin") == bytes);
    EXPECT_TRUE(sockets.buffer_sizes_set.empty()) << sockets.buffer_sizes_set.size() << " sockets given sizes";
}

// A local file that cannot be opened sends nothing: no PORT or PASV, no
// store that would empty the server's file.
TEST_P(Transfers, AnUnreadableSourceSendsNothing) {
    write_file(root_ + "/keep.txt", "kept");
    hand_over();
    std::string missing = local_ + "/missing.txt";
    std::size_t from = debug_.size();
    std::string a = upload(missing, "/keep.txt");
    EXPECT_TRUE(starts(a, "error 7002 ")) << a;
    EXPECT_NE(a.find(missing), std::string::npos) << a;
    for (std::size_t i = from; i < debug_.size(); ++i) EXPECT_FALSE(starts(debug_[i], sent_line())) << debug_[i];
    EXPECT_EQ(read_file(root_ + "/keep.txt"), "kept");
    // The session goes on.
    write_file(local_ + "/f.txt", "new");
    EXPECT_EQ(upload(local_ + "/f.txt", "/keep.txt"), "ok");
    EXPECT_EQ(read_file(root_ + "/keep.txt"), "new");
}

// A source that fails when read, after the store has begun, breaks the data
// connection: the server must not take what it got for the whole file.
TEST_P(Transfers, AReadErrorDuringAnUploadIsNoCompleteFile) {
    // pyftpdlib, and ftp-proxy in front of any server, take a reset data
    // connection for the end of the file; the others tell the two apart.
    if (GetParam().server == "pyftpdlib" || GetParam().proxy) GTEST_SKIP() << "the server cannot tell a reset from the end";
    std::string folder = local_ + "/a_folder";  // opens, but every read fails
    fs::create_directory(folder);
    std::size_t from = debug_.size();
    std::string a = upload(folder, "/f.txt");
    EXPECT_TRUE(starts(a, "error 7021 ")) << a;
    // The server's own reply to the store, taken after the answer.
    std::string reply;
    pump_until([&] {
        bool stored = false;
        for (std::size_t i = from; i < debug_.size(); ++i) {
            if (starts(debug_[i], sent_line("STOR"))) stored = true;
            else if (stored && starts(debug_[i], reply_line()) && debug_[i][3] != '1') reply = debug_[i];
        }
        return !reply.empty();
    });
    EXPECT_FALSE(starts(reply, reply_line("2"))) << reply;
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(conn_); }), "ok");
}

// Every server, straight and through the proxy, in both modes.
std::vector<Way> all_ways() {
    std::vector<Way> out;
    for (bool proxy : {false, true})
        for (const char* server : all_servers)
            for (int passive : {0, 1}) out.push_back(Way{server, proxy, passive});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Servers, Transfers, ::testing::ValuesIn(all_ways()),
                         [](const auto& info) { return name_of(info.param); });

// What the layer decides on its own side, against one server.
class ClientSide : public Transfers {};

TEST_P(ClientSide, AFailedListenSendsNoPort) {
    struct Case {
        const char* name;
        std::deque<int> bind_fails;
        std::string answer;  // its beginning
        std::size_t ports;   // PORT lines sent
    };
    const std::vector<Case> cases = {
        {"refused", {plat::ws::wsaeacces}, "error 10013 ", 0},
        {"port_in_use_once", {plat::ws::wsaeaddrinuse}, "ok", 1},
        // Past a stretch of held ports the system picks one.
        {"stretch_of_ports_in_use", std::deque<int>(21, plat::ws::wsaeaddrinuse), "ok", 1},
        {"every_port_in_use", std::deque<int>(30, plat::ws::wsaeaddrinuse), "error 10048 ", 0},
    };
    write_file(local_ + "/f.txt", "x");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        net_test::FailingSockets sockets;
        sockets.bind_fails = k.bind_fails;
        std::size_t from = debug_.size();
        std::string a = upload(local_ + "/f.txt", std::string("/") + k.name);
        EXPECT_TRUE(starts(a, k.answer)) << a;
        std::size_t ports = 0;
        for (const auto& c : commands_since(from)) ports += starts(c, sent_line("PORT"));
        EXPECT_EQ(ports, k.ports);
        // The sequence stopped there: the next command is answered on its own.
        EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(conn_); }), "ok");
    }
}

TEST_P(ClientSide, TheFolderWalkEndsWhereTheRestIsEmpty) {
    struct Case {
        const char* name;
        std::vector<std::string> made;  // folders the session asked for before
        std::string remote;
        std::string answer;  // its beginning
    };
    // Skipping the folders asked for before reaches an empty rest: the store
    // goes out at once.
    const std::vector<Case> cases = {
        {"last_piece_joined_names_a_made_folder", {"/a", "/ab"}, "/a/b", "ok"},
        {"trailing_slash", {"/d1"}, "/d1/", "error_rep 55"},
    };
    write_file(local_ + "/f.txt", "x");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        for (const auto& m : k.made) EXPECT_TRUE(starts(answer_of([&] { ftp::ftplay_mkd(conn_, m); }), "ok_str 257"));
        std::size_t from = debug_.size();
        std::string a = upload(local_ + "/f.txt", k.remote);
        EXPECT_TRUE(starts(a, k.answer)) << a;
        std::vector<std::string> sent;
        for (const auto& c : commands_since(from))
            if (!starts(c, sent_line("PORT"))) sent.push_back(c);
        EXPECT_EQ(sent, (std::vector<std::string>{sent_line("STOR ") + k.remote + "\n"}));
    }
}

TEST_P(ClientSide, DownloadsGetTheUmasksModeOrKeepTheModeTheyHad) {
    auto mode = [](const std::string& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777u; };
    write_file(root_ + "/page.htm", "page");
    write_file(root_ + "/run.cgi", "#!/bin/sh\n");
    write_file(local_ + "/run.cgi", "old");
    fs::permissions(local_ + "/run.cgi", fs::perms(0755));
    for (unsigned mask : {022u, 077u}) {
        SCOPED_TRACE(mask);
        const mode_t before = ::umask(static_cast<mode_t>(mask));
        fs::remove_all(local_ + "/new");
        EXPECT_EQ(download(local_ + "/new/page.htm", "/page.htm"), "ok");
        EXPECT_EQ(download(local_ + "/run.cgi", "/run.cgi"), "ok");
        ::umask(before);
        EXPECT_EQ(mode(local_ + "/new/page.htm"), 0666u & ~mask);
        EXPECT_EQ(mode(local_ + "/new"), 0777u & ~mask);
        EXPECT_EQ(mode(local_ + "/run.cgi"), 0755u) << "a replaced file keeps its mode";
        EXPECT_EQ(read_file(local_ + "/run.cgi"), "#!/bin/sh\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Pyftpdlib, ClientSide, ::testing::Values(Way{"pyftpdlib", false, 0}),
                         [](const auto& info) { return name_of(info.param); });

class ScriptedData : public FtpTest {
protected:
    ftp::Conn start(const std::vector<std::string>& script) {
        EXPECT_TRUE(fake_.start(script, dir()));
        return open(fake_.port());
    }
    FakeServer fake_;
};

TEST_F(ScriptedData, PassiveConnectsToTheControlPeerWhateverTheReplyNames) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.2", "recv", "send 200 type\\r\\n", "recv",
                         "accept", "send 150 here\\r\\n", "data listing", "dataclose", "send 226 done\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    std::string target = path("files.lst");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_list_folder(c, target, "/", 1); }), "ok");
    EXPECT_EQ(read_file(target), "listing");
    auto log = fake_.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "data from 127.0.0.1"), log.end());
    EXPECT_NE(log_file().find("Passive reply names 127.0.0.2; connecting to the server's address 127.0.0.1"),
              std::string::npos);
}

// A 227 that names no address and port is refused with its line, and no
// data connection is made: a port number past a byte was cut down to the
// server's own port, and a "-0" was read as 0, so that the data went to
// port 21, the server's control port.
TEST_F(ScriptedData, APassiveReplyThatIsNoAddressIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"pasvover 127.0.0.1", "Passive reply refused: \"127,0,0,1,"},
        {"send 227 Entering Passive Mode (127,0,0,1,-0,21)\\r\\n",
         "Passive reply refused: \"127,0,0,1,-0,21\" is no address and port"},
        {"send 227 Entering Passive Mode (127,0,0,999,4,1)\\r\\n",
         "Passive reply refused: \"127,0,0,999,4,1\" is no address and port"},
    };
    for (const auto& [step, line] : cases) {
        SCOPED_TRACE(step);
        TempDir d("pasv", dir());
        FakeServer fake;
        ASSERT_TRUE(fake.start({"send 220 hi\\r\\n", "recv", step, "recv", "send 200 type\\r\\n", "hold"}, d.path()));
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        std::string target = d / "files.lst";
        EXPECT_EQ(answer_of([&] { ftp::ftplay_list_folder(c, target, "/", 1); }),
                  "error_rep 200 VOVuzevi >> Unrecognized code\n");
        EXPECT_NE(log_file().find(line), std::string::npos) << log_file();
        EXPECT_FALSE(ftp::ftplay_inspect(c).data_up);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(ScriptedData, ActiveModeTakesTheDataConnectionOnlyFromTheServer) {
    // The stranger's connection waits with the server's until the server
    // announces the transfer.
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "send 200 port\\r\\n", "recv", "send 200 type\\r\\n", "recv",
                         "portconnect 127.0.0.2", "send 150 here\\r\\n", "waitclose", "portconnect 127.0.0.1",
                         "data good", "dataclose", "send 226 done\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    std::string target = path("f.bin");
    EXPECT_EQ(answers_of([&] { ftp::ftplay_download(c, target, "/f.bin", 0, 0); }, 1),
              (std::vector<std::string>{"ok"}));
    EXPECT_EQ(read_file(target), "good");
    auto log = fake_.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "data closed"), log.end());
    EXPECT_NE(log_file().find("Data connection from another host than the server refused"), std::string::npos);
}

// An upload's source is opened again when its transfer starts where the
// file held is not the one named (here the site folder was held by another
// spelling of its path): that open goes through the base too, and a link put
// in a folder's place meanwhile sends nothing of what it leads to.
TEST_F(ScriptedData, AnUploadOpenedAgainAtItsStartReadsThroughItsBase) {
    fs::create_directories(path("site/sub"));
    write_file(path("site/sub/f.txt"), "local");
    fs::create_directories(path("outside/sub"));
    write_file(path("outside/sub/f.txt"), "outside");
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                         "swaplink " + path("site/sub") + " " + path("outside/sub"), "accept",
                         "send 150 here\\r\\n", "datadrain", "send 226 done\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    auto site = std::make_shared<const plat::DirHandle>(plat::DirHandle::open_or_raise(path("site") + "/."));
    const std::string answer = answer_of([&] {
        ftp::ftplay_upload(c, path("site/sub/f.txt"), "/f.txt", 1, ftp::ftplay_local_base{site, {"sub", "f.txt"}});
    });
    EXPECT_TRUE(starts(answer, "error")) << answer;
    auto log = fake_.log();
    ASSERT_NE(std::find(log.begin(), log.end(), "swapped " + path("site/sub")), log.end()) << ::testing::PrintToString(log);
    EXPECT_EQ(std::find(log.begin(), log.end(), "data got 7"), log.end()) << ::testing::PrintToString(log);
    EXPECT_NE(log_file().find("Local path refused, a link or no folder on its way: " + path("site/sub/f.txt")),
              std::string::npos)
        << log_file();
}

TEST_F(ScriptedData, AFileOutsideTheProgramsTempWithNoHeldFolderIsRefusedBeforeTheServerHearsOfIt) {
    // A site's file reached by its path alone: every route of the layer.
    const std::string site = program_->path() + "/site";
    const std::string file = site + "/f.txt";
    struct Case {
        const char* name;
        std::function<void(ftp::Conn)> call;
    };
    const std::vector<Case> cases = {
        {"download", [&](ftp::Conn c) { ftp::ftplay_download(c, file, "/f.txt", 0, 1); }},
        {"listing", [&](ftp::Conn c) { ftp::ftplay_list_folder(c, file, "/", 1); }},
        {"upload", [&](ftp::Conn c) { ftp::ftplay_upload(c, file, "/f.txt", 1); }},
        {"append", [&](ftp::Conn c) { ftp::ftplay_append(c, file, "/f.txt", 1); }},
        {"store_unique", [&](ftp::Conn c) { ftp::ftplay_store_unique(c, file, 1); }},
    };
    fs::create_directories(site);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        write_file(file, "site");
        TempDir d(k.name, dir());
        FakeServer fake;
        ASSERT_TRUE(fake.start({"send 220 hi\\r\\n", "recv", "send 250 gone\\r\\n", "hold"}, d.path()));
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        const std::string answer = answer_of([&] { k.call(c); });
        EXPECT_TRUE(starts(answer, "error 50003")) << answer;
        // The next command is the first the server hears.
        EXPECT_EQ(answer_of([&] { ftp::ftplay_dele(c, "/x"); }), "ok");
        auto log = fake.log();
        auto first = std::find_if(log.begin(), log.end(), [](const std::string& l) { return starts(l, "got "); });
        ASSERT_NE(first, log.end()) << ::testing::PrintToString(log);
        EXPECT_EQ(*first, "got DELE /x") << ::testing::PrintToString(log);
        EXPECT_EQ(read_file(file), "site");
        EXPECT_EQ(std::distance(fs::directory_iterator(site), fs::directory_iterator()), 1);
        EXPECT_NE(log_file().find("Local path refused, no folder held for it and not the program's own temporary "
                                  "file: " +
                                  file),
                  std::string::npos)
            << log_file();
        ftp::ftplay_quit(c);
    }
}

// Records when the server's connection is taken and when the announcement
// of the transfer comes in.
class AcceptOrder : public net_test::WatchedSockets {
public:
    std::vector<std::string> seen;
    Socket accept(Socket s, plat::ws::SockAddrIn* peer) override {
        Socket a = WatchedSockets::accept(s, peer);
        if (a != plat::ws::invalid_socket) seen.push_back("accept");
        return a;
    }
    int recv(Socket s, void* buf, int len, int flags) override {
        int n = WatchedSockets::recv(s, buf, len, flags);
        if (n > 0 && std::string(static_cast<const char*>(buf), static_cast<std::size_t>(n)).find("150 ") == 0)
            seen.push_back("150");
        return n;
    }
};

// Taking the connection before the announcement wakes the program while the
// server is still on its way to the 150: one more wait for every file.
TEST_F(ScriptedData, AnActiveListenerTakesTheServersConnectionOnlyOnceTheTransferIsAnnounced) {
    AcceptOrder sockets;
    // An upload, then a download (the type is known by then).
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "send 200 port\\r\\n", "recv", "send 200 type\\r\\n", "recv",
                         "portconnect 127.0.0.1", "sleep 0.2", "send 150 here\\r\\n", "datadrain",
                         "send 226 done\\r\\n", "recv", "send 200 port\\r\\n", "recv", "portconnect 127.0.0.1",
                         "sleep 0.2", "send 150 here\\r\\n", "data good", "dataclose", "send 226 done\\r\\n",
                         "hold"});
    ASSERT_NE(c, 0u);
    write_file(path("up.bin"), "good");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_upload(c, path("up.bin"), "/up.bin", 0); }), "ok");
    EXPECT_EQ(sockets.seen, (std::vector<std::string>{"150", "accept"}));
    sockets.seen.clear();
    EXPECT_EQ(answer_of([&] { ftp::ftplay_download(c, path("down.bin"), "/down.bin", 0, 0); }), "ok");
    EXPECT_EQ(sockets.seen, (std::vector<std::string>{"150", "accept"}));
    EXPECT_EQ(read_file(path("down.bin")), "good");
    auto log = fake_.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "data got 4"), log.end());
}

TEST_F(ScriptedData, LocalNameThatClimbsOutIsRefused) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                         "accept", "send 150 here\\r\\n", "data x", "dataclose", "send 226 done\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    fs::create_directory(path("in"));
    EXPECT_EQ(answer_of([&] { ftp::ftplay_download(c, path("in/../out.bin"), "/f.bin", 0, 1); }),
              "error 50003 Local path leaves its folder");
    EXPECT_FALSE(fs::exists(path("out.bin")));
}

TEST_F(ScriptedData, AListingOverTheCapEndsWithAnErrorAndLeavesNothing) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                         "accept", "send 150 here\\r\\n", "dataflood " + std::to_string(64 * 1024 * 1024 + 4096),
                         "dataclose", "send 226 done\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    std::string target = path("files.lst");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_list_folder(c, target, "/", 1); }), "error 50007 Folder listing too long");
    EXPECT_FALSE(fs::exists(target));
    for (const auto& e : fs::directory_iterator(dir()))
        EXPECT_FALSE(plat::leftover_name(e.path().filename().string())) << e.path();
}

TEST_F(ScriptedData, ServerClosingTheUploadConnection) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                         "accept", "dataclose", "hold"});
    ASSERT_NE(c, 0u);
    write_file(path("f.txt"), "x");
    std::size_t from = owner_->answers.size();
    ftp::ftplay_upload(c, path("f.txt"), "/f.txt", 1);
    // The answer waits for the server's reply to the store; none comes, and
    // its time-out gives the answer.
    ASSERT_TRUE(pump_until([&] { return ftp::ftplay_inspect(c).answer_held; }));
    EXPECT_TRUE(owner_->final_since(from).empty());
    auto timers = ftp::ftplay_inspect(c).reply_timers;
    ASSERT_EQ(timers.size(), 1u);
    plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0]));
    pump_until([&] { return !owner_->final_since(from).empty(); });
    EXPECT_EQ(owner_->final_since(from),
              (std::vector<std::string>{"error_rep 0 Data connection for sending closed by server\n"}));
    EXPECT_TRUE(ftp::ftplay_inspect(c).data_timers.empty());
}

TEST_F(ScriptedData, TheActiveListenerListensOnlyOnTheControlConnectionsAddress) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "send 200 port\\r\\n", "recv", "send 200 type\\r\\n", "recv",
                         "portconnectto 127.0.0.2", "portconnect 127.0.0.1", "send 150 here\\r\\n", "data good",
                         "dataclose", "send 226 done\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    EXPECT_EQ(answer_of([&] { ftp::ftplay_download(c, path("f.bin"), "/f.bin", 0, 0); }), "ok");
    EXPECT_EQ(read_file(path("f.bin")), "good");
    auto log = fake_.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "refused at 127.0.0.2"), log.end());
}

// A second announcement while the file is being sent starts no second upload.
TEST_F(ScriptedData, AnUploadStartsOnce) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                         "accept", "send 150 here\\r\\n", "send 125 again\\r\\n", "datadrain", "send 226 done\\r\\n",
                         "recv", "send 200 ok\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    write_file(path("f.bin"), pattern(100000));
    std::size_t from = owner_->answers.size();
    EXPECT_EQ(answer_of([&] { ftp::ftplay_upload(c, path("f.bin"), "/f.bin", 1); }), "ok");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok");
    EXPECT_EQ(owner_->final_since(from), (std::vector<std::string>{"ok", "ok"}));
    auto log = fake_.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "data got " + std::to_string(100000)), log.end());
}

// The script of a session that logs in with nothing: greeting, steps, hold.
std::vector<std::string> session_script(const std::vector<std::string>& steps) {
    std::vector<std::string> script = {"send 220 hi\\r\\n"};
    script.insert(script.end(), steps.begin(), steps.end());
    script.push_back("hold");
    return script;
}

// Sends that return only once the server's reply to PASV or PORT is in and
// the events it brings have run: the send lets events through, so a quick
// server's reply is handled inside it.
class RepliesInsideTheSend : public net_test::WatchedSockets {
public:
    int send(Socket s, const void* buf, int len, int flags) override {
        int n = WatchedSockets::send(s, buf, len, flags);
        std::string line(static_cast<const char*>(buf), n > 0 ? static_cast<std::size_t>(n) : 0);
        if (line.rfind("PASV", 0) != 0 && line.rfind("PORT", 0) != 0) return n;
        std::uint32_t ready = 0;
        for (int i = 0; i < 10000 && ready == 0; ++i) {
            ioctlsocket(s, plat::ws::fionread, ready);
            if (ready == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 20; ++i) plat::process_pending_busy();
        return n;
    }
};

// The session knows the transfer before PASV or PORT leaves: a quick
// server's reply, handled inside the send, goes on with the transfer.
TEST_F(ScriptedData, AReplyHandledInsideTheSendOfPasvOrPortGoesOnWithTheTransfer) {
    struct Case {
        const char* name;
        int passive;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {"passive", 1, {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept"}},
        {"active", 0, {"recv", "send 200 port\\r\\n", "recv", "send 200 type\\r\\n", "recv", "portconnect 127.0.0.1"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir d(k.name, dir());
        FakeServer fake;
        std::vector<std::string> steps = k.steps;
        for (const char* step : {"send 150 here\\r\\n", "data good", "dataclose", "send 226 done\\r\\n"})
            steps.push_back(step);
        ASSERT_TRUE(fake.start(session_script(steps), d.path()));
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        RepliesInsideTheSend sockets;
        EXPECT_EQ(answer_of([&] { ftp::ftplay_download(c, d / "got.bin", "/f.bin", 0, k.passive); }), "ok");
        EXPECT_EQ(read_file(d / "got.bin"), "good");
    }
}

TEST_F(ScriptedData, TheScratchListingGivesNoProgress) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                         "accept", "send 150 here\\r\\n", "data abc", "dataclose", "send 226 done\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    std::size_t n = owner_->answers.size();
    const std::string scratch = core::temp_folder() + "/fls.tmp";
    EXPECT_EQ(answer_of([&] { ftp::ftplay_list_folder(c, scratch, "/", 1); }), "ok");
    EXPECT_EQ(owner_->since(n), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(read_file(scratch), "abc");
}

TEST_F(ScriptedData, A250EndsTheTransferAndASecondAnnouncementChangesNothing) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                         "accept", "send 150 here\\r\\n", "data abc", "send 125 again\\r\\n", "data def",
                         "dataclose", "send 250 done\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    std::string target = path("f.bin");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_download(c, target, "/f.bin", 0, 1); }), "ok");
    EXPECT_EQ(read_file(target), "abcdef");
}

TEST_F(ScriptedData, BrokenDownloadKeepsTheOldFile) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                         "accept", "send 150 here\\r\\n", "data partial", "send 426 broken off\\r\\n", "dataclose",
                         "hold"});
    ASSERT_NE(c, 0u);
    std::string target = path("keep.bin");
    write_file(target, "old");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_download(c, target, "/f.bin", 0, 1); }), "error_rep 426 426 broken off\n");
    EXPECT_EQ(read_file(target), "old");
    for (const auto& e : fs::directory_iterator(dir()))
        EXPECT_FALSE(plat::leftover_name(e.path().filename().string())) << e.path();
}

TEST_F(ScriptedData, FailuresAtEachStepOfATransfer) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"pasv_refused", {"recv", "send 502 no passive\\r\\n"}, "error_rep 502 502 no passive\n"},
        {"type_refused", {"recv", "pasv 127.0.0.1", "recv", "send 504 no type\\r\\n"}, "error_rep 504 504 no type\n"},
        {"mkd_refused_then_store_refused",
         {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "send 550 no mkd\\r\\n", "recv",
          "send 553 no store\\r\\n"},
         "error_rep 553 553 no store\n"},
        {"no_data_connection", {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "send 257 made\\r\\n", "recv",
                                "send 425 cannot open\\r\\n"},
         "error_rep 425 425 cannot open\n"},
        {"unparsable_pasv", {"recv", "send 227 no address\\r\\n", "recv", "send 200 type\\r\\n"},
         "error_rep 200 VOVuzevi >> Unrecognized code\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir d(k.name, dir());
        FakeServer fake;
        std::vector<std::string> script = {"send 220 hi\\r\\n"};
        script.insert(script.end(), k.steps.begin(), k.steps.end());
        script.push_back("hold");
        ASSERT_TRUE(fake.start(script, d.path()));
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        write_file(d / "f.txt", "x");
        EXPECT_EQ(answer_of([&] { ftp::ftplay_upload(c, d / "f.txt", "/a/f.txt", 1); }), k.answer);
    }
}

// Whichever time-out of a transfer runs out first, the command gets one
// answer and none of its other time-outs is left to give a second one.
TEST_F(ScriptedData, OneTimeOutGivesOneAnswer) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        int passive;
        bool upload;
    };
    const std::vector<Case> cases = {
        {"passive_download_silent_after_150",
         {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept", "send 150 here\\r\\n"}, 1, false},
        {"active_download_never_connected",
         {"recv", "send 200 port\\r\\n", "recv", "send 200 type\\r\\n", "recv", "send 150 here\\r\\n"}, 0, false},
        {"upload_without_226",
         {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept", "send 150 here\\r\\n",
          "datadrain"},
         1, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir d(k.name, dir());
        FakeServer fake;
        ASSERT_TRUE(fake.start(session_script(k.steps), d.path()));
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        write_file(d / "f.bin", pattern(1 << 20));
        std::size_t finals = owner_->finals, from = owner_->answers.size();
        if (k.upload) ftp::ftplay_upload(c, d / "f.bin", "/f.bin", k.passive);
        else ftp::ftplay_download(c, d / "got.bin", "/f.bin", 0, k.passive);
        // The reply time-out runs, and a data time-out beside it; the upload
        // waits for its 226 once the server has read the whole file.
        std::vector<int> timers;
        ASSERT_TRUE(pump_until([&] {
            auto v = ftp::ftplay_inspect(c);
            timers = v.data_timers;
            timers.insert(timers.end(), v.reply_timers.begin(), v.reply_timers.end());
            if (!k.upload) return timers.size() >= 2;
            auto log = fake.log();
            return !timers.empty() && std::find(log.begin(), log.end(), "data got 1048576") != log.end();
        }));
        plat::send(ftp::ftplay_window(), plat::Event::timer(timers.front()));
        auto v = ftp::ftplay_inspect(c);
        EXPECT_TRUE(v.reply_timers.empty());
        EXPECT_TRUE(v.data_timers.empty());
        for (int id : timers) plat::send(ftp::ftplay_window(), plat::Event::timer(id));
        pump_until([&] { return owner_->finals > finals; });
        EXPECT_EQ(owner_->final_since(from), (std::vector<std::string>{"error 50000 Network timeout"}));
    }
}

// A server that resets the data connection of a RETR it cannot serve and
// sends its 550 after: the command ends on that reply, and a reply that
// comes after the command ended is not taken as the next command's.
TEST_F(ScriptedData, ADataResetBeforeTheFinalReplyKeepsTheRepliesInStep) {
    struct Case {
        const char* name;
        std::vector<std::string> after_reset;
        std::string answer;  // of the download; "error" for any error answer
        bool reply_waits;    // the reply comes only after the next command
    };
    const std::vector<Case> cases = {
        {"reply_at_once", {"send 550 no such file\\r\\n", "recv", "send 200 ok\\r\\n"}, "error_rep 550 550 no such file\n",
         false},
        {"reply_after_the_next_command", {"recv", "send 550 no such file\\r\\n", "send 200 ok\\r\\n"}, "error", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir d(k.name, dir());
        FakeServer fake;
        std::vector<std::string> steps = {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept",
                                          "datareset"};
        steps.insert(steps.end(), k.after_reset.begin(), k.after_reset.end());
        ASSERT_TRUE(fake.start(session_script(steps), d.path()));
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        std::size_t finals = owner_->finals, from = owner_->answers.size();
        ftp::ftplay_download(c, d / "got.bin", "/missing.bin", 0, 1);
        ASSERT_TRUE(pump_until([&] { return owner_->finals > finals || ftp::ftplay_inspect(c).answer_held; }));
        // A late reply never comes before the next command: its time-out ends
        // the wait. One that follows the reset is waited for.
        if (owner_->finals == finals && k.reply_waits) {
            auto timers = ftp::ftplay_inspect(c).reply_timers;
            ASSERT_EQ(timers.size(), 1u);
            plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0]));
        }
        pump_until([&] { return owner_->finals > finals; });
        ASSERT_EQ(owner_->finals, finals + 1);
        EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok");
        auto got = owner_->final_since(from);
        ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
        if (k.answer == "error") EXPECT_TRUE(starts(got[0], "error ")) << got[0];
        else EXPECT_EQ(got[0], k.answer);
        EXPECT_FALSE(fs::exists(d / "got.bin"));
    }
}

// A refused data connection ends a listing whose reply never comes. The
// next command's reply, taken for that late one, leaves the next command
// on its own deadline; its time-out closes the connection, since no reply
// can be placed any more.
TEST_F(ScriptedData, RepliesOutOfStepCloseTheConnection) {
    ftp::Conn c = start(session_script({"recv", "send 227 Entering Passive Mode (127,0,0,1,0,255)\\r\\n", "recv",
                                        "send 200 type\\r\\n", "recv", "recv", "send 200 ok\\r\\n"}));
    ASSERT_NE(c, 0u);
    auto time_out = [&] {
        auto timers = ftp::ftplay_inspect(c).reply_timers;
        ASSERT_EQ(timers.size(), 1u);
        plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0]));
    };
    ftp::ftplay_list_folder(c, path("files.lst"), "/", 1);
    ASSERT_TRUE(pump_until([&] { return ftp::ftplay_inspect(c).answer_held; }));
    std::string listed = answer_of(time_out);
    EXPECT_TRUE(starts(listed, "error ")) << listed;
    EXPECT_TRUE(ftp::ftplay_inspect(c).established);
    std::size_t from = owner_->answers.size();
    ftp::ftplay_noop(c);
    ASSERT_TRUE(pump_until([&] { return logged(reply_line("200 ok\n")); }));
    plat::process_pending();
    EXPECT_EQ(owner_->answers.size(), from);
    EXPECT_EQ(answers_of(time_out, 2), (std::vector<std::string>{"error 50000 Network timeout", "close"}));
    EXPECT_FALSE(ftp::ftplay_inspect(c).established);
    EXPECT_TRUE(ftp::ftplay_inspect(c).reply_timers.empty());
    ASSERT_TRUE(pump_until([&] { return !fake_.log().empty() && fake_.log().back() == "end"; }));
}

// A server that ends a transfer before its data connection came: the
// transfer's end still has a deadline.
TEST_F(ScriptedData, AnEndOfTransferBeforeTheDataConnectionKeepsADeadline) {
    ftp::Conn c = start(session_script({"recv", "send 200 port\\r\\n", "recv", "send 200 type\\r\\n", "recv",
                                        "send 150 here\\r\\n", "send 226 done\\r\\n"}));
    ASSERT_NE(c, 0u);
    write_file(path("f.bin"), "x");
    ftp::ftplay_upload(c, path("f.bin"), "/f.bin", 0);
    ASSERT_TRUE(pump_until([&] { return logged(reply_line("226 done\n")); }));
    plat::process_pending();
    auto timers = ftp::ftplay_inspect(c).reply_timers;
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(answer_of([&] { plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0])); }),
              "error 50000 Network timeout");
}

// Shutdown ends every session alike: a download cut off in any of them
// leaves no temporary file behind.
TEST_F(ScriptedData, ShutdownEndsTheTransferOfEverySession) {
    const std::vector<std::string> steps = {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                                            "accept", "send 150 here\\r\\n", "data partial"};
    for (bool later : {false, true}) {
        SCOPED_TRACE(later ? "the later session downloads" : "the earlier session downloads");
        if (later) ftp::ftplay_setup(nullptr, 10);
        FakeServer servers[2];
        TempDir folders[2] = {TempDir("first", dir()), TempDir("second", dir())};
        // Both attempts are under way before either connects, so that the
        // second open finds no session to close.
        std::size_t n = owner_->answers.size();
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(servers[k].start(session_script(steps), folders[k].path()));
            ftp::ftplay_open("127.0.0.1", servers[k].port(), owner_->window(), ftp::ftplay_answer_msg);
        }
        ASSERT_TRUE(owner_->wait(n + 2));
        ftp::Conn conns[2] = {owner_->answers[n].first, owner_->answers[n + 1].first};
        ASSERT_TRUE(ftp::ftplay_inspect(conns[0]).established && ftp::ftplay_inspect(conns[1]).established);
        int i = (conns[1] > conns[0]) == later ? 1 : 0;
        auto leftovers = [&] {
            std::vector<std::string> found;
            for (const auto& e : fs::directory_iterator(folders[i].path()))
                if (plat::leftover_name(e.path().filename().string())) found.push_back(e.path().string());
            return found;
        };
        ftp::ftplay_download(conns[i], folders[i] / "got.bin", "/f.bin", 0, 1);
        ASSERT_TRUE(pump_until([&] {
            auto found = leftovers();
            return found.size() == 1 && fs::file_size(found[0]) == std::string("partial").size();
        }));
        ftp::ftplay_shutdown();
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(folders[i] / "got.bin"));
    }
}

// The id the next timer will have (ids only grow).
int next_timer_id(plat::Win w) {
    int id = plat::timer_start(w, 60000);
    plat::timer_kill(w, id);
    return id + 1;
}

// However a session ends in the middle of a download, it leaves none of
// its time-outs running and no temporary file.
TEST_F(ScriptedData, EveryEndOfASessionStopsItsTimeOuts) {
    enum class End { by_server, opened_again };
    struct Case {
        const char* name;
        std::vector<std::string> then;  // the server's steps after the data
        End end;
        std::vector<std::string> answers;  // their beginnings
    };
    const std::vector<Case> cases = {
        {"server_closes", {"close"}, End::by_server, {"close"}},
        {"server_resets", {"reset"}, End::by_server, {"error ", "close"}},
        {"reply_too_long", {"flood 70000"}, End::by_server, {"error 50001 Reply too long", "close"}},
        {"opened_again", {}, End::opened_again, {"connect 127.0.0.1 "}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir d(k.name, dir());
        FakeServer fake, other;
        std::vector<std::string> script = {"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv",
                                           "send 200 type\\r\\n", "recv", "accept", "send 150 here\\r\\n",
                                           "data partial"};
        script.insert(script.end(), k.then.begin(), k.then.end());
        if (k.end == End::opened_again) script.push_back("hold");
        ASSERT_TRUE(fake.start(script, d.path()));
        ASSERT_TRUE(other.start(session_script({}), d.path()));
        const int first_timer = next_timer_id(owner_->window());
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        std::size_t from = owner_->answers.size(), finals = owner_->finals;
        ftp::ftplay_download(c, d / "got.bin", "/f.bin", 0, 1);
        if (k.end == End::opened_again) {
            ASSERT_TRUE(pump_until([&] { return ftp::ftplay_inspect(c).data_timers.size() == 1; }));
            EXPECT_EQ(ftp::ftplay_inspect(c).reply_timers.size(), 1u);
            ftp::ftplay_open("127.0.0.1", other.port(), owner_->window(), ftp::ftplay_answer_msg);
        }
        pump_until([&] { return owner_->finals >= finals + k.answers.size(); });
        auto got = owner_->final_since(from);
        ASSERT_EQ(got.size(), k.answers.size()) << ::testing::PrintToString(got);
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(starts(got[i], k.answers[i])) << got[i];
        EXPECT_FALSE(ftp::ftplay_inspect(c).established);
        const int last_timer = next_timer_id(owner_->window());
        for (int id = first_timer; id < last_timer; ++id)
            EXPECT_FALSE(plat::timer_active(ftp::ftplay_window(), id)) << "timer " << id;
        for (const auto& e : fs::directory_iterator(d.path()))
            EXPECT_FALSE(plat::leftover_name(e.path().filename().string())) << e.path();
    }
}

// A server that ends a transfer it never announced (no 150), or answers it
// with a reply no transfer has: the command ends with an answer at once,
// instead of waiting for ever without a deadline.
TEST_F(ScriptedData, AReplyThatCannotFinishATransferIsAnswered) {
    write_file(path("up.bin"), "x");
    const std::vector<std::pair<const char*, std::function<void(ftp::Conn)>>> commands = {
        {"list", [&](ftp::Conn c) { ftp::ftplay_list_folder(c, path("files.lst"), "/", 1); }},
        {"download", [&](ftp::Conn c) { ftp::ftplay_download(c, path("down.bin"), "/f.bin", 0, 1); }},
        {"upload", [&](ftp::Conn c) { ftp::ftplay_upload(c, path("up.bin"), "/f.bin", 1); }},
    };
    const std::pair<std::string, std::string> replies[] = {
        {"226 done", "error_rep 226 VOVuzevi >> Unrecognized code\n"},
        {"250 done", "error_rep 550 250 done\n"},  // as a 250 that no rule takes
        {"220 odd", "error_rep 220 VOVuzevi >> Unrecognized code\n"},
    };
    for (const auto& [reply, answer] : replies) {
        for (const auto& [what, command] : commands) {
            SCOPED_TRACE(what + (": " + reply));
            TempDir d(what, dir());
            FakeServer fake;
            ASSERT_TRUE(fake.start(session_script({"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                                                   "accept", "send " + reply + "\\r\\n"}),
                                   d.path()));
            ftp::Conn c = open(fake.port());
            ASSERT_NE(c, 0u);
            std::size_t n = owner_->answers.size(), lines = debug_.size();
            command(c);
            ASSERT_TRUE(pump_until([&] {
                return std::find(debug_.begin() + lines, debug_.end(), reply_line() + reply + "\n") != debug_.end();
            }));
            plat::process_pending();
            EXPECT_EQ(owner_->since(n), std::vector<std::string>{answer});
            EXPECT_TRUE(ftp::ftplay_inspect(c).reply_timers.empty());
        }
    }
}

// The transfer such a reply ended lets its data connection go: the server
// closing it afterwards gives no second answer.
TEST_F(ScriptedData, AReplyThatCannotFinishATransferEndsItsDataConnection) {
    write_file(path("up.bin"), "x");
    // The server closes the data connection only once the reply has been
    // handled: the two come on different connections, in no set order.
    const std::string go = path("go");
    ftp::Conn c = start(session_script({"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept",
                                        "send 220 odd\\r\\n", "waitfor " + go, "dataclose", "recv",
                                        "send 200 ok\\r\\n"}));
    ASSERT_NE(c, 0u);
    std::size_t n = owner_->answers.size();
    EXPECT_EQ(answer_of([&] { ftp::ftplay_upload(c, path("up.bin"), "/f.bin", 1); }),
              "error_rep 220 VOVuzevi >> Unrecognized code\n");
    write_file(go, "");
    pump_until([] { return false; }, 100);
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok");
    pump_until([] { return false; }, 100);
    EXPECT_EQ(owner_->since(n), (std::vector<std::string>{"error_rep 220 VOVuzevi >> Unrecognized code\n", "ok"}));
}

// A relay may pass the first line of a multi-line 150 and hold its last
// until the data are through: the announcement is taken at the first line,
// once, and the data go into the file.
TEST_F(ScriptedData, AMultiLineAnnouncementCountsFromItsFirstLine) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                         "accept", "send 150-Accepted data connection\\r\\n", "dataflood 8388608", "dataclose",
                         "send 150 8192.0 kbytes to download\\r\\n", "send 226 done\\r\\n", "recv",
                         "send 200 ok\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    std::size_t n = owner_->answers.size();
    EXPECT_EQ(answer_of([&] { ftp::ftplay_download(c, path("got.bin"), "/f.bin", 0, 1); }), "ok");
    EXPECT_EQ(owner_->final_since(n), std::vector<std::string>{"ok"});
    EXPECT_EQ(fs::file_size(path("got.bin")), 8388608u);
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok") << "the replies stay in step";
}

TEST_F(ScriptedData, DataBeforeTheAnnouncementAreKeptOnlyUpToACap) {
    ftp::Conn c = start(session_script(
        {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept", "dataflood 8388608"}));
    ASSERT_NE(c, 0u);
    EXPECT_EQ(answer_of([&] { ftp::ftplay_download(c, path("got.bin"), "/f.bin", 0, 1); }),
              "error 50006 Too much data before the transfer began");
    EXPECT_FALSE(fs::exists(path("got.bin")));
}

// A server that lists 105 bytes and sends 14: in whatever order its 150, its
// data, the data connection's close and its 226 are handled, the download
// is refused and leaves nothing. The server waits after each event until the
// program has handled it; "+" sends events at once.
TEST_F(ScriptedData, AShortDownloadIsRefusedInEveryOrderOfItsEvents) {
    const std::vector<std::vector<std::vector<std::string>>> orders = {
        {{"150"}, {"226"}, {"data"}, {"close"}},   {{"150"}, {"data"}, {"226"}, {"close"}},
        {{"150"}, {"data"}, {"close"}, {"226"}},   {{"data"}, {"150"}, {"226"}, {"close"}},
        {{"data"}, {"150"}, {"close"}, {"226"}},   {{"data"}, {"close"}, {"150"}, {"226"}},
        {{"150", "226"}, {"data", "close"}},       {{"data", "close"}, {"150", "226"}},
        {{"150", "data", "close", "226"}},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        TempDir d("short", dir());
        auto go = [&](std::size_t k) { return d / ("go" + std::to_string(k)); };
        // The data connection is up before the first event.
        std::vector<std::string> script = {"recv",   "pasv 127.0.0.1", "recv", "send 200 type\\r\\n",
                                           "recv",   "accept",         "waitfor " + go(order.size())};
        for (std::size_t k = 0; k < order.size(); ++k) {
            std::string replies;  // replies sent together go in one write
            auto send_replies = [&] {
                if (!replies.empty()) script.push_back("send " + replies);
                replies.clear();
            };
            for (const auto& e : order[k]) {
                if (e == "150") replies += "150 here\\r\\n";
                else if (e == "226") replies += "226 done\\r\\n";
                else {
                    send_replies();
                    script.push_back(e == "data" ? "data " + std::string(14, 'x') : "dataclose");
                }
            }
            send_replies();
            script.push_back("waitfor " + go(k));
        }
        FakeServer fake;
        ASSERT_TRUE(fake.start(session_script(script), d.path()));
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        const std::string target = d / "got.bin";
        std::size_t from = owner_->answers.size(), finals = owner_->finals;
        ftp::ftplay_download(c, target, "/f.bin", 0, 1, 105);
        auto over = [&] { return owner_->finals > finals; };
        ASSERT_TRUE(pump_until([&] { return ftp::ftplay_inspect(c).data_up; }));
        write_file(go(order.size()), "");
        for (std::size_t k = 0; k < order.size(); ++k) {
            // The last event of the group has been handled, or the download is over.
            const std::string& last = order[k].back();
            ASSERT_TRUE(pump_until([&] {
                auto v = ftp::ftplay_inspect(c);
                return over() || (last == "data"    ? v.data_in == 14
                                  : last == "close" ? v.data_ended
                                                    : logged(reply_line() + last + (last == "150" ? " here\n" : " done\n")));
            })) << "group " << k;
            write_file(go(k), "");
        }
        ASSERT_TRUE(pump_until(over));
        EXPECT_EQ(owner_->final_since(from), (std::vector<std::string>{"error 50005 14 bytes received, 105 listed"}));
        EXPECT_FALSE(fs::exists(target));
        for (const auto& e : fs::directory_iterator(d.path()))
            EXPECT_FALSE(plat::leftover_name(e.path().filename().string())) << e.path();
    }
}

// A server that sends more than it listed, and goes on sending: the byte
// past the listed size ends the download at once with its line and leaves
// nothing, where the bytes went on into the file until the server stopped
// (a full disk, for a server that never stops), and each block started the
// command's deadline again, so a server that never stops kept the run
// waiting for ever. Passive and active, and after the server's
// end-of-transfer reply.
TEST_F(ScriptedData, ADownloadLongerThanListedEndsAtTheFirstByteTooMany) {
    struct Case {
        const char* name;
        int passive;
        std::uint64_t listed;
        std::vector<std::string> steps;  // after the data connection is up
    };
    const Case cases[] = {
        {"after_the_announcement", 1, 3, {"send 150 here\\r\\n", "data abcdefgh"}},
        {"nothing_listed", 1, 0, {"send 150 here\\r\\n", "data a"}},
        {"before_the_announcement", 1, 3, {"data abcdefgh", "send 150 here\\r\\n"}},
        {"one_byte_more", 1, 5, {"send 150 here\\r\\n", "data abc", "data def"}},
        {"after_its_end", 1, 3, {"send 150 here\\r\\n", "data abc", "send 226 done\\r\\n", "data defg"}},
        {"active", 0, 3, {"send 150 here\\r\\n", "data abc", "data defg"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir d(k.name, dir());
        std::vector<std::string> steps =
            k.passive ? std::vector<std::string>{"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept"}
                      : std::vector<std::string>{"recv", "send 200 port\\r\\n", "recv", "send 200 type\\r\\n", "recv",
                                                 "portconnect 127.0.0.1"};
        steps.insert(steps.end(), k.steps.begin(), k.steps.end());
        FakeServer fake;
        ASSERT_TRUE(fake.start(session_script(steps), d.path()));
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        const std::string target = d / "got.bin";
        std::size_t from = owner_->answers.size(), finals = owner_->finals;
        ftp::ftplay_download(c, target, "/f.bin", 0, k.passive, k.listed);
        ASSERT_TRUE(pump_until([&] { return owner_->finals > finals; }));
        EXPECT_EQ(owner_->final_since(from),
                  (std::vector<std::string>{"error 50005 more bytes received than the " + std::to_string(k.listed) +
                                            " listed"}));
        EXPECT_FALSE(ftp::ftplay_inspect(c).data_up);
        EXPECT_FALSE(fs::exists(target));
        for (const auto& e : fs::directory_iterator(d.path()))
            EXPECT_FALSE(plat::leftover_name(e.path().filename().string())) << e.path();
    }
}

// A folder walk that a reply did not move on is over: a later reply of
// the same code does not send its store.
TEST_F(ScriptedData, AFolderWalkEndsWhereItsReplyWentElsewhere) {
    // What the owner does: DELE after the MKD's reply, NOOP before it, or nothing.
    enum class Then { dele_after, noop_before, nothing };
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // after the MKD was received
        Then then;
        std::vector<std::string> answers;
    };
    const std::vector<Case> cases = {
        {"mkd_refused_then_dele", {"send 501 bad name\\r\\n", "recv", "send 550 no such file\\r\\n"}, Then::dele_after,
         {"error_rep 501 501 bad name\n", "error_rep 550 550 no such file\n"}},
        {"mkd_refused_then_a_reply_unasked", {"send 501 bad name\\r\\n", "send 550 unasked\\r\\n"}, Then::nothing,
         {"error_rep 501 501 bad name\n", "error_rep 550 550 unasked\n"}},
        {"another_command_before_the_reply", {"recv", "send 257 made\\r\\n", "send 200 ok\\r\\n"},
         Then::noop_before, {"ok_str 257 made\n", "ok"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir d(k.name, dir());
        FakeServer fake;
        std::vector<std::string> steps = {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv"};
        steps.insert(steps.end(), k.steps.begin(), k.steps.end());
        ASSERT_TRUE(fake.start(session_script(steps), d.path()));
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        write_file(d / "f.txt", "x");
        std::size_t from = owner_->answers.size(), finals = owner_->finals;
        std::size_t logged_from = debug_.size();
        ftp::ftplay_upload(c, d / "f.txt", "/a/f.txt", 1);
        auto got_mkd = [&] {
            auto log = fake.log();
            return std::find(log.begin(), log.end(), "got MKD /a") != log.end();
        };
        if (k.then == Then::noop_before) {
            ASSERT_TRUE(pump_until(got_mkd));
            ftp::ftplay_noop(c);
        } else if (k.then == Then::dele_after) {
            ASSERT_TRUE(pump_until([&] { return owner_->finals > finals; }));
            ftp::ftplay_dele(c, "/x");
        }
        pump_until([&] { return owner_->finals >= finals + 2; });
        EXPECT_EQ(owner_->final_since(from), k.answers);
        for (std::size_t i = logged_from; i < debug_.size(); ++i) EXPECT_FALSE(starts(debug_[i], sent_line("STOR"))) << debug_[i];
    }
}

TEST(FtpParts, PortTextAndPassiveAddress) {
    using namespace ftp;
    struct Parse {
        const char* inner;
        std::optional<std::pair<std::string, std::uint16_t>> want;
    };
    const Parse parses[] = {
        {"10,0,0,7,4,1", std::pair<std::string, std::uint16_t>{"10.0.0.7", 1025}},
        {"192.168.1.2,19,137", std::pair<std::string, std::uint16_t>{"192.168.1.2", 5001}},
        {"1,2,3,4,5", std::nullopt},
        {"1,2,3,4,5,6,7", std::nullopt},
        {"", std::nullopt},
        {"1, 2, 3, 4, 5, 6", std::pair<std::string, std::uint16_t>{"1.2.3.4", 1286}},
        {"1,2,3,4,255,255", std::pair<std::string, std::uint16_t>{"1.2.3.4", 65535}},
        {"1,2,3,4,0,1", std::pair<std::string, std::uint16_t>{"1.2.3.4", 1}},
        // Numbers that make no port: each is refused, none cut down to some port.
        {"1,2,3,4,256,0", std::nullopt},
        {"1,2,3,4,1,256", std::nullopt},
        {"1,2,3,4,4,999", std::nullopt},
        {"1,2,3,4,-1,0", std::nullopt},
        {"1,2,3,4,4294967295,1", std::nullopt},
        {"1,2,3,4,0,0", std::nullopt},
        // Each of the six is decimal digits and one byte, the host's four as
        // much as the port's two; a sign, a base or another byte is no number.
        {"256,2,3,4,4,1", std::nullopt},
        {"1,2,3,999,4,1", std::nullopt},
        {"1,2,3,4294967297,4,1", std::nullopt},
        {"1,2,3,4,-0,21", std::nullopt},
        {"-1,2,3,4,4,1", std::nullopt},
        {"1,2,3,4,+4,1", std::nullopt},
        {"1,2,3,4,0x4,1", std::nullopt},
        {"1,2,3,4,0o4,1", std::nullopt},
        {"1,2,3,4,4,1x", std::nullopt},
        {"1,2,,4,4,1", std::nullopt},
        {"1,2,3,4,00000000000000000000004,1", std::pair<std::string, std::uint16_t>{"1.2.3.4", 1025}},
        {"1,2,3,4,4,18446744073709551617", std::nullopt},
    };
    for (const auto& p : parses) {
        SCOPED_TRACE(p.inner);
        EXPECT_EQ(detail::ftplay_pasv_parse(p.inner), p.want);
    }
    EXPECT_EQ(detail::ftplay_port_text("192.168.0.5", 5001), "192,168,0,5,19,137");
    EXPECT_EQ(detail::ftplay_port_text("127.0.0.1", 256), "127,0,0,1,1,0");
    EXPECT_EQ(detail::ftplay_port_text("127.0.0.1", 255), "127,0,0,1,0,255");
    EXPECT_EQ(detail::ftplay_next_port(65534, 1), 1025);
    EXPECT_EQ(detail::ftplay_next_port(65500, 100), 1025);
    EXPECT_EQ(detail::ftplay_next_port(1025, 100), 1125);
}

TEST(FtpParts, SplittingRemotePaths) {
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(ftp::detail::ftplay_split_first("a/b/c"), (P{"/a", "/b/c"}));
    EXPECT_EQ(ftp::detail::ftplay_split_first("/b/c"), (P{"/b", "/c"}));
    EXPECT_EQ(ftp::detail::ftplay_split_first("/c"), (P{"c", ""}));
    EXPECT_EQ(ftp::detail::ftplay_split_first(""), (P{"", ""}));
    EXPECT_EQ(ftp::detail::ftplay_split_first("//www//a"), (P{"/www", "//a"}));
}

}  // namespace
}  // namespace ftp_test
