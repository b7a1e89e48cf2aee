// Socket options: the two buffer sizes live in the socket, the other five
// in the layer; a change of receive mode starts the reading state afresh.
#include <type_traits>

#include "net/layer_internal.h"

namespace net {

namespace detail {

namespace {

// Sets and reads back socket options. set_option sends the two buffer sizes straight to the socket
// and stores the others in SocketState, with the receive mode going through set_rcv, which also
// restarts chunk numbering. Reading back is all or nothing: one unset option or one failed size
// query gives an empty list.
bool stateful(rcv_mode m) { return m != rcv_mode::unpacked_str && m != rcv_mode::unpacked_bin; }
// Both packed modes are also stateful, so a length is prepared only where a read index exists;
// untilnull_str has the index alone.
bool packed(rcv_mode m) { return m == rcv_mode::packed_str || m == rcv_mode::packed_bin; }

void set_rcv(Socket s, rcv_mode mode) {
    SocketState* st = state(s);
    if (!st) return;
    // Not while a packed payload is half received.
    if (st->payload) raise(msglay_err_option);
    // The refusal above comes before any change, so a raise leaves the old mode and its progress
    // intact.
    st->next_chunk.reset();
    st->read_index.reset();
    if (stateful(mode)) {
        st->next_chunk = 1;
        st->read_index = ReadIndex{};
    }
    st->read_length.reset();
    // A zeroed length makes frame_pass take the next 4 bytes as a new frame's length.
    if (packed(mode)) st->read_length = ReadLength{};
    st->rcv = mode;
}

}  // namespace

void set_option(Socket s, const msglay_option& o) {
    std::visit(
        [s](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            SocketState* st = state(s);
            if constexpr (std::is_same_v<T, msglay_sndbuf>) {
                ws::setsockopt(s, ws::sol_socket, ws::so_sndbuf, v.bytes);  // a refusal is ignored
            } else if constexpr (std::is_same_v<T, msglay_rcvbuf>) {
                ws::setsockopt(s, ws::sol_socket, ws::so_rcvbuf, v.bytes);
            } else if constexpr (std::is_same_v<T, msglay_rcv>) {
                set_rcv(s, v.value);
            } else if (st) {
                // Without a state these four are dropped silently, as set_rcv does with the mode.
                if constexpr (std::is_same_v<T, msglay_processevents>) st->processevents = v.value;
                if constexpr (std::is_same_v<T, msglay_sndstr>) st->sndstr = v.value;
                if constexpr (std::is_same_v<T, msglay_sndbin>) st->sndbin = v.value;
                if constexpr (std::is_same_v<T, msglay_sndnotify>) st->sndnotify = v.flag;
            }
        },
        o);
}

msglay_options kept_options(Socket s) {
    SocketState* st = state(s);
    // Tests each optional before it is read below; an empty list tells msglay_get_options that
    // something is unset.
    if (!st || !st->processevents || !st->sndstr || !st->sndbin || !st->rcv || !st->sndnotify) return {};
    return {msglay_processevents{*st->processevents}, msglay_sndstr{*st->sndstr}, msglay_sndbin{*st->sndbin},
            msglay_rcv{*st->rcv}, msglay_sndnotify{*st->sndnotify}};
}

}  // namespace detail

using namespace detail;

msglay_options msglay_get_options(Socket s) {
    if (!state(s)) return {};
    int snd = 0, rcv = 0;
    if (ws::getsockopt(s, ws::sol_socket, ws::so_sndbuf, snd) == ws::socket_error) return {};
    if (ws::getsockopt(s, ws::sol_socket, ws::so_rcvbuf, rcv) == ws::socket_error) return {};
    msglay_options kept = kept_options(s);
    if (kept.empty()) return {};
    // Sizes first, then the five kept options: a full answer has seven entries.
    msglay_options o{msglay_sndbuf{snd}, msglay_rcvbuf{rcv}};
    o.insert(o.end(), kept.begin(), kept.end());
    return o;
}

}  // namespace net
