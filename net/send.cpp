// The write side: framing, the per-socket write queue, send notifications,
// the event pump and the soft close.
#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "net/layer_internal.h"
#include "platform/error.h"
#include "platform/files_stream.h"

namespace net::detail {

namespace {

// Small blocks handed over one after the other are joined in the queue, up
// to 1 MiB, so a flush hands the system large pieces instead of a piece per
// block. Bigger blocks stay as they are and go out several to a call:
// copying them costs more than the pieces it saves.
constexpr std::size_t join_block_max = 4 * 1024;
constexpr std::size_t join_target = 1024 * 1024;

void queue_write(SocketState& st, Binary bytes) {
    if (!st.write_que.empty() && !st.write_que.back().file && bytes.size() <= join_block_max) {
        Binary& last = st.write_que.back().data;
        // A big block before it stays as it is: joining would copy it.
        const bool joining = last.capacity() >= join_target;
        if (last.size() + bytes.size() <= join_target && (joining || last.size() <= join_block_max)) {
            if (!joining) {
                // Joining starts: move the block into a buffer of the full size.
                Binary joined = take_spare(layer().spare_write);
                joined.reserve(join_target);
                joined.assign(last.begin(), last.end());
                last.swap(joined);
            }
            last.insert(last.end(), bytes.begin(), bytes.end());
            return;
        }
    }
    st.write_que.push_back(WriteBlock{std::move(bytes), 0});
}

// What a send call gave: the count, or nullopt when it would block. Other
// failures raise 8936.
std::optional<std::size_t> sent_count(Socket s, int sent) {
    if (sent != ws::socket_error) return static_cast<std::size_t>(sent);
    int code = ws::last_error();
    if (code == ws::wsaewouldblock) return std::nullopt;
    record_error(s, code);
    raise(msglay_err_send);
}

std::optional<std::size_t> socket_send(Socket s, const std::uint8_t* p, std::size_t n) {
    return sent_count(s, ws::send(s, p, static_cast<int>(std::min<std::size_t>(n, INT_MAX)), 0));
}

// The data blocks at the queue's head, up to its first piece of a file, in
// one send; a block alone goes by a plain send.
std::optional<std::size_t> blocks_send(Socket s, const SocketState& st) {
    ws::Api::Piece pieces[ws::Api::max_pieces];
    int n = 0;
    for (auto it = st.write_que.begin(); it != st.write_que.end() && !it->file && n < ws::Api::max_pieces; ++it)
        pieces[n++] = {it->data.data() + it->offset,
                       static_cast<int>(std::min<std::size_t>(it->data.size() - it->offset, INT_MAX))};
    return sent_count(s, n == 1 ? ws::send(s, pieces[0].data, pieces[0].len, 0) : ws::send_pieces(s, pieces, n));
}

// Sent bytes off the head blocks; a block sent whole leaves the queue.
void blocks_sent(SocketState& st, std::size_t sent) {
    while (sent > 0) {
        WriteBlock& head = st.write_que.front();
        const std::size_t left = head.data.size() - head.offset;
        if (sent < left) {
            head.offset += sent;
            return;
        }
        sent -= left;
        if (head.data.capacity() == join_target) give_spare(layer().spare_write, std::move(head.data), 4);
        st.write_que.pop_front();
    }
}

// The next bytes of a file go on from where the queue's last piece of it ends.
void queue_file(SocketState& st, std::shared_ptr<const plat::BinFile> file, std::uint64_t from, std::uint64_t to) {
    if (!st.write_que.empty()) {
        WriteBlock& last = st.write_que.back();
        if (last.file == file && last.to == from) {
            last.to = to;
            return;
        }
    }
    st.write_que.push_back(WriteBlock{{}, 0, std::move(file), from, to});
}

[[noreturn]] void file_failed(Socket s, const plat::RunError& e) {
    record_error(s, e.code);
    throw FileReadError(e.code, e.what());
}

[[noreturn]] void file_ended(Socket s) { file_failed(s, plat::RunError(plat::err_short_read, "Short read")); }

// One send of a file piece's bytes by the system; nullopt when it would
// block, 0 when it would not send from this file: the piece is then read
// here, and a failure is the file's or the connection's own.
std::optional<std::size_t> file_send(Socket s, WriteBlock& head) {
    int len = static_cast<int>(std::min<std::uint64_t>(head.to - head.from, INT_MAX));
    int sent = ws::send_file(s, *head.file, head.from, len);
    if (sent > 0) return static_cast<std::size_t>(sent);
    if (sent == 0) file_ended(s);
    if (ws::last_error() == ws::wsaewouldblock) return std::nullopt;
    head.read_here = true;
    return 0;
}

// The head piece of a file, read where the system will not send from it:
// its next bytes go into a spare block in front of it. A spare block keeps
// its size, so a steady stream neither allocates nor clears memory.
void read_piece(Socket s, SocketState& st) {
    WriteBlock& head = st.write_que.front();
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(head.to - head.from, join_target));
    Binary piece = take_spare(layer().spare_write);
    piece.reserve(join_target);
    piece.resize(n);
    try {
        if (head.file->read_at(head.from, piece.data(), n) != n) file_ended(s);
    } catch (const plat::RunError& e) {
        file_failed(s, e);
    }
    head.from += n;
    if (head.from == head.to) st.write_que.pop_front();
    st.write_que.push_front(WriteBlock{std::move(piece), 0});
}

// Hands the queue to the system when the socket is ready for it.
bool flush_if_ready(Socket s, SocketState& st) {
    if (!st.write_ready) return true;
    st.write_ready = false;
    return flush_writes(s);
}

void notify_sent(Socket s, std::size_t sent) {
    SocketState* st = state(s);
    if (!st || st->sndnotify != 1) return;
    queue_and_notify(s, e_notify{static_cast<int>(sent)});
}

// A binary sent at once, the queue being empty and the socket ready.
bool send_now(Socket s, Binary bytes) {
    auto sent = socket_send(s, bytes.data(), bytes.size());
    SocketState* st = state(s);
    if (!st) return true;
    if (!sent) {
        queue_write(*st, std::move(bytes));
        return true;
    }
    // The queue is put right before any handler can run, so nothing that
    // runs inside the notification can send these bytes again.
    if (*sent < bytes.size()) st->write_que.push_front(WriteBlock{std::move(bytes), *sent});
    if (*sent > 0) notify_sent(s, *sent);
    return flush_writes(s);
}

struct FlushGuard {
    Socket s;
    ~FlushGuard() {
        if (SocketState* st = state(s)) st->flushing = false;
    }
};

}  // namespace

Binary pack(const std::uint8_t* data, std::size_t size) {
    Binary f(size + 20);
    auto n = static_cast<std::uint32_t>(size);
    f[0] = static_cast<std::uint8_t>(n >> 24);
    f[1] = static_cast<std::uint8_t>(n >> 16);
    f[2] = static_cast<std::uint8_t>(n >> 8);
    f[3] = static_cast<std::uint8_t>(n);
    std::memcpy(f.data() + 4, begin_marker, 8);
    if (size) std::memcpy(f.data() + 12, data, size);
    std::memcpy(f.data() + 12 + size, end_marker, 8);
    return f;
}

Binary take_spare(std::vector<Binary>& pool) {
    if (pool.empty()) return {};
    Binary b = std::move(pool.back());
    pool.pop_back();
    return b;
}

void give_spare(std::vector<Binary>& pool, Binary b, std::size_t keep) {
    if (pool.size() < keep) pool.push_back(std::move(b));
}

bool enqueue_send(Socket s, Binary bytes) {
    SocketState* st = state(s);
    // Nothing to hand over is done at once.
    if (!st || bytes.empty()) return true;
    if (st->write_que.empty() && st->write_ready) {
        st->write_ready = false;
        return send_now(s, std::move(bytes));
    }
    queue_write(*st, std::move(bytes));
    return flush_if_ready(s, *st);
}

bool enqueue_file(Socket s, std::shared_ptr<const plat::BinFile> file, std::uint64_t from, std::uint64_t to) {
    SocketState* st = state(s);
    if (!st || from >= to) return true;
    queue_file(*st, std::move(file), from, to);
    return flush_if_ready(s, *st);
}

bool flush_writes(Socket s) {
    SocketState* st = state(s);
    if (!st) return true;
    // A flush entered from a handler while this socket's flush runs leaves
    // the queue to the running one.
    if (st->flushing) return true;
    st->flushing = true;
    FlushGuard guard{s};
    for (;;) {
        st = state(s);
        if (!st) return true;  // closed by a handler
        if (st->write_que.empty()) break;
        WriteBlock& head = st->write_que.front();
        if (head.read_here) {
            read_piece(s, *st);
            continue;
        }
        auto sent = head.file ? file_send(s, head) : blocks_send(s, *st);
        if (head.read_here) continue;
        if (!sent || *sent == 0) return false;  // again on the next notification or tick
        if (head.file) {
            head.from += *sent;
            if (head.from == head.to) st->write_que.pop_front();
        } else {
            blocks_sent(*st, *sent);
        }
        notify_sent(s, *sent);
    }
    st->write_ready = true;
    if (st->softclose) msglay_close_now(s);
    return true;
}

void pump_events(Socket s) {
    SocketState* st = state(s);
    if (st && st->processevents == pump::automatic) plat::process_pending_busy();
}

}  // namespace net::detail
