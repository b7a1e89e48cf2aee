/*
 * Runs a small Python program in a child process as the other end of TCP connections. Each method
 * sends one command line and waits for one reply line; payloads travel as hex digits, so no byte
 * can break a line. While waiting, command keeps running this process's event loop, since the peer
 * may need the layer to accept, read or send before it can answer. The order matters: listen comes
 * before accept, and accept or connect before anything that uses the connection.
 */
#include "tests/support/net_peer.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/gui.h"

extern char** environ;

namespace net_test {

namespace {

// An exception is answered with "fail" and its type, so a failed command still gets one reply and
// the two sides stay in step. Sockets time out after 30 seconds instead of hanging. Listening on
// port 0 lets the system choose the port, which is the reply. For reset, a linger time of zero
// makes close abort the connection rather than end it in order.
const char* const peer_program = R"(
import socket, struct, sys
conn = None
lst = None
def reply(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()
def read_until(n):
    buf = b""
    while n is None or len(buf) < n:
        d = conn.recv(65536 if n is None else min(65536, n - len(buf)))
        if not d:
            break
        buf += d
    return buf
for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    cmd = parts[0]
    try:
        if cmd == "listen":
            lst = socket.socket()
            lst.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            lst.bind(("127.0.0.1", 0))
            lst.listen(5)
            lst.settimeout(30)
            reply(str(lst.getsockname()[1]))
        elif cmd == "accept":
            conn, _ = lst.accept()
            conn.settimeout(30)
            reply("ok")
        elif cmd == "connect":
            conn = socket.create_connection(("127.0.0.1", int(parts[1])), timeout=30)
            reply("ok")
        elif cmd == "send":
            conn.sendall(bytes.fromhex(parts[1]) if len(parts) > 1 else b"")
            reply("ok")
        elif cmd == "recv":
            reply(read_until(int(parts[1])).hex() or "-")
        elif cmd == "recvall":
            reply(read_until(None).hex() or "-")
        elif cmd == "close":
            conn.close()
            reply("ok")
        elif cmd == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            reply("ok")
        elif cmd == "quit":
            reply("ok")
            break
        else:
            reply("fail unknown")
    except Exception as e:
        reply("fail " + type(e).__name__)
)";

// Lower-case digits, two per byte with the high half first: a newline followed by B gives 0a42.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string r;
    for (unsigned char c : bytes) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

std::string unhex(const std::string& h) {
    // The program answers "-" when it has read no bytes.
    if (h == "-") return {};
    // Knows lower-case digits only, which is what Python's hex() writes: 7f gives 7 * 16 + 15 =
    // 127.
    auto val = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string r;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) r += static_cast<char>(val(h[i]) * 16 + val(h[i + 1]));
    return r;
}

// Names the step in the exception, as in "peer connect: fail ConnectionRefusedError".
void expect_ok(const std::string& reply, const std::string& what) {
    if (reply != "ok") throw std::runtime_error("peer " + what + ": " + reply);
}

}  // namespace

NetPeer::NetPeer() {
    // The peer's input is a socket, written with MSG_NOSIGNAL: a peer that
    // ended gives an error, not SIGPIPE, and the test process keeps the
    // default disposition of SIGPIPE.
    int in[2], out[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The copies on 0 and 1 lose the close-on-exec flag and so survive the start of Python. The
    // parent's ends are closed in the child: if it held in[1], its own input would never end.
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    // argv takes pointers to writable chars, hence local arrays and a copy of the program instead
    // of literals.
    char python[] = "/usr/bin/python3";
    char unbuffered[] = "-u";
    char dash_c[] = "-c";
    std::string prog = peer_program;
    char* argv[] = {python, unbuffered, dash_c, prog.data(), nullptr};
    pid_t pid = -1;
    // A failed start is not reported here: with no reader left on the socket pair, the first
    // command throws "peer gone".
    if (posix_spawn(&pid, python, &fa, nullptr, argv, environ) != 0) pid = -1;
    // The child's ends are then closed in the parent too. With out[1] still open here, the end of
    // the peer's output would never show.
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    pid_ = pid;
    to_ = in[1];
    from_ = out[0];
}

NetPeer::~NetPeer() {
    if (to_ >= 0) ::close(to_);  // end of input ends the peer
    if (from_ >= 0) ::close(from_);
    // Must follow the closing of to_, or this would wait for a child that is itself waiting for
    // input. Collecting the status leaves no zombie.
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::string NetPeer::command(const std::string& line) {
    std::string out = line + "\n";
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        // May take only part of a long line, so the loop goes on from where it stopped.
        ssize_t k = ::send(to_, p, left, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) throw std::runtime_error("peer gone");
        p += k;
        left -= static_cast<std::size_t>(k);
    }
    // The layer keeps running while the peer works: blocked on the pipe
    // only for short, bounded slices.
    for (int round = 0; round < 6000; ++round) {
        // Looks in what is already buffered before reading. A long reply comes in several reads
        // and is gathered in pending_ until its newline; bytes after it stay for the next command.
        auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string reply = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return reply;
        }
        pollfd pfd{from_, POLLIN, 0};
        // A timeout of zero only looks. The waiting is done in process_pending_wait, where the
        // layer's events are handled.
        if (::poll(&pfd, 1, 0) > 0) {
            char buf[65536];
            ssize_t k = ::read(from_, buf, sizeof buf);
            if (k <= 0) throw std::runtime_error("peer ended");
            pending_.append(buf, static_cast<std::size_t>(k));
            // Goes back to look for the newline, without a wait while more output may be ready.
            continue;
        }
        plat::process_pending_wait(5);
    }
    throw std::runtime_error("peer did not answer: " + line);
}

std::uint16_t NetPeer::listen() { return static_cast<std::uint16_t>(std::stoi(command("listen"))); }
void NetPeer::accept() { expect_ok(command("accept"), "accept"); }
void NetPeer::connect(std::uint16_t port) { expect_ok(command("connect " + std::to_string(port)), "connect"); }
void NetPeer::send(const std::string& bytes) { expect_ok(command("send " + hex(bytes)), "send"); }
// Gives fewer than n bytes if the stream ends first. For n = 3 a reply of 616263 gives "abc".
std::string NetPeer::recv(std::size_t n) { return unhex(command("recv " + std::to_string(n))); }
// The peer answers only when its connection has ended, so the layer must close its side for this
// to return.
std::string NetPeer::recv_all() { return unhex(command("recvall")); }
void NetPeer::close() { expect_ok(command("close"), "close"); }
void NetPeer::reset() { expect_ok(command("reset"), "reset"); }

}  // namespace net_test
