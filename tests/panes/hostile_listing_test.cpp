// A server whose listings name files that would leave the folder ("../x",
// "a/b", "..", a CR in a name): the remote pane shows none of them, and
// Download, Download of a folder, Execute remote and a drag onto the local
// tree write nothing outside the site's local folder and "_temp".
#include <filesystem>

#include "core/temp_folder.h"
#include "tests/support/remote_pane_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::typed;
using tree::Path;

// Answers every command by its verb; every listing holds the crafted names,
// the top folder's also the folder "sub"; every file holds "evil!".
const char* const hostile_server = R"(
import socket, sys
log = open(sys.argv[1], "a")
crafted = ("-rw-r--r-- 1 u g 5 Jan 01 2020 ../x\r\n"
           "-rw-r--r-- 1 u g 5 Jan 01 2020 a/b\r\n"
           "-rw-r--r-- 1 u g 5 Jan 01 2020 ..\r\n"
           "drwxr-xr-x 2 u g 4096 Jan 01 2020 ..\r\n"
           "drwxr-xr-x 2 u g 4096 Jan 01 2020 ../up\r\n"
           "-rw-r--r-- 1 u g 5 Jan 01 2020 cr\rname.htm\r\n"
           "lrwxrwxrwx 1 u g 4 Jan 01 2020 up -> ../..\r\n"
           "-rw-r--r-- 1 u g 5 Jan 01 2020 ok.htm\r\n")
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(5)
print(srv.getsockname()[1], flush=True)
while True:
    c, _ = srv.accept()
    f = c.makefile("rb")
    send = lambda t: c.sendall(t.encode("latin-1"))
    send("220 hi\r\n")
    pasv = None
    cwd = "/"
    for raw in f:
        line = raw.decode("latin-1").rstrip("\r\n")
        log.write("got " + line + "\n"); log.flush()
        verb, _, arg = line.partition(" ")
        verb = verb.upper()
        if verb == "USER": send("331 pw\r\n")
        elif verb == "PASS": send("230 in\r\n")
        elif verb == "PWD": send('257 "/"\r\n')
        elif verb == "CWD":
            cwd = arg
            send("250 ok\r\n")
        elif verb == "PASV":
            pasv = socket.socket()
            pasv.bind(("127.0.0.1", 0))
            pasv.listen(1)
            p = pasv.getsockname()[1]
            send("227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (p >> 8, p & 255))
        elif verb in ("LIST", "RETR", "STOR") and pasv:
            send("150 here\r\n")
            d, _ = pasv.accept()
            pasv.close()
            pasv = None
            if verb == "LIST":
                top = (arg.strip() or cwd) in ("", "/")
                d.sendall((crafted + ("drwxr-xr-x 2 u g 4096 Jan 01 2020 sub\r\n" if top else "")).encode("latin-1"))
            elif verb == "RETR":
                d.sendall(b"evil!")
            else:
                while d.recv(65536): pass
            d.close()
            send("226 done\r\n")
        elif verb == "QUIT":
            send("221 bye\r\n")
            break
        elif verb in ("TYPE", "NOOP"): send("200 ok\r\n")
        else: send("502 no\r\n")
    c.close()
)";

class HostileListing : public testing_support::RemotePaneBase {
protected:
    void SetUp() override {
        RemotePaneBase::SetUp();
        const std::string prog = server_dir_->path() + "/hostile.py";
        ftp_test::write_file(prog, hostile_server);
        ASSERT_TRUE(child_.start({"/usr/bin/python3", prog, server_dir_->path() + "/hostile.log"}));
        auto port = child_.read_line(10000);
        ASSERT_TRUE(port);
        server_.port = static_cast<std::uint16_t>(std::stoi(*port));
        server_.user = "u";
        server_.password = "pw";
        // The local folder lies inside a folder of its own, so "../x" would land beside it.
        around_ = dir_;
        dir_ = around_ + "/site";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        dir_ = around_;
        RemotePaneBase::TearDown();
    }
    // Every file and folder below `folder`, as paths relative to it.
    static Lines everything(const std::string& folder) {
        Lines out;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            out.push_back(fs::relative(e.path(), folder).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    ftp_test::Child child_;
    std::string around_;
};

TEST_F(HostileListing, NoCraftedNameIsShownAndNothingLandsOutsideTheFolder) {
    start_remote();
    connected();
    EXPECT_EQ(rshown(rtop()), (Lines{"+ sub", "F ok.htm"}));
    ropen(rat({"sub"}));
    EXPECT_EQ(rshown(rat({"sub"})), (Lines{"F ok.htm"}));

    // Download of the whole top folder, then of single files.
    open(top());
    click(top());
    rclick(rtop());
    command(core::cmd_download);
    EXPECT_EQ(everything(dir_), (Lines{"ok.htm", "sub", "sub/ok.htm"}));

    // Crafted names that reached the tree some other way (a stored tree) go nowhere either.
    std::vector<std::string> opened;
    plat::set_shell_hook([&](const std::string&, const std::vector<std::string>& args) {
        opened.push_back(args.back());
        return true;
    });
    for (const char* bad : {"../x", "a/b", "..", "cr\rname.htm"}) {
        remote_->add_items(rtop(), {tree::TreeDom::leaf('F', bad)});
        rclick(rat({bad}));
        command(core::cmd_download);
        command(core::cmd_execute_remote);
        drag(remote_, rtree_, rat({bad}), local_, ltree_, top());
        remote_->delete_item(rat({bad}));
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(everything(around_), (Lines{"site", "site/ok.htm", "site/sub", "site/sub/ok.htm"}));
    EXPECT_EQ(everything(server_dir_->path()), (Lines{"hostile.log", "hostile.py", "root"}));
    EXPECT_EQ(everything(core::temp_folder()), Lines{"files.lst"}) << "the last listing, and nothing else";
    EXPECT_FALSE(fs::exists(fs::path(core::temp_folder()).parent_path() / "x"));
}

}  // namespace
