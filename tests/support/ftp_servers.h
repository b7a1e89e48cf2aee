// Servers for the FTP layer's tests, each started by the test on a free
// loopback port: pyftpdlib, vsftpd, pure-ftpd and proftpd (the last three
// need root), ftp-proxy in front of one, and a scripted fake server for
// replies no real server gives on demand. Plus an owner window that takes
// the layer's answers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ftp/ftp.h"

namespace ftp_test {

// A child process; its standard output is read line by line.
class Child {
public:
    Child() = default;
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool start(const std::vector<std::string>& argv);
    std::optional<std::string> read_line(int max_ms);
    void stop();
    bool running() const { return pid_ > 0; }
    void signal(int sig) const;  // SIGSTOP freezes it, SIGCONT lets it go on

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buf_;
};

// A fresh folder under parent, removed with everything in it at destruction.
class TempDir {
public:
    explicit TempDir(const std::string& tag, const std::string& parent = "/tmp");
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::uint16_t free_port();
// A loopback port bound and never listened on: a connect to it is refused
// for as long as the object lives, and no other process can take it meanwhile.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};
bool wait_port(std::uint16_t port, int max_ms);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// n bytes of a fixed pseudo-random pattern (all byte values, CR and LF among them).
std::string pattern(std::size_t n, unsigned seed = 1);

// pyftpdlib: "user"/"secret" may do everything in root, "reader"/"secret"
// may only read.
class Pyftpd {
public:
    bool start(const std::string& root);
    void stop() { child_.stop(); }  // the one process: every session ends with it
    void signal(int sig) const { child_.signal(sig); }
    std::uint16_t port() const { return port_; }

private:
    Child child_;
    std::uint16_t port_ = 0;
};

// vsftpd standalone on 127.0.0.1 as root, with the local user "blftpuser"
// (password vsftpd_password) whose folder is root.
class Vsftpd {
public:
    static constexpr const char* user = "blftpuser";
    static constexpr const char* password = "Bl-secret-9";
    // Empty when it runs; else why it could not start. Passive ports come
    // from a range of pasv_ports.
    std::string start(const std::string& root, const std::string& conf_dir, int pasv_ports = 20);
    std::uint16_t port() const { return port_; }
    // Gives path (and all below it) to the test user.
    static void own(const std::string& path);

private:
    Child child_;
    std::uint16_t port_ = 0;
};

// pure-ftpd or proftpd, by name, as unpacked by scripts/deps.sh into the
// project's .ftp-servers folder (their packages and vsftpd's exclude each
// other), standalone on 127.0.0.1 as root with a configuration of its own
// and the account of vsftpd's test user, chrooted to root.
class UnpackedServer {
public:
    // Empty when it runs; else why it could not start.
    std::string start(const std::string& kind, const std::string& root, const std::string& conf_dir);
    std::uint16_t port() const { return port_; }

private:
    Child child_;
    std::uint16_t port_ = 0;
};

// The real servers the parameterised tests run on.
inline constexpr const char* all_servers[] = {"pyftpdlib", "vsftpd", "pure-ftpd", "proftpd"};
// A server name as a test name's part ("pure-ftpd" gives "pure_ftpd").
std::string test_name(const std::string& kind);

// A real server by name, with the account that may do everything.
class AnyServer {
public:
    // Empty when it runs; else why it could not start.
    std::string start(const std::string& kind, const std::string& root, const std::string& conf_dir);
    // Gives path (and all below it) to the account of a server of that kind
    // that writes as the test user.
    static void own(const std::string& kind, const std::string& path);
    // Ends pyftpdlib with its sessions (the other servers' sessions outlive their listener).
    void stop_pyftpd() { py_.stop(); }
    void signal_pyftpd(int sig) const { py_.signal(sig); }
    std::uint16_t port = 0;
    std::string user, password;

private:
    Pyftpd py_;
    Vsftpd vs_;
    UnpackedServer unpacked_;
};

// ftp-proxy with the "user@host" login, sending every session to dest_port.
class FtpProxy {
public:
    std::string start(std::uint16_t dest_port, const std::string& conf_dir);
    std::uint16_t port() const { return port_; }

private:
    Child child_;
    std::uint16_t port_ = 0;
};

// A server that plays a script, one step per line:
//   folders HOME    from now on answers PWD with 257 naming HOME and every
//                   CWD with 250 itself (logged as "got LINE"), in every
//                   recv and hold; "folders off" ends that
//   send TEXT       sends TEXT (Python escapes: \r \n \x00 ...)
//   bytewise TEXT   sends TEXT one byte at a time
//   recv            reads one command line (logged as "got LINE")
//   sleep S         waits S seconds
//   waitfor P       waits until the file P exists (the test's go-ahead)
//   swaplink P T    moves what is at path P (if anything) to P.was and puts a
//                   link to T in its place (logged as "swapped P")
//   flood N         sends N bytes "x" without a line end
//   floodlines N    sends N lines of 98 "x"
//   close           closes the control connection
//   hold            waits until the client closes
//   pasv HOST       opens a data listener and sends 227 naming HOST
//   pasvover HOST   the same, its port's high number 256 too big
//   accept          accepts the data connection (logged as "data from IP")
//   portconnect SRC connects from SRC to the address of the last PORT received
//   portconnectto H tries the port of the last PORT at host H (logged as
//                   "connected to H" or "refused at H")
//   waitclose       waits until the client closes the data connection
//   data TEXT       sends TEXT on the data connection
//   dataflood N     sends N bytes of listing lines on it (a cut is no error)
//   dataclose       closes the data connection
//   datareset       resets the data connection (logged as "data reset")
//   datadrain       reads the data connection to its end (logged as "data got N")
//   dataflood N     sends N bytes "x" on the data connection
class FakeServer {
public:
    bool start(const std::vector<std::string>& script, const std::string& dir);
    std::uint16_t port() const { return port_; }
    std::vector<std::string> log() const;  // what it has logged so far

private:
    Child child_;
    std::uint16_t port_ = 0;
    std::string log_;
};

// A hidden window that takes one answer per notice, as the session does.
class Owner {
public:
    Owner();
    ~Owner();
    plat::Win window() const { return win_; }
    std::vector<std::pair<ftp::Conn, std::string>> answers;  // described
    std::vector<ftp::ftp_answer> raw;
    std::size_t finals = 0;  // answers that are not progress
    // Waits, running the event loop, until `n` answers have come.
    bool wait(std::size_t n);
    // The described answers from index `from` on.
    std::vector<std::string> since(std::size_t from) const;
    // The answers without the progress ones, from `from` on.
    std::vector<std::string> final_since(std::size_t from) const;

private:
    plat::Win win_ = plat::no_win;
};

// Runs the event loop until done holds; false after a generous bound.
bool pump_until(const std::function<bool()>& done, int max_ms = 15000);

}  // namespace ftp_test
