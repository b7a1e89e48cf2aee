// Failures below the FTP dialogue: their texts, the last error, and the
// error answers of sessions, data sockets and connection attempts.
#include <algorithm>
#include <bit>

#include "ftp/layer_internal.h"
#include "platform/sockets.h"

namespace ftp::detail {

// A code without a text of its own comes back as an unsigned decimal number, so -1 reads
// "4294967295". The result is never empty, which lets ftplay_report_error fall back on it.
std::string ftplay_error_text(int code) {
    switch (code) {
        case 8931: return "Unable to resolve host name";
        case 8932: return "Unable to create socket";
        case 8933: return "Unable to connect to server";
        case 8934: return "Unable to set to Listen mode";
        case 8935: return "Unable to close socket";
        case 8936: return "Unable to send information";
        case 8937: return "There is an internal error in Message Layer";
        case 8938: return "Unable to set option";
        case ftplay_err_timeout: return "Network timeout";
        case ftplay_err_reply_long: return "Reply too long";
        case ftplay_err_argument: return "Command argument holds a line break or NUL";
        case ftplay_err_local_path: return "Local path leaves its folder";
        case ftplay_err_listing_long: return "Folder listing too long";
        case ftplay_err_peer: return "Address of the control connection unreadable";
        case ftplay_err_size: return "Size differs from the listing";
        case ftplay_err_data_early: return "Too much data before the transfer began";
        case 11001: return "Host not found";
        default: return std::to_string(static_cast<std::uint32_t>(code));
    }
}

// Chosen by the position of the alternative in net::msglay_error_kind, not by its type: reordering
// the alternatives there shifts these texts without a compile error.
std::string ftplay_event_error_text(const net::msglay_error_kind& k) {
    switch (k.index()) {
        case 0: return "Not able to connect to a target server (fd_connect error)";
        case 1: return "Not able to connect to a target server";
        case 2: return "Not able to accept a connection from a server";
        case 3: return "Not able to send data";
        case 4: return "Not able to read data";
        case 5: return "Not able to read packed data";
        default: return "Not able to read the file being sent";
    }
}

void set_last_error(int code) { layer().lasterror = code; }

// An empty text stands for the code's own text. The owner is handed in rather than looked up from
// c, so a caller can copy it first and report after the session's record has changed.
void ftplay_report_error(Conn c, const ftplay_win& owner, int code, const std::string& text) {
    set_last_error(code);
    queue_answer(c, owner, ans::error{code, text.empty() ? ftplay_error_text(code) : text});
}

void ftplay_give_answer(Conn c, const ftp_answer& a) {
    // An error_rep holds the server's reply code, not one of this side, and leaves the last error
    // as it was.
    if (auto* e = std::get_if<ans::error>(&a)) set_last_error(e->code);
    ftplay_report(c, a);
}

// The value of given picks the code: 0 reads the message layer's last error, 1 takes the code
// passed in, and anything else reports nothing. False means that no answer was queued, also when
// the session is gone.
bool ftplay_session_error(Conn c, int code, int given) {
    if (given == 0) code = net::msglay_last_error();
    else if (given != 1) return false;
    Session* s = session(c);
    if (!s) return false;
    ftplay_report_error(c, s->owner, code);
    return true;
}

void ftplay_data_error(Socket s, int code, int given, const std::string& text) {
    // Read before the cleanup below, whose own socket calls could replace the message layer's last
    // error.
    if (given == 0) code = net::msglay_last_error();
    else if (given != 1) return;
    // The socket is the only way to the session here, so the session is found before the socket is
    // dropped.
    auto c = session_of(s);
    ftplay_drop_data_socket(s);
    if (!c) return;
    ftplay_end_command(*c);
    ftplay_close_data(*c);
    // Looked up only after the cleanup, so that no pointer is held across calls that change the
    // record.
    Session* r = session(*c);
    if (!r) return;
    ftplay_report_error(*c, r->owner, code, text);
}

void ftplay_report_connect_error(const ftplay_win& owner, int code) {
    // A fresh handle from the socket counter: never a live session's id and
    // never given out again; the socket itself is not needed.
    Conn id = 0;
    // When no socket can be made, id stays 0 and the answer is queued under 0.
    plat::ws::Socket s = plat::ws::socket(plat::ws::af_inet, plat::ws::sock_stream, plat::ws::ipproto_tcp);
    if (s != plat::ws::invalid_socket) {
        id = s;
        plat::ws::closesocket(s);
    }
    set_last_error(code);
    queue_answer(id, owner, ans::error{code, ftplay_error_text(code)});
    throw plat::RunError(0, "Connection request refused");
}

// The event is queued before its notice is posted, and ftp_event_eh takes one event from the front
// per notice, so events are handled in the order they came. Without the layer window or a record
// for the socket, the event is dropped.
void post_event(Socket s, net::msglay_event ev) {
    auto& l = layer();
    SocketEvents* q = events_of(s);
    if (!l.ftp_window || !q) return;
    q->push_back(std::move(ev));
    plat::post_native(l.ftp_window, ftplay_event_msg, s, 0);
}

// A steady download copies each block into a buffer it has used before,
// not into fresh memory: the biggest kept, grown (rarely) to a power of two
// so that blocks a little bigger each time do not each make a new one.
// Small pieces (replies) take none of them.
constexpr std::size_t kept_block_min = 64 * 1024;

net::Binary take_block(std::size_t n) {
    auto& pool = layer().spare_blocks;
    net::Binary b;
    if (n < kept_block_min) return b;
    if (!pool.empty()) {
        auto biggest = std::max_element(pool.begin(), pool.end(),
                                        [](const auto& x, const auto& y) { return x.capacity() < y.capacity(); });
        b = std::move(*biggest);
        pool.erase(biggest);
    }
    // Emptied before any growth, so that reserve has no old bytes to copy.
    b.clear();
    // With n = 100000 and a biggest block of 65536, 131072 bytes are reserved; given back later,
    // that block serves a request for 120000 without growing.
    if (b.capacity() < n) {
        b = {};
        b.reserve(std::bit_ceil(n));
    }
    return b;
}

void give_block(net::Binary b) {
    auto& pool = layer().spare_blocks;
    // Capacity counts here, not size, so a big buffer holding few bytes is still kept. With four
    // kept already, the block is freed with the parameter.
    if (b.capacity() >= kept_block_min && pool.size() < 4) pool.push_back(std::move(b));
}

// The failure takes the same queue as real socket events: connect_failed later turns it into the
// owner's err_connect answer. The attempt's record must still be in for_connect, since it holds
// the queue.
void ftplay_queue_connect_error(Socket s, int code) { post_event(s, net::e_error{net::msglay_erreventconnect{code}}); }

}  // namespace ftp::detail

namespace ftp {

std::string describe(const ftp_answer& a) {
    struct V {
        std::string operator()(const ans::connect& x) const { return "connect " + x.host + " " + std::to_string(x.port); }
        std::string operator()(const ans::err_connect& x) const {
            return "err_connect " + x.text + " " + x.host + " " + std::to_string(x.port);
        }
        std::string operator()(const ans::ok&) const { return "ok"; }
        std::string operator()(const ans::ok_str& x) const { return "ok_str " + x.text; }
        std::string operator()(const ans::error& x) const { return "error " + std::to_string(x.code) + " " + x.text; }
        std::string operator()(const ans::error_rep& x) const {
            return "error_rep " + std::to_string(x.reply_code) + " " + x.reply_text;
        }
        std::string operator()(const ans::seq& x) const { return "seq " + std::to_string(x.reply_code) + " " + x.text; }
        std::string operator()(const ans::close&) const { return "close"; }
        std::string operator()(const ans::progress& x) const {
            return "progress " + std::to_string(x.direction) + " " + x.local_file + " " + std::to_string(x.count);
        }
    };
    // std::visit needs an overload for each alternative, so a new kind of answer does not compile
    // until V has a line for it.
    return std::visit(V{}, a);
}

}  // namespace ftp
