// The message layer: TCP connections driven from one hidden window on the
// GUI thread. Each socket has a handler that receives its events; data go
// out through a per-socket write queue and come in as raw chunks, texts,
// NUL-terminated texts or packed frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plat {
class BinFile;
}

namespace net {

// The connection handle: the socket number, never reused within a run.
using Socket = std::uint32_t;
using Binary = std::vector<std::uint8_t>;

// ---- close causes ----
struct msglay_incoming {  // the peer closed and everything received was delivered
    bool operator==(const msglay_incoming&) const = default;
};
struct msglay_self {  // closed by this side
    bool operator==(const msglay_self&) const = default;
};
struct msglay_error {  // a network event came with an error; the socket stays open
    int net_event = 0;   // 1 read, 2 write, 8 accept, 32 close
    int error_code = 0;  // classic socket error number
    bool operator==(const msglay_error&) const = default;
};
using msglay_close_cause = std::variant<msglay_incoming, msglay_self, msglay_error>;

// ---- error kinds ----
struct msglay_erreventconnect {  // the connect completed with an error
    int code = 0;
    bool operator==(const msglay_erreventconnect&) const = default;
};
struct msglay_errevconnect {  // the look-up, or the connect after it, failed
    bool operator==(const msglay_errevconnect&) const = default;
};
struct msglay_errevaccept {
    bool operator==(const msglay_errevaccept&) const = default;
};
struct msglay_errevwrite {
    bool operator==(const msglay_errevwrite&) const = default;
};
struct msglay_errevread {
    bool operator==(const msglay_errevread&) const = default;
};
struct msglay_errevreadpacked {  // a frame with a wrong marker, or an over-long message
    bool operator==(const msglay_errevreadpacked&) const = default;
};
struct msglay_errevfile {  // a file being sent could not be read (the last error is the file's)
    bool operator==(const msglay_errevfile&) const = default;
};
using msglay_error_kind = std::variant<msglay_erreventconnect, msglay_errevconnect, msglay_errevaccept,
                                       msglay_errevwrite, msglay_errevread, msglay_errevreadpacked,
                                       msglay_errevfile>;

// ---- events ----
struct e_connect {  // own socket when connected; the new socket on a listening one
    Socket socket = 0;
    bool operator==(const e_connect&) const = default;
};
struct e_readbin {
    Binary data;
    bool operator==(const e_readbin&) const = default;
};
struct e_readstr {
    std::string text;  // ends before the first NUL
    bool operator==(const e_readstr&) const = default;
};
struct e_close {
    msglay_close_cause cause;
    bool operator==(const e_close&) const = default;
};
struct e_error {
    msglay_error_kind kind;
    bool operator==(const e_error&) const = default;
};
struct e_notify {  // bytes taken by one send call
    int bytes_sent = 0;
    bool operator==(const e_notify&) const = default;
};
using msglay_event = std::variant<e_connect, e_readbin, e_readstr, e_close, e_error, e_notify>;

// Called only from the layer's event delivery, with the socket and the event.
using msglay_handler = std::function<void(Socket, const msglay_event&)>;

// ---- options ----
enum class pump { manual, automatic };
enum class str_framing { packed, unpacked, nullterminated };
enum class bin_framing { packed, unpacked };
enum class rcv_mode { packed_str, unpacked_str, untilnull_str, packed_bin, unpacked_bin };

struct msglay_sndbuf {
    int bytes = 0;
    bool operator==(const msglay_sndbuf&) const = default;
};
struct msglay_rcvbuf {
    int bytes = 0;
    bool operator==(const msglay_rcvbuf&) const = default;
};
struct msglay_processevents {
    pump value = pump::manual;
    bool operator==(const msglay_processevents&) const = default;
};
struct msglay_sndstr {
    str_framing value = str_framing::unpacked;
    bool operator==(const msglay_sndstr&) const = default;
};
struct msglay_sndbin {
    bin_framing value = bin_framing::unpacked;
    bool operator==(const msglay_sndbin&) const = default;
};
struct msglay_rcv {
    rcv_mode value = rcv_mode::unpacked_bin;
    bool operator==(const msglay_rcv&) const = default;
};
struct msglay_sndnotify {
    int flag = 0;  // 1: e_notify after each send call
    bool operator==(const msglay_sndnotify&) const = default;
};
using msglay_option = std::variant<msglay_sndbuf, msglay_rcvbuf, msglay_processevents, msglay_sndstr,
                                   msglay_sndbin, msglay_rcv, msglay_sndnotify>;
using msglay_options = std::vector<msglay_option>;

// Numbers of the errors the layer raises (as plat::RunError).
enum msglay_exit_codes : int {
    msglay_err_startup = 8930,  // sockets could not be started
    msglay_err_resolve = 8931,  // never raised
    msglay_err_socket = 8932,
    msglay_err_connect = 8933,
    msglay_err_listen = 8934,
    msglay_err_close = 8935,
    msglay_err_send = 8936,
    msglay_err_internal = 8937,  // never raised
    msglay_err_option = 8938,
    msglay_err_peer = 8939,
};

// The longest message the receive modes put together (a packed payload, or
// the text before a NUL); longer ones are rejected like a wrong marker.
constexpr std::uint32_t msglay_max_message = 16u * 1024 * 1024;

// Listens on Port of every local address, or of local_host (dotted) when given.
// A held listener takes no connection until msglay_accept_held: the peer's
// connect completes in the system's queue meanwhile.
Socket msglay_open_listen(msglay_handler handler, std::uint16_t port, const std::string& local_host = {},
                          bool held = false);
void msglay_accept_held(Socket s);
// Starts a connection to host (dotted or a name) and returns at once.
Socket msglay_open_connect(const msglay_options& options, msglay_handler handler, std::uint16_t port,
                           const std::string& host);

struct msglay_address {
    std::string host;  // the peer's name, or its dotted address
    std::uint16_t port = 0;
};
msglay_address msglay_peer_address(Socket s);
// The peer's and this side's address of a connection as "a.b.c.d" and the
// port, with no name look-up; raise 8939 when the system cannot give them.
msglay_address msglay_peer_address_numeric(Socket s);
msglay_address msglay_local_address_numeric(Socket s);

void msglay_set_handler(Socket s, msglay_handler handler, const msglay_options& options = {});
void msglay_send(Socket s, Binary data);
// Sends count bytes of file from offset, in the write queue's order like
// msglay_send, straight from the file where the system can (no copy is
// made), read piece by piece where it cannot; the file is held until they
// are sent. Only an unpacked binary socket takes a file (8938 on another).
// A file that cannot be read, or ends before the bytes, fails the send with
// the file's error: raised where a send's would be, or as msglay_errevfile
// where a send's write error event would come.
void msglay_send_file(Socket s, std::shared_ptr<const plat::BinFile> file, std::uint64_t offset,
                      std::uint64_t count);
void msglay_send_str(Socket s, const std::string& text);
msglay_options msglay_get_options(Socket s);
void msglay_set_options(Socket s, const msglay_options& options);
void msglay_close_now(Socket s);
// Closes at once with a reset: the peer sees a broken connection, not its end.
void msglay_reset(Socket s);
void msglay_close(Socket s);
void msglay_close_all();
void msglay_teardown();
int msglay_last_error();
std::optional<Binary> msglay_take_wrongformat_bin(Socket s);
std::optional<std::string> msglay_take_wrongformat_str(Socket s);

}  // namespace net
