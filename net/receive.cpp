// The read side: received chunks become e_readbin and e_readstr events by
// the socket's receive mode, strictly in arrival order. A socket's guard
// keeps its chunks from being processed inside one another.
#include <algorithm>
#include <cstring>
#include <new>

#include "net/layer_internal.h"

namespace net::detail {

namespace {

std::string text_of(const std::uint8_t* p, std::size_t n) {
    const void* nul = std::memchr(p, 0, n);
    std::size_t len = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : n;
    return std::string(reinterpret_cast<const char*>(p), len);
}

// Sets the guard; clears it on every way out.
struct ReadGuard {
    Socket s;
    explicit ReadGuard(Socket sock) : s(sock) {
        if (SocketState* st = state(s)) st->reading = true;
    }
    ~ReadGuard() { release_guard(s); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
};

// One text per NUL; the bytes after the last NUL of a chunk begin the next text.
void split_at_nul(Socket s, const Binary& chunk, std::uint64_t n) {
    for (;;) {
        SocketState* st = state(s);
        if (!st || !st->read_index || st->read_index->chunk != n || st->read_index->index >= chunk.size()) {
            release_guard(s);
            return;
        }
        std::size_t i = st->read_index->index;
        if (!st->collected) st->collected.emplace();
        const std::uint8_t* p = chunk.data() + i;
        std::size_t left = chunk.size() - i;
        const void* nul = std::memchr(p, 0, left);
        std::size_t run = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : left;
        bool kept = st->collected->size() + run <= msglay_max_message;
        if (kept) {
            try {
                st->collected->append(reinterpret_cast<const char*>(p), run);
            } catch (const std::bad_alloc&) {
                kept = false;
            }
        }
        if (!kept) {
            st->collected.reset();
            reject_chunk(s, chunk);
            return;
        }
        if (!nul) {
            st->read_index->index = chunk.size();
            release_guard(s);
            return;
        }
        std::string text = std::move(*st->collected);
        st->collected.reset();
        st->read_index->index = i + run + 1;
        if (st->read_index->index >= chunk.size()) release_guard(s);
        queue_and_notify(s, e_readstr{std::move(text)});
    }
}

void deliver_read(Socket s, Binary chunk) {
    SocketState* st = state(s);
    if (!st) return;
    ReadGuard guard(s);
    if (!st->rcv) return;
    switch (*st->rcv) {
        case rcv_mode::unpacked_bin:
            release_guard(s);
            queue_and_notify(s, e_readbin{std::move(chunk)});
            break;
        case rcv_mode::unpacked_str: {
            std::string text = text_of(chunk.data(), chunk.size());
            release_guard(s);
            queue_and_notify(s, e_readstr{std::move(text)});
            break;
        }
        case rcv_mode::packed_str:
        case rcv_mode::packed_bin: {
            bool text = *st->rcv == rcv_mode::packed_str;
            unpack_frames(s, chunk, next_chunk_number(s), text);
            break;
        }
        case rcv_mode::untilnull_str:
            split_at_nul(s, chunk, next_chunk_number(s));
            break;
    }
}

}  // namespace

void add_received(Socket s, Binary chunk) {
    SocketState* st = state(s);
    if (!st) return;
    st->read_que.push_back(std::move(chunk));
    process_read(s);
}

void process_read(Socket s) {
    SocketState* st = state(s);
    if (!st || st->reading) return;  // the running loop takes the queued chunks
    for (;;) {
        st = state(s);
        if (!st || st->read_que.empty()) break;
        Binary chunk = std::move(st->read_que.front());
        st->read_que.pop_front();
        deliver_read(s, std::move(chunk));
    }
    // A peer close noticed while chunks were waiting is given now.
    check_peer_close(s);
}

void release_guard(Socket s) {
    if (SocketState* st = state(s)) st->reading = false;
}

std::uint64_t next_chunk_number(Socket s) {
    SocketState* st = state(s);
    std::uint64_t n = st->next_chunk.value_or(1);
    st->read_index = ReadIndex{0, n};
    st->next_chunk = n + 1;
    return n;
}

bool chunk_has_more(Socket s, const Binary& chunk, std::uint64_t n) {
    SocketState* st = state(s);
    return st && st->read_index && st->read_index->chunk == n && st->read_index->index < chunk.size();
}

void reject_chunk(Socket s, const Binary& chunk) {
    SocketState* st = state(s);
    if (!st) return;
    if (st->read_index) st->read_index->index = chunk.size();  // the rest of the chunk is skipped
    // A peer that sends nothing but garbage fills no memory: only the first
    // few rejected chunks are kept, and they go with the socket.
    auto& kept = layer().wrongformat[s];
    if (kept.size() < wrongformat_keep) {
        try {
            kept.push_back(chunk);
        } catch (const std::bad_alloc&) {
        }
    }
    queue_and_notify(s, e_error{msglay_errevreadpacked{}});
}

}  // namespace net::detail
