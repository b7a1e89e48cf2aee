/*
 * Starts FTP servers as child processes on loopback ports and collects what the FTP layer answers
 * while a test drives it. A start() writes whatever script or configuration its server needs,
 * spawns the program through Child, then learns that it is up: the Python servers print the port
 * they got, the others are given a port from free_port and are probed with wait_port. AnyServer
 * chooses among the real servers and hands out the matching account. Each server object holds its
 * Child, whose destructor ends the process. On the client's side Owner turns window notices into
 * stored answers, which arrive only while pump_until runs the event loop.
 */
#include "tests/support/ftp_servers.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/gui.h"

// POSIX leaves this declaration to the program. Child::start passes it on, so a server inherits
// the test's environment as it is at that moment.
extern char** environ;

namespace ftp_test {

namespace {

// Takes the step file and the log file as arguments, binds port 0 and prints the port it got, then
// accepts a single control connection and runs the steps in order. A recv that meets the end of
// the connection stops the script early. After the last step it logs "end" and keeps reading
// commands until the client closes, unless a step closed the connection. Ports travel as two
// numbers: 40000 goes out as 156,64 from pasv, and as 412,64 from pasvover. The text must not hold
// a closing parenthesis directly followed by a double quote, which would end the raw literal.
const char* const fake_program = R"(
import codecs, os, socket, struct, sys, time
script = [l.rstrip("\n") for l in open(sys.argv[1]) if l.strip()]
log = open(sys.argv[2], "a")
def note(t):
    log.write(t + "\n"); log.flush()
def text(arg):
    return codecs.decode(arg, "unicode_escape").encode("latin-1")
srv = socket.socket(); srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0)); srv.listen(5)
print(srv.getsockname()[1], flush=True)
conn, _ = srv.accept()
conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
rf = conn.makefile("rb")
dl = None; dc = None
home = None
def command_line():
    # With a home folder set, PWD and CWD are answered here and never reach the script.
    while True:
        line = rf.readline()
        last = line.decode("latin-1").rstrip("\r\n")
        verb = last.split(" ", 1)[0]
        if home is None or verb not in ("PWD", "CWD"): return line, last
        note("got " + last)
        conn.sendall(('257 "%s"\r\n' % home.replace('"', '""') if verb == "PWD" else "250 ok\r\n").encode("latin-1"))
for step in script:
    cmd, _, arg = step.partition(" ")
    if cmd == "folders": home = None if arg == "off" else arg
    elif cmd == "send": conn.sendall(text(arg))
    elif cmd == "bytewise":
        for b in text(arg):
            conn.sendall(bytes([b])); time.sleep(0.003)
    elif cmd == "recv":
        line, last = command_line()
        if last.startswith("PORT "): port_line = last
        note("got " + last)
        if not line: break
    elif cmd == "sleep": time.sleep(float(arg))
    elif cmd == "waitfor":
        end = time.time() + 30
        while not os.path.exists(arg) and time.time() < end: time.sleep(0.005)
    elif cmd == "swaplink":
        # What is at the first path (if anything) moves aside to path.was; a link to the second takes its place.
        at, target = arg.split(" ", 1)
        if os.path.lexists(at): os.rename(at, at + ".was")
        os.symlink(target, at); note("swapped " + at)
    elif cmd == "flood": conn.sendall(b"x" * int(arg))
    elif cmd == "floodlines": conn.sendall((b"x" * 98 + b"\r\n") * int(arg))
    elif cmd == "close": conn.close(); conn = None
    elif cmd == "reset":
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0)); conn.close(); conn = None
    elif cmd == "hold":
        while command_line()[0]: pass
    elif cmd in ("pasv", "pasvover"):
        # pasvover names the listening port with its high number 256 too big.
        dl = socket.socket(); dl.bind(("127.0.0.1", 0)); dl.listen(1)
        p = dl.getsockname()[1]
        h = arg.replace(".", ",")
        high = (p >> 8) + (256 if cmd == "pasvover" else 0)
        conn.sendall(("227 Entering Passive Mode (%s,%d,%d)\r\n" % (h, high, p & 255)).encode())
    elif cmd == "accept":
        dl.settimeout(10)
        try:
            dc, addr = dl.accept(); note("data from " + addr[0])
        except Exception:
            note("no data connection")
    elif cmd == "portconnect":
        nums = port_line.split(" ", 1)[1].split(",")
        dc = socket.socket(); dc.bind((arg, 0))
        dc.connect((".".join(nums[:4]), int(nums[4]) * 256 + int(nums[5])))
        note("connected from " + arg)
    elif cmd == "portconnectto":
        nums = port_line.split(" ", 1)[1].split(",")
        t = socket.socket(); t.settimeout(5)
        try:
            t.connect((arg, int(nums[4]) * 256 + int(nums[5]))); note("connected to " + arg)
        except Exception:
            note("refused at " + arg)
        t.close()
    elif cmd == "waitclose":
        dc.settimeout(10)
        try: r = dc.recv(1)
        except Exception: r = b"?"
        note("data closed" if r == b"" else "data open"); dc.close(); dc = None
    elif cmd == "data": dc.sendall(text(arg))
    elif cmd == "dataflood":
        chunk = (b"-rw-r--r-- 1 u g 5 Jan 01 2020 " + b"x" * 58 + b"\r\n") * 1024
        left = int(arg)
        try:
            while left > 0:
                dc.sendall(chunk[:left]); left -= len(chunk)
            note("flooded")
        except Exception: note("data cut")
    elif cmd == "dataclose": dc.close(); dc = None
    elif cmd == "datareset":
        dc.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0)); dc.close(); dc = None
        note("data reset")
    elif cmd == "datadrain":
        n = 0
        while True:
            b = dc.recv(65536)
            if not b: break
            n += len(b)
        note("data got %d" % n); dc.close(); dc = None
    elif cmd == "dataflood": dc.sendall(b"x" * int(arg))
note("end")
if conn:
    try:
        while command_line()[0]: pass
    except Exception: pass
)";

// Serves argv[1] to both accounts. The socket is bound to port 0 when the server object is built,
// so the printed number is a port already held, not a guess.
const char* const pyftpd_program = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
a = DummyAuthorizer()
a.add_user("user", "secret", sys.argv[1], perm="elradfmwMT")
a.add_user("reader", "secret", sys.argv[1], perm="elr")
FTPHandler.authorizer = a
srv = FTPServer(("127.0.0.1", 0), FTPHandler)
print(srv.socket.getsockname()[1], flush=True)
srv.serve_forever()
)";

// The command goes through the shell, and 0 means it ran and succeeded. Callers put paths in
// single quotes, so a path may hold spaces but no single quote.
int run(const std::string& command) { return std::system(command.c_str()); }

// Account changes of test programs running side by side may meet at the
// password file's lock: a few tries.
bool run_retried(const std::string& command) {
    // Ten tries with 200 ms after each failed one: about two seconds of waiting at most, on top of
    // the commands' own time.
    for (int i = 0; i < 10; ++i) {
        if (run(command) == 0) return true;
        ::usleep(200000);
    }
    return false;
}

}  // namespace

// Spawns argv[0], which must be a full path as PATH is not searched, with its standard output on a
// pipe for read_line and its error output dropped. pid_ and out_ are set only on success, so after
// a failure stop() has nothing to do. Call it only while no child is held: it overwrites both
// fields without ending an earlier process.
bool Child::start(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // posix_spawn wants non-const pointers but does not write through them. They point into argv's
    // strings, which outlive the call, and the list must end with a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // The error number is the return value itself, not -1 with errno, so anything but 0 is a
    // failure.
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    // The parent's write end is closed next, whether or not the spawn worked. Were it left open,
    // read_line would never see the end of the pipe after the child has gone.
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    pid_ = pid;
    out_ = fds[0];
    return true;
}

// Gives the next line without its LF, or nothing on timeout, end of output or a read error. Bytes
// past the LF stay in buf_ for the next call, and so does an unfinished line. The buffer is looked
// at before the clock, so a line already read is returned even with max_ms 0.
std::optional<std::string> Child::read_line(int max_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    for (;;) {
        std::size_t lf = buf_.find('\n');
        if (lf != std::string::npos) {
            std::string line = buf_.substr(0, lf);
            buf_.erase(0, lf + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again. The deadline was fixed at the start,
        // so retries do not lengthen the wait.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char b[4096];
        ssize_t n = ::read(out_, b, sizeof b);
        // The child has closed its output or ended: a server that dies at start is noticed here at
        // once, not after the full wait.
        if (n <= 0) return std::nullopt;
        buf_.append(b, static_cast<std::size_t>(n));
    }
}

// The check matters: kill with -1 would signal every process the caller may reach, and a test run
// as root may reach nearly all.
void Child::signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
}

// Asks with SIGTERM, waits up to 200 times 10 ms, then forces the end with SIGKILL. A child frozen
// by SIGSTOP does not act on the first signal and ends by the second. Calling it again, or without
// a child, does nothing.
void Child::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            // waitpid also reaps the child, so no zombie stays. pid_ is cleared at once because
            // the system may give the number to another process, which a later signal() would then
            // hit.
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            ::usleep(10000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

// mkdtemp writes the random part over the six X in place, so it needs a writable buffer with its
// own terminating zero.
TempDir::TempDir(const std::string& tag, const std::string& parent) {
    std::string tmpl = parent + "/bl-" + tag + "-XXXXXX";
    std::vector<char> b(tmpl.begin(), tmpl.end());
    b.push_back('\0');
    // An empty path marks the failure. Check path() before using the / operator, which would
    // otherwise name a file in the root folder.
    path_ = ::mkdtemp(b.data()) ? std::string(b.data()) : std::string();
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// Binding to port 0 lets the system pick, and getsockname tells which port it was. The socket is
// closed before returning, so the port is not reserved; callers hand it to their server right
// away. ClosedPort is the one that keeps its port.
std::uint16_t free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// port() stays 0 when any of the three calls fails. fd_ is kept even then, so the destructor
// closes it.
ClosedPort::ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    socklen_t len = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) port_ = ntohs(a.sin_port);
}

ClosedPort::~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
}

// Tries to connect every 20 ms until something listens; only the sleeps are counted, so 5000 gives
// up to 250 tries. A success opens and drops a real connection, which the server sees as a short
// session. Each try takes a new socket, since one whose connect failed cannot be relied on for
// another.
bool wait_port(std::uint16_t port, int max_ms) {
    for (int waited = 0; waited < max_ms; waited += 20) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        int rc = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::close(s);
        if (rc == 0) return true;
        ::usleep(20000);
    }
    return false;
}

// A missing or unreadable file gives the same empty string as an empty one.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces what the file held. The stream closes on return, so a child started next can read all
// of it. A failed write is not reported.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The standard fixes mt19937's output, so the same n and seed give the same bytes everywhere, and
// a test can build the expected content again instead of keeping it.
std::string pattern(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& ch : s) ch = static_cast<char>(rng() & 0xFF);
    return s;
}

// The script goes beside root, not into it, so it does not show up in the listings; root must
// exist for the ".." to resolve. The process number in its name keeps test programs apart.
bool Pyftpd::start(const std::string& root) {
    std::string script = root + "/../pyftpd-" + std::to_string(::getpid()) + ".py";
    write_file(script, pyftpd_program);
    if (!child_.start({"/usr/bin/python3", script, root})) return false;
    // Ten seconds leave room for Python to start and load its modules.
    auto line = child_.read_line(10000);
    if (!line) return false;
    port_ = static_cast<std::uint16_t>(std::stoi(*line));
    return wait_port(port_, 5000);
}

namespace {

// The test user exists with its password, root's folder lets it pass and
// root is its own; empty when so, else why not.
std::string test_user_ready(const std::string& root) {
    const std::string user = Vsftpd::user;
    // The first look avoids the account tools when the user is there. The retried command looks
    // again, so it also succeeds when another test program has made the user in the meantime.
    if (run("id -u " + user + " >/dev/null 2>&1") != 0 &&
        !run_retried("id -u " + user + " >/dev/null 2>&1 || useradd -M -d / -s /bin/sh " + user + " >/dev/null 2>&1"))
        return "could not create the test user";
    // Set on each call, so the account has the expected password even if it existed before with
    // another.
    if (!run_retried("echo '" + user + ":" + Vsftpd::password + "' | chpasswd 2>/dev/null"))
        return "could not set the password";
    // A folder made by mkdtemp is open to its owner alone, and the test user must pass through it
    // to reach root. parent_path works on the text only, so a root with a trailing slash would
    // name root itself.
    run("chmod 755 '" + std::filesystem::path(root).parent_path().string() + "'");
    Vsftpd::own(root);
    return "";
}

// Servers side by side each take their own range of passive ports: the next
// of 200 slots, counted in a file every test program shares (a slot by process
// number let two programs share one). base keeps the kinds' ranges apart, below
// the ephemeral ports (32768 and up), which any connect may take.
std::uint16_t pasv_range(std::uint16_t base) {
    // The process number stays the slot when the shared file cannot be opened or locked.
    unsigned slot = static_cast<unsigned>(::getpid());
    int fd = ::open("/tmp/bl-test-pasv-slot", O_RDWR | O_CREAT, 0666);
    // The lock makes reading, raising and writing back one step among programs; without it two
    // could read the same number.
    if (fd >= 0 && ::flock(fd, LOCK_EX) == 0) {
        unsigned next = 0;
        // A new file is empty, so the short read starts the count at 0.
        if (::pread(fd, &next, sizeof next, 0) != sizeof next) next = 0;
        slot = next;
        ++next;
        // With the raised count not stored, the next program would read the same number, so this
        // one goes back to its process number.
        if (::pwrite(fd, &next, sizeof next, 0) != sizeof next) slot = static_cast<unsigned>(::getpid());
    }
    if (fd >= 0) ::close(fd);  // also lets the lock go
    // Slot 203 with base 20000 gives 203 % 200 = 3, so 20060 to 20079. The last slot, 199, ends at
    // 23999, just below the next kind's base of 24000. Callers therefore must not use more than 20
    // ports from the result.
    return static_cast<std::uint16_t>(base + (slot % 200) * 20);
}

const std::string unpacked = std::string(BL_SOURCE_DIR) + "/.ftp-servers";

}  // namespace

// Rights and program are checked before the account is touched, so a machine without vsftpd gets
// no test user. The returned reason is meant to be read by a person; only its being empty counts
// as success.
std::string Vsftpd::start(const std::string& root, const std::string& conf_dir, int pasv_ports) {
    if (::geteuid() != 0) return "vsftpd needs root to run standalone";
    if (::access("/usr/sbin/vsftpd", X_OK) != 0) return "vsftpd is not installed (scripts/deps.sh)";
    if (std::string why = test_user_ready(root); !why.empty()) return why;
    run("mkdir -p /var/run/vsftpd/empty");
    port_ = free_port();
    // Tests side by side each take their own range; a long run takes a wide one
    // below the ephemeral ports, where the client's thousands of closed data
    // connections wait out TIME_WAIT and would make the server's bind fail.
    std::uint16_t pasv = pasv_ports <= 20 ? pasv_range(20000) : std::uint16_t{10000};
    std::string conf = conf_dir + "/vsftpd.conf";
    // background=NO keeps the server in the spawned process, so Child's signals reach it. The
    // passive range includes both ends: 20 ports from 20060 end at 20079, hence the minus one.
    std::ostringstream c;
    c << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port_
      << "\nbackground=NO\nseccomp_sandbox=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
         "local_umask=022\nlocal_root="
      << root << "\nchroot_local_user=YES\nallow_writeable_chroot=YES\npasv_enable=YES\npasv_min_port=" << pasv << "\npasv_max_port=" << pasv + pasv_ports - 1
      << "\nconnect_from_port_20=NO\nport_enable=YES\nxferlog_enable=NO\nuserlist_enable=NO\n"
         "pam_service_name=vsftpd\nsecure_chroot_dir=/var/run/vsftpd/empty\nuse_localtime=NO\n"
         "vsftpd_log_file="
      << conf_dir << "/vsftpd.log\n";
    write_file(conf, c.str());
    if (!child_.start({"/usr/sbin/vsftpd", conf})) return "vsftpd did not start";
    if (!wait_port(port_, 5000)) return "vsftpd does not listen";
    return "";
}

// The test runs as root with these servers, so files it makes belong to root, and the test user
// cannot change them until they are handed over here. The command's result is not looked at.
void Vsftpd::own(const std::string& path) { run(std::string("chown -R ") + user + " '" + path + "'"); }

namespace {

// The test user's password as crypt(3) SHA-512 with a fixed salt, for the
// servers that read their own account files (Vsftpd::password).
const char* const password_hash =
    "$6$blftptest$c/vrAkx.PSEJ5lWg./.MRdnhBk0/XShJm3pCIQSvm4z.ut/SWcffuiqksPa3vpnzylZDzA8RnsBDZgbQg36yp1";

// The test user's numbers as "uid:gid"; empty when it has none.
std::string test_user_ids() {
    // getpwnam returns storage that a later call may overwrite, so the numbers are copied into a
    // string at once. The callers run after test_user_ready has made the user.
    passwd* pw = ::getpwnam(Vsftpd::user);
    return pw ? std::to_string(pw->pw_uid) + ":" + std::to_string(pw->pw_gid) : std::string();
}

}  // namespace

namespace {

// The command line of pure-ftpd, its account file made in conf_dir.
std::optional<std::vector<std::string>> pure_ftpd_line(const std::string& root, const std::string& conf_dir,
                                                       std::uint16_t port) {
    // A virtual account in its own password file: the home with "/./" is the chroot.
    const std::string passwd = conf_dir + "/pure-ftpd.passwd", db = conf_dir + "/pure-ftpd.pdb";
    write_file(passwd, std::string(Vsftpd::user) + ":" + password_hash + ":" + test_user_ids() + "::" + root +
                           "/./::::::::::::\n");
    // The server reads the database, not the text file, so this has to succeed before it starts.
    // Nothing is returned otherwise, and UnpackedServer::start turns that into its message.
    if (run("'" + unpacked + "/usr/bin/pure-pw' mkdb '" + db + "' -f '" + passwd + "' >/dev/null 2>&1") != 0)
        return std::nullopt;
    // Slot 2 gives 24040:24059. The env in the command line replaces itself with the server, so
    // the process number Child holds is pure-ftpd's own.
    const std::uint16_t pasv = pasv_range(24000);
    // No syslog, no name look-ups, no anonymous login; dot files listed as
    // pyftpdlib lists them; files 644 and folders 755 as vsftpd makes them.
    // It lists in its local time: UTC, as the others list, whatever zone the test sets.
    return std::vector<std::string>{"/usr/bin/env", "TZ=UTC0", unpacked + "/usr/sbin/pure-ftpd", "-S",
                                    "127.0.0.1," + std::to_string(port), "-l", "puredb:" + db, "-E", "-A", "-H", "-D",
                                    "-f", "none", "-U", "133:022", "-p",
                                    std::to_string(pasv) + ":" + std::to_string(pasv + 19)};
}

// The command line of proftpd, its configuration and account files made in conf_dir.
std::vector<std::string> proftpd_line(const std::string& root, const std::string& conf_dir, std::uint16_t port) {
    const std::string ids = test_user_ids();
    const std::string passwd = conf_dir + "/proftpd.passwd", group = conf_dir + "/proftpd.group";
    write_file(passwd, std::string(Vsftpd::user) + ":" + password_hash + ":" + ids + "::" + root + ":/bin/sh\n");
    // The group file needs only the part after the colon: "1001:1002" gives "1002".
    write_file(group, std::string(Vsftpd::user) + ":x:" + ids.substr(ids.find(':') + 1) + ":\n");
    ::chmod(passwd.c_str(), 0600);
    // A third base, so its ranges run from 28000 to 31999 and meet neither vsftpd's narrow ones
    // nor pure-ftpd's.
    const std::uint16_t pasv = pasv_range(28000);
    std::ostringstream c;
    c << "ServerType standalone\nDefaultAddress 127.0.0.1\nSocketBindTight on\nUseIPv6 off\nPort " << port
      << "\nUser " << Vsftpd::user << "\nGroup " << Vsftpd::user << "\nPidFile " << conf_dir
      << "/proftpd.pid\nScoreboardFile " << conf_dir << "/proftpd.scoreboard\nSystemLog " << conf_dir
      << "/proftpd.log\nTransferLog none\nWtmpLog off\nDelayTable none\nUseReverseDNS off\nUseFtpUsers off\n"
         "AuthOrder mod_auth_file.c\nAuthUserFile "
      << passwd << "\nAuthGroupFile " << group
      << "\nRequireValidShell off\nDefaultRoot ~\nUmask 022\nAllowOverwrite on\nAllowStoreRestart on\n"
         "ListOptions -a\nPassivePorts "
      << pasv << " " << pasv + 19 << "\n";
    write_file(conf_dir + "/proftpd.conf", c.str());
    // With -n the server stays in the foreground, as the spawned process that Child can end.
    return {unpacked + "/usr/sbin/proftpd", "-n", "-q", "-c", conf_dir + "/proftpd.conf"};
}

}  // namespace

// An unknown kind is turned down first, before anything is run or written. As with vsftpd, the
// account is prepared only once the program is known to be there.
std::string UnpackedServer::start(const std::string& kind, const std::string& root, const std::string& conf_dir) {
    const bool pure = kind == "pure-ftpd";
    if (!pure && kind != "proftpd") return "no such server: " + kind;
    const std::string program = unpacked + (pure ? "/usr/sbin/pure-ftpd" : "/usr/sbin/proftpd");
    if (::geteuid() != 0) return kind + " needs root to run standalone";
    if (::access(program.c_str(), X_OK) != 0) return kind + " is not unpacked (scripts/deps.sh)";
    if (std::string why = test_user_ready(root); !why.empty()) return why;
    port_ = free_port();
    // Both helpers' results become an optional here, but only pure-ftpd's can be empty.
    auto line = pure ? pure_ftpd_line(root, conf_dir, port_) : proftpd_line(root, conf_dir, port_);
    if (!line) return "pure-pw could not make the account file";
    if (!child_.start(*line)) return kind + " did not start";
    if (!wait_port(port_, 5000)) return kind + " does not listen";
    return "";
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test.
std::string test_name(const std::string& kind) {
    std::string out = kind;
    for (char& ch : out)
        if (ch == '-') ch = '_';
    return out;
}

// pyftpdlib needs neither root nor conf_dir; any name but "vsftpd" goes on to UnpackedServer,
// which turns down those it does not know. On failure user and password are left as they were
// while port may already be set, so go by the returned text.
std::string AnyServer::start(const std::string& kind, const std::string& root, const std::string& conf_dir) {
    if (kind == "pyftpdlib") {
        if (!py_.start(root)) return "pyftpdlib did not start";
        port = py_.port();
        user = "user";
        password = "secret";
        return "";
    }
    std::string why;
    if (kind == "vsftpd") {
        why = vs_.start(root, conf_dir);
        port = vs_.port();
    } else {
        why = unpacked_.start(kind, root, conf_dir);
        port = unpacked_.port();
    }
    if (!why.empty()) return why;
    user = Vsftpd::user;
    password = Vsftpd::password;
    return "";
}

// pyftpdlib runs as the test's own user, so files the test makes are its already.
void AnyServer::own(const std::string& kind, const std::string& path) {
    if (kind != "pyftpdlib") Vsftpd::own(path);
}

// wait_port here proves only that the proxy itself listens. It says nothing of the server at
// dest_port, which the caller has to start.
std::string FtpProxy::start(std::uint16_t dest_port, const std::string& conf_dir) {
    if (::access("/usr/sbin/ftp-proxy", X_OK) != 0) return "ftp-proxy is not installed (scripts/deps.sh)";
    port_ = free_port();
    std::string conf = conf_dir + "/ftp-proxy.conf";
    std::ostringstream c;
    c << "[-Global-]\nServerType standalone\nListen 127.0.0.1\nPort " << port_
      << "\nDestinationAddress 127.0.0.1\nDestinationPort " << dest_port
      << "\nAllowMagicUser yes\nLogDestination " << conf_dir << "/ftp-proxy.log\n"
      // As root it would connect to the client's data port from port 20, which
      // proxies of test programs running side by side then fight over. Above the
      // ephemeral ports, and tried in turn, so no other socket holds the one it binds.
      << "ActiveMinDataPort 61000\nActiveMaxDataPort 64999\n";
    write_file(conf, c.str());
    if (!child_.start({"/usr/sbin/ftp-proxy", "-d", "-n", "-f", conf})) return "ftp-proxy did not start";
    if (!wait_port(port_, 5000)) return "ftp-proxy does not listen";
    return "";
}

// The file names are fixed, so two fake servers at work at the same time need a folder each.
bool FakeServer::start(const std::vector<std::string>& script, const std::string& dir) {
    std::string prog = dir + "/fake.py", steps = dir + "/fake.script";
    log_ = dir + "/fake.log";
    write_file(prog, fake_program);
    std::string all;
    // A step is one line, so line ends inside a text must be written as escapes; a real newline
    // would split the step in two.
    for (const auto& s : script) all += s + "\n";
    write_file(steps, all);
    // The script opens its log for appending; emptying it here drops the notes of an earlier run
    // in the same folder.
    write_file(log_, "");
    if (!child_.start({"/usr/bin/python3", prog, steps, log_})) return false;
    // No wait_port here: the script accepts one control connection, and a probe would use it up.
    // It prints the port after listen, so the client can connect as soon as the line is read.
    auto line = child_.read_line(10000);
    if (!line) return false;
    port_ = static_cast<std::uint16_t>(std::stoi(*line));
    return true;
}

// Reads the file anew on each call. The script runs in its own process, so a note may not be there
// yet when the client has its reply; wait for it with pump_until.
std::vector<std::string> FakeServer::log() const {
    std::vector<std::string> out;
    std::istringstream in(read_file(log_));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The window's callback holds this, so the object must stay where it was built for as long as the
// window lives.
Owner::Owner() {
    win_ = plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, 0, 0}, plat::st_invisible,
                                 [this](plat::Win, const plat::Event& e) {
                                     if (e.kind != plat::Ev::native || e.msg != ftp::ftplay_answer_msg)
                                         return plat::Answer::declined();
                                     auto c = static_cast<ftp::Conn>(e.wparam);
                                     // One answer is taken per notice. If none is waiting, the
                                     // notice still counts as handled.
                                     auto a = ftp::ftplay_next_answer(c);
                                     if (a) {
                                         // answers and raw grow together, so one index names the
                                         // same answer in both.
                                         answers.emplace_back(c, ftp::describe(*a));
                                         raw.push_back(*a);
                                         if (!std::holds_alternative<ftp::ans::progress>(*a)) ++finals;
                                     }
                                     return plat::Answer::done(0);
                                 });
    plat::set_native_delivery(win_, true);
}

// The body runs before the members are destroyed, so the window is gone before the vectors its
// callback writes to.
Owner::~Owner() { plat::destroy(win_); }

// n is the total since the window was made, not how many more: with 3 answers there, waiting for
// the next means passing 4, as FtpTest::open does.
bool Owner::wait(std::size_t n) { return pump_until([&] { return answers.size() >= n; }); }

// An index at or past the end gives an empty list.
std::vector<std::string> Owner::since(std::size_t from) const {
    std::vector<std::string> r;
    for (std::size_t i = from; i < answers.size(); ++i) r.push_back(answers[i].second);
    return r;
}

// Goes by the described text, while finals goes by the answer's type. FtpTest::answers_of waits on
// the one and collects with the other, so a progress answer's description must keep starting with
// "progress", and no other's may.
std::vector<std::string> Owner::final_since(std::size_t from) const {
    std::vector<std::string> r;
    for (std::size_t i = from; i < answers.size(); ++i)
        if (answers[i].second.rfind("progress", 0) != 0) r.push_back(answers[i].second);
    return r;
}

// Answers reach an Owner only while the event loop runs, so a test must wait here and not in a
// plain sleep. done is called again and again between turns of the loop and should be quick and
// without side effects.
bool pump_until(const std::function<bool()>& done, int max_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        plat::process_pending_wait(10);
    }
    // A last look, for what the final turn brought in; it also gives a max_ms of 0 one check.
    return done();
}

}  // namespace ftp_test
