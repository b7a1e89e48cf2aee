// Inside the message layer: its facts and the steps its files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/net.h"
#include "platform/error.h"
#include "platform/gui.h"
#include "platform/sockets.h"

namespace net::detail {

namespace ws = plat::ws;

// Window messages of the layer window.
constexpr std::uint32_t msg_socket = 0xC400;  // socket notification
constexpr std::uint32_t msg_lookup = 0xC401;  // host look-up done
constexpr std::uint32_t msg_queued = 0xC402;  // events queued (always sent)

// The markers around a packed frame's payload.
constexpr char begin_marker[] = "REYALGSM";
constexpr char end_marker[] = "MSGLAYER";

constexpr long connected_events = ws::fd_read | ws::fd_write | ws::fd_close;

// A queued piece of the write side; bytes before `offset` have gone out.
// A piece of a file holds bytes [from, to) of it in place of data.
struct WriteBlock {
    Binary data;
    std::size_t offset = 0;
    std::shared_ptr<const plat::BinFile> file{};
    std::uint64_t from = 0, to = 0;
    bool read_here = false;  // the system would not send it from the file: read into data first
};

struct ReadLength {
    int bytes_read = 0;        // 0 to 4 bytes of the length field
    std::uint32_t value = 0;   // the length so far, then the payload bytes still due
};

struct ReadIndex {
    std::size_t index = 0;     // next unread byte of the chunk
    std::uint64_t chunk = 0;   // the chunk that index belongs to
};

// Everything the layer keeps for one open socket. A socket the layer has
// closed (or never knew) has no state, and no work is done for it.
struct SocketState {
    // stored options
    std::optional<pump> processevents;
    std::optional<str_framing> sndstr;
    std::optional<bin_framing> sndbin;
    std::optional<rcv_mode> rcv;
    std::optional<int> sndnotify;

    // write side
    std::deque<WriteBlock> write_que;
    bool write_ready = false;
    bool softclose = false;
    bool flushing = false;  // a flush of this socket is running

    // listening side: no accept notice until the next tick of the timer
    bool accept_paused = false;
    bool accept_held = false;  // opened held: no accept notice until told

    // read side
    std::deque<Binary> read_que;
    bool reading = false;   // a chunk of this socket is being turned into events
    bool peer_closed = false;
    std::optional<std::uint64_t> next_chunk;
    std::optional<ReadIndex> read_index;
    std::optional<std::string> collected;  // bytes since the last NUL

    // frame being received
    std::optional<ReadLength> read_length;
    std::optional<int> begin_due;  // bytes of the begin marker still expected
    std::optional<int> end_due;    // bytes of the end marker still expected
    std::optional<Binary> payload;

    // The peer of a connected socket, once asked: it never changes.
    std::optional<ws::SockAddrIn> peer;
};

struct Lookup {
    ws::AsyncHandle request = 0;
    Socket socket = 0;
    std::uint16_t port = 0;
};

struct LastError {
    std::optional<Socket> socket;  // none when no socket existed yet
    int code = 0;
};

struct Layer {
    plat::Win window = plat::no_win;
    std::vector<std::pair<Socket, msglay_handler>> handlers;  // in the order they were set
    std::deque<std::pair<Socket, msglay_event>> events;       // all sockets, oldest first
    std::unordered_map<Socket, SocketState> sockets;
    std::unordered_map<Socket, std::deque<Binary>> wrongformat;
    std::vector<Lookup> lookups;
    std::optional<LastError> last_error;
    // Buffers kept for reuse, so a steady stream allocates nothing per block.
    std::vector<Binary> spare_write;
    std::vector<Binary> spare_read;
    // Where a read lands first: most reads (replies, small files) fit, and
    // asking the system how much waits would cost a call per read.
    Binary read_first;
};

Layer& layer();
SocketState* state(Socket s);

// ---- errors ----
// A file being sent could not be read: not the connection's failure.
struct FileReadError : plat::RunError {
    using plat::RunError::RunError;
};
[[noreturn]] void raise(int code);
void record_error(std::optional<Socket> s, int code);
// Records the error and queues e_error(kind), unless code is would-block.
void report_event_error(Socket s, int code, const msglay_error_kind& kind);

// ---- window and delivery ----
void ensure_window();
plat::Answer msgl_event_eh(plat::Win w, const plat::Event& e);
void queue_event(Socket s, msglay_event ev);
void notify();  // delivers everything queued, before it returns
void queue_and_notify(Socket s, msglay_event ev);

// ---- connecting, accepting, closing ----
void default_options(Socket s);
void resolve_and_connect(Socket s, std::uint16_t port, const std::string& host);
void lookup_done(ws::AsyncHandle request, std::intptr_t lparam);
void network_event(Socket s, long event);
void resume_accepting(Socket s);
void check_peer_close(Socket s);
void clear_socket(Socket s);
void close_quiet(Socket s);
msglay_address address_text(const ws::SockAddrIn& a);

// ---- send path ----
Binary pack(const std::uint8_t* data, std::size_t size);
// false when the flush that followed stopped on would-block
bool enqueue_send(Socket s, Binary bytes);
bool enqueue_file(Socket s, std::shared_ptr<const plat::BinFile> file, std::uint64_t from, std::uint64_t to);
bool flush_writes(Socket s);
void pump_events(Socket s);

// Big buffers of the read and write side, given back once used.
Binary take_spare(std::vector<Binary>& pool);
void give_spare(std::vector<Binary>& pool, Binary b, std::size_t keep);

// ---- options ----
// The five options the layer keeps (not the buffer sizes, which the system
// holds); empty while any is unset.
msglay_options kept_options(Socket s);
void set_option(Socket s, const msglay_option& o);

// ---- receive path ----
// Rejected chunks kept per socket for msglay_take_wrongformat_bin.
constexpr std::size_t wrongformat_keep = 4;
void add_received(Socket s, Binary chunk);
void process_read(Socket s);
void release_guard(Socket s);
std::uint64_t next_chunk_number(Socket s);
bool chunk_has_more(Socket s, const Binary& chunk, std::uint64_t n);
// Drops the rest of a chunk that broke the framing and reports it.
void reject_chunk(Socket s, const Binary& chunk);
void unpack_frames(Socket s, const Binary& chunk, std::uint64_t n, bool text);

}  // namespace net::detail

namespace net {
// For tests: the hidden layer window, or no_win before the first open.
plat::Win msglay_window();
}  // namespace net
