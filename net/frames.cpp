// The packed frame reader: a 4-byte length (most significant byte first),
// "REYALGSM", the payload, "MSGLAYER". Frames may begin and end anywhere in
// the chunks; the progress of the current frame is kept between chunks.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "net/layer_internal.h"

namespace net::detail {

namespace {

enum class Pass { payload, waiting, rejected };

// Drops the frame in progress, keeps the chunk and reports it.
void reject_frame(Socket s, const Binary& chunk) {
    SocketState* st = state(s);
    st->begin_due.reset();
    st->end_due.reset();
    st->payload.reset();
    st->read_length = ReadLength{};
    reject_chunk(s, chunk);
}

// Matches a marker from `due` bytes before its end; false on a wrong byte.
// Whole markers are compared at once where the chunk holds them.
bool read_marker(const char* marker, int& due, const Binary& chunk, std::size_t& i) {
    if (due == 8 && i + 8 <= chunk.size() && std::memcmp(chunk.data() + i, marker, 8) == 0) {
        due = 0;
        i += 8;
        return true;
    }
    while (due > 0 && i < chunk.size()) {
        if (chunk[i] != static_cast<std::uint8_t>(marker[8 - due])) return false;
        --due;
        ++i;
    }
    return true;
}

// One pass: reads on from the chunk's read index until a frame completes,
// the chunk is used up, or a marker is wrong.
Pass frame_pass(Socket s, const Binary& chunk, std::uint64_t n, Binary& out) {
    SocketState* st = state(s);
    if (!st || !st->read_index || st->read_index->chunk != n) {
        release_guard(s);
        return Pass::waiting;
    }
    std::size_t& i = st->read_index->index;
    const std::size_t size = chunk.size();
    if (!st->read_length) st->read_length = ReadLength{};
    ReadLength& len = *st->read_length;

    // length
    if (len.bytes_read < 4) {
        if (len.bytes_read == 0 && i + 4 < size) {
            const std::uint8_t* p = chunk.data() + i;
            len.value = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
            len.bytes_read = 4;
            i += 4;
        } else {
            while (len.bytes_read < 4 && i < size) {
                len.value = (len.value << 8) | chunk[i];
                ++len.bytes_read;
                ++i;
            }
        }
        if (len.bytes_read < 4) {
            release_guard(s);
            return Pass::waiting;
        }
        // A length beyond the cap is refused before anything is allocated.
        if (len.value > msglay_max_message) {
            reject_frame(s, chunk);
            return Pass::rejected;
        }
    }

    // One marker step: complete, waiting for the next chunk, or wrong.
    auto marker = [&](const char* text, std::optional<int>& due) -> std::optional<Pass> {
        if (!due) due = 8;
        if (!read_marker(text, *due, chunk, i)) {
            reject_frame(s, chunk);
            return Pass::rejected;
        }
        if (*due > 0) {
            release_guard(s);
            return Pass::waiting;
        }
        return std::nullopt;
    };

    if (auto p = marker(begin_marker, st->begin_due)) return *p;

    // payload: the buffer grows by block copies as the bytes arrive, never by
    // what the peer claims; when no room can be made the frame is rejected
    if (!st->payload) st->payload.emplace();
    std::size_t take = std::min<std::size_t>(len.value, size - i);
    try {
        auto from = chunk.begin() + static_cast<std::ptrdiff_t>(i);
        st->payload->insert(st->payload->end(), from, from + static_cast<std::ptrdiff_t>(take));
    } catch (const std::bad_alloc&) {
        reject_frame(s, chunk);
        return Pass::rejected;
    }
    i += take;
    len.value -= static_cast<std::uint32_t>(take);
    if (len.value > 0) {
        release_guard(s);
        return Pass::waiting;
    }

    if (auto p = marker(end_marker, st->end_due)) return *p;

    // take the payload
    out = std::move(*st->payload);
    st->payload.reset();
    st->begin_due.reset();
    st->end_due.reset();
    len = ReadLength{};
    if (i >= size) release_guard(s);
    return Pass::payload;
}

}  // namespace

void unpack_frames(Socket s, const Binary& chunk, std::uint64_t n, bool text) {
    bool first = true;
    while (first || chunk_has_more(s, chunk, n)) {
        first = false;
        Binary payload;
        if (frame_pass(s, chunk, n, payload) != Pass::payload) continue;
        if (text) {
            auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
            queue_and_notify(s, e_readstr{std::string(payload.begin(), end)});
        } else {
            queue_and_notify(s, e_readbin{std::move(payload)});
        }
    }
}

}  // namespace net::detail
