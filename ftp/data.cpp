// Data connections: the port counter, listening and PORT (active),
// PASV and connecting (passive), and the events of data sockets.
#include "core/log.h"
#include "core/numbers.h"
#include "ftp/layer_internal.h"

namespace ftp::detail {

namespace {

constexpr int addr_in_use = 10048;
constexpr int port_tries = 20;

// Data sockets keep the system's own buffer sizes: fixed small buffers
// (32 KiB) cut throughput to a fraction, and the system grows its buffers
// with the traffic.
net::msglay_options connected_options(bool sending) {
    net::msglay_options o;
    if (sending) o.push_back(net::msglay_sndnotify{1});
    return o;
}

// One of a 227's six numbers: a byte in decimal, blanks around it allowed.
std::optional<unsigned> pasv_number(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return core::digits_read(t, 0u, 255u).value;
}

std::string replace_char(std::string t, char from, char to) {
    for (char& ch : t)
        if (ch == from) ch = to;
    return t;
}

// PORT as a step of a sequence leaves the sequence's pending command.
void ftplay_port(Conn c, std::uint16_t port, const std::string& address, bool record) {
    if (!session(c)) return;
    std::string line = "PORT " + ftplay_port_text(address, port) + "\n";
    if (record) set_pending(c, command_of(cmd::port));
    ftplay_send_line(c, line, line);
}

void ftplay_data_connect(Conn c, const std::string& host, std::uint16_t port, DataRole role) {
    Socket s = 0;
    try {
        s = net::msglay_open_connect({}, ftplay_socket_event, port, host);
    } catch (const plat::RunError& e) {
        ftplay_session_error(c, e.code, 0);
        return;
    }
    ftplay_reset_data(c);
    if (Session* r = session(c)) r->data.emplace(s, role);
}

// The server is whoever answers on the control connection; a data
// connection from anywhere else is not ours.
bool from_server(Conn c, Socket data) {
    auto server = peer_address(c);
    auto peer = peer_address(data);
    return server && peer && server->host == peer->host;
}

// The data connection is up (connected, or accepted from the server).
bool take_into_service(Socket s, const net::e_connect& con, DataRole role) {
    auto c = session_of(s);
    if (!c) return false;
    Session& r = *session(*c);
    Socket data = s;
    if (con.socket != s) {
        if (!from_server(*c, con.socket)) {
            core::log_at(core::LogLevel::error, "Data connection from another host than the server refused");
            try {
                net::msglay_close(con.socket);
            } catch (const plat::RunError&) {
            }
            if (r.transfer.data_open) ftplay_arm_accept_timer(s);  // still waiting for the server
            return false;
        }
        data = con.socket;
        r.data.emplace(data, role);
        ftplay_close_socket(s);
    }
    net::msglay_set_handler(data, ftplay_socket_event, connected_options(role == DataRole::sending));
    if (Session* now = session(*c)) now->transfer.data_connect = true;
    return true;
}

// A data socket failed or the server closed it: the transfer ends. While
// the server's final reply is still due the answer waits for it, so that the
// reply is not taken as the next command's.
void data_failed(Socket s, const net::msglay_event& ev, bool sending) {
    auto c = session_of(s);
    if (!c) return;
    Session* r = session(*c);
    if (sending) r->f_read.reset();
    r->data.reset();
    if (sending) r->unique_file.reset();
    ftplay_clear_transfer(*c);
    ftp_answer a = ans::error_rep{0, "Data connection for sending closed by server\n"};
    if (auto* er = std::get_if<net::e_error>(&ev)) {
        a = ans::error{net::msglay_last_error(), ftplay_event_error_text(er->kind)};
        ftplay_drop_data_socket(s);
    } else if (auto* me = std::get_if<net::msglay_error>(&std::get<net::e_close>(ev).cause)) {
        a = ans::error{me->error_code, "Network event " + std::to_string(me->net_event) + " contains error"};
        ftplay_drop_data_socket(s);
    } else {
        ftplay_kill_socket_timers(s);
    }
    if (!r->reply_due) {
        ftplay_give_answer(*c, a);
        return;
    }
    r->held_answer = std::move(a);
}

bool is_failure(const net::msglay_event& ev) {
    if (std::holds_alternative<net::e_error>(ev)) return true;
    auto* cl = std::get_if<net::e_close>(&ev);
    return cl && !std::holds_alternative<net::msglay_self>(cl->cause);
}

}  // namespace

std::uint16_t ftplay_next_port(std::uint16_t old, int step) {
    std::uint32_t sum = static_cast<std::uint32_t>(old) + static_cast<std::uint32_t>(step);
    return sum < 65535 ? static_cast<std::uint16_t>(sum) : std::uint16_t{1025};
}

std::optional<std::uint16_t> ftplay_take_port(int step) {
    auto& bp = layer().busy_port;
    if (!bp) return std::nullopt;
    bp = ftplay_next_port(*bp, step);
    return *bp;
}

void ftplay_seed_port(std::uint16_t local_port) {
    auto& bp = layer().busy_port;
    bp = bp ? ftplay_next_port(*bp, 1) : local_port;
}

std::string ftplay_port_text(const std::string& address, std::uint16_t port) {
    int high = port >> 8, low = port & 0xFF;
    return replace_char(address + "." + std::to_string(high) + "." + std::to_string(low), '.', ',');
}

bool ftplay_open_data(int passive, Conn c, DataRole role, const std::function<void()>& before_send) {
    bool record = !before_send;
    if (passive == 1) {
        if (record) {
            ftplay_pasv(c);
        } else {
            before_send();
            ftplay_send_line(c, "PASV\n", "PASV\n");
        }
        return true;
    }
    if (passive != 0) return false;
    auto local = local_address(c);
    if (!local) {
        ftplay_session_error(c, ftplay_err_peer, 1);
        return false;
    }
    std::optional<std::uint16_t> port;
    Socket s = 0;
    // A port some other connection holds is passed over for the next one.
    // The counter starts among the system's own outgoing ports, where every
    // closed outgoing connection of any program keeps its port for a minute
    // (a listener's SO_REUSEADDR does not pass those): once a whole stretch
    // of them is held, the system picks a free port.
    for (int tries = 0;; ++tries) {
        const bool any = tries > port_tries;
        if (!any) port = ftplay_take_port(1);
        if (!port) return false;
        try {
            // Only the interface the server talks to listens.
            // Held until the server announces the transfer: its connection
            // waits in the system's queue, and taking it earlier only
            // interrupts the server on its way to the announcement.
            s = net::msglay_open_listen(ftplay_socket_event, any ? 0 : *port, local->host, true);
            if (any) {
                auto chosen = local_address(s);
                if (!chosen) {
                    ftplay_close_socket(s);
                    ftplay_session_error(c, ftplay_err_peer, 1);
                    return false;
                }
                port = chosen->port;
            }
            break;
        } catch (const plat::RunError& e) {
            if (net::msglay_last_error() == addr_in_use && !any) continue;
            ftplay_session_error(c, e.code, 0);
            return false;
        }
    }
    ftplay_reset_data(c);
    if (Session* r = session(c)) r->data.emplace(s, role);
    if (!record) before_send();
    ftplay_port(c, *port, local->host, record);
    return true;
}

void ftplay_pasv_record(Conn c, const std::string& reply) {
    Session* r = session(c);
    if (!r) return;
    std::size_t open = reply.find('(');
    std::size_t close = open == std::string::npos ? std::string::npos : reply.find(')', open + 1);
    if (close != std::string::npos) {
        r->pasv_answer = PasvAnswer{reply.substr(open + 1, close - open - 1), reply};
        return;
    }
    if (!r->pasv_answer) r->pasv_answer = PasvAnswer{"", reply};
}

// Four numbers of the host and two of the port, each a byte; the port is
// not 0. A number past a byte would be cut down to some other port or host.
std::optional<std::pair<std::string, std::uint16_t>> ftplay_pasv_parse(const std::string& inner) {
    const std::string t = replace_char(inner, ',', '.');
    unsigned n[6] = {};
    std::size_t pos = 0;
    bool fits = true;
    for (int i = 0; i < 6 && fits; ++i) {
        const std::size_t end = i < 5 ? t.find('.', pos) : t.size();
        const auto v = end == std::string::npos ? std::nullopt : pasv_number(std::string_view(t).substr(pos, end - pos));
        fits = v.has_value();
        n[i] = v.value_or(0);
        pos = end + 1;
    }
    if (!fits || (n[4] == 0 && n[5] == 0)) {
        core::log_at(core::LogLevel::error, "Passive reply refused: \"" + inner +
                                                "\" is no address and port (six numbers, each 0 to 255, the port not 0)");
        return std::nullopt;
    }
    std::string host = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
                       std::to_string(n[3]);
    return std::pair{host, static_cast<std::uint16_t>((n[4] << 8) | n[5])};
}

bool use_pasv_answer(Conn c, DataRole role) {
    Session* r = session(c);
    if (!r || !r->pasv_answer) return true;
    auto rec = std::move(r->pasv_answer);
    r->pasv_answer.reset();
    auto parsed = ftplay_pasv_parse(rec->inner);
    if (!parsed) return false;
    // The data connection goes where the control connection goes, whatever
    // host the reply names.
    auto server = peer_address(c);
    if (!server) {
        ftplay_session_error(c, ftplay_err_peer, 1);
        return true;
    }
    if (parsed->first != server->host && !r->pasv_warned) {
        r->pasv_warned = true;
        core::log_at(core::LogLevel::info,
                     "Passive reply names " + parsed->first + "; connecting to the server's address " + server->host);
    }
    ftplay_data_connect(c, server->host, parsed->second, role);
    return true;
}

void ftplay_send_data_event(Socket s, const net::msglay_event& ev) {
    auto c = session_of(s);
    if (c) session(*c)->data->accept_timer.stop();
    if (!c || session(*c)->data->role != DataRole::sending) return;
    if (auto* con = std::get_if<net::e_connect>(&ev)) {
        if (take_into_service(s, *con, DataRole::sending)) ftplay_upload_start(*session_of(con->socket));
        return;
    }
    if (auto* nt = std::get_if<net::e_notify>(&ev)) {
        Session* r = session(*c);
        if (r->pending.kind != cmd::stor) return;
        ftplay_progress(*c, 0, r->pending.first, nt->bytes_sent);
        transfer_moved(*c);
        ftplay_upload_sent(*c, s, nt->bytes_sent);
        return;
    }
    // The local file failed, not the connection: its error is the answer,
    // and the server's reply to the cut transfer comes too late to change it.
    if (auto* er = std::get_if<net::e_error>(&ev); er && std::holds_alternative<net::msglay_errevfile>(er->kind)) {
        ftplay_data_error(s, net::msglay_last_error(), 1);
        return;
    }
    if (is_failure(ev)) data_failed(s, ev, true);
}

void ftplay_receive_data_event(Socket s, net::msglay_event& ev) {
    auto& l = layer();
    auto c = session_of(s);
    if (c) {
        session(*c)->data->accept_timer.stop();
        // Received data restart the silence only when they move the
        // transfer on; bytes that do not leave it running.
        if (!std::holds_alternative<net::e_readbin>(ev)) session(*c)->data->connection_timer.stop();
    }
    if (!c || session(*c)->data->role != DataRole::receiving) return;
    if (auto* con = std::get_if<net::e_connect>(&ev)) {
        if (take_into_service(s, *con, DataRole::receiving)) ftplay_download_start(*session_of(con->socket));
        return;
    }
    if (auto* rb = std::get_if<net::e_readbin>(&ev)) {
        ftplay_receive_chunk(*c, std::move(rb->data));
        return;
    }
    if (auto* cl = std::get_if<net::e_close>(&ev); cl && std::holds_alternative<net::msglay_incoming>(cl->cause)) {
        session(*c)->transfer.data_recvd = true;
        if (l.nettime) ftplay_start_connection_timer(s, *l.nettime);
        ftplay_download_finish(*c);
        return;
    }
    if (is_failure(ev)) data_failed(s, ev, false);
}

}  // namespace ftp::detail
