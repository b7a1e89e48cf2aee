// Inside the FTP layer: its record tables and the steps its files share.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ftp/ftp.h"
#include "net/net.h"
#include "platform/error.h"
#include "platform/facts.h"
#include "platform/files_stream.h"

namespace ftp::detail {

using net::Socket;

// The numeric peer or local address of a connection; none when the system
// cannot give it (the message layer has recorded why).
inline std::optional<net::msglay_address> peer_address(Socket s) {
    try {
        return net::msglay_peer_address_numeric(s);
    } catch (const plat::RunError&) {
        return std::nullopt;
    }
}
inline std::optional<net::msglay_address> local_address(Socket s) {
    try {
        return net::msglay_local_address_numeric(s);
    } catch (const plat::RunError&) {
        return std::nullopt;
    }
}

// Events of one socket waiting for the layer window, oldest first.
using SocketEvents = std::deque<net::msglay_event>;

// A time-out on the layer window, run as a chain of steps of at most 60
// seconds. It is killed when its record goes: a record forgotten leaves no
// time-out running.
class Deadline {
public:
    Deadline() = default;
    Deadline(Deadline&& o) noexcept : win_(o.win_), id_(std::exchange(o.id_, 0)), rest_(o.rest_) {}
    Deadline& operator=(Deadline&& o) noexcept {
        if (this != &o) {
            stop();
            win_ = o.win_;
            id_ = std::exchange(o.id_, 0);
            rest_ = o.rest_;
        }
        return *this;
    }
    ~Deadline() { stop(); }
    // Replaces a running one; false without the layer window.
    bool start(std::uint32_t seconds);
    void stop();
    bool running() const { return id_ != 0; }
    int id() const { return id_; }
    std::uint32_t rest() const { return rest_; }  // seconds after this step

private:
    plat::Win win_ = plat::no_win;
    int id_ = 0;
    std::uint32_t rest_ = 0;
};

// What a session's data connection carries.
enum class DataRole { sending, receiving };

// The session's data connection: its socket and what goes with it.
struct DataSocket {
    DataSocket(Socket s, DataRole r) : socket(s), role(r) {}
    Socket socket = 0;
    DataRole role = DataRole::sending;
    Deadline accept_timer;      // the server's connection, once the transfer is announced
    Deadline connection_timer;  // silence of a receiving connection
    plat::BinFile f_write;      // where a download's bytes go
    SocketEvents events;
};
// A store waiting for the remote folders of its path.
struct MkdDir {
    std::string local_file, remote_file, folder, rest, mode;
    unsigned step = 0;  // MKD lines sent: a reply that moved no step was not the walk's
};
struct PasvAnswer {
    std::string inner, reply;
};
struct DataRecvfile {
    std::string local_file;
    std::uint32_t count = 0;
};
// A control connection being made, until its connect event.
struct ForConnect {
    ftplay_win owner;
    std::uint16_t port = 0;
    std::string host;
    Deadline connect_timer;
    SocketEvents events;
};
// Reply assembly of one control connection: the bytes after the last line
// end, and the code of a multi-line reply that has begun.
struct ReplyBuffer {
    std::string partial;
    std::optional<std::string> multi_code;
    std::size_t multi_bytes = 0;
};
// The upload of a session: what has been handed to the message layer and
// not yet reported sent.
struct Upload {
    Socket socket = 0;
    std::uint64_t outstanding = 0;
    std::uint64_t read = 0;  // bytes of the file handed to the layer so far: where the next piece begins
    // The file's size when the upload began: all that goes, and a file that
    // ends before it fails the upload with a short read.
    std::uint64_t size = 0;
    bool at_end = false;
};
// The download of a session: written to a temporary file in the target's
// folder, renamed over the target when the transfer succeeds.
struct Download {
    std::string target;
    std::shared_ptr<const plat::DirHandle> folder;  // the target's folder, held open
    std::string name, temp;                          // the target's and the temporary file's names in it
    std::optional<std::uint64_t> listed;  // the size it must have
    std::uint64_t written = 0;
};
struct ListedSize {
    std::string local_file;
    std::uint64_t size = 0;
};
struct LocalBase {
    std::string local_file;
    ftplay_local_base base;
};
// The state of one transfer, gone with it.
struct Transfer {
    bool data_connect = false;  // the data connection is up
    bool data_open = false;     // the server announced the transfer
    bool data_close = false;    // the server's end-of-transfer reply came
    bool data_sent = false;     // the whole file went to the data connection
    bool data_recvd = false;    // the server closed the data connection
    std::optional<DataRecvfile> data_recvfile;
    std::vector<net::Binary> data_incoming;  // received before the file is open
    std::size_t incoming_bytes = 0;
    std::optional<Upload> upload;
    std::optional<Download> download;
};

// Everything the layer knows of one session, from its connect on: forgetting
// the session is erasing this record.
struct Session {
    ftplay_win owner;
    ftp_command pending;
    bool established = false;  // the connect event has been handled
    Deadline reply_timer;
    SocketEvents events;  // of the control connection
    // An upload's source, opened before its data connection; the message
    // layer holds it too while its bytes are queued.
    std::shared_ptr<plat::BinFile> f_read;
    // Where the last upload asked for with a base reads, for the open at its start.
    std::optional<LocalBase> source_base;
    std::optional<DataSocket> data;
    ReplyBuffer reply;
    std::vector<std::string> created_dirs;  // folders MKD was sent for
    std::optional<MkdDir> mkd_dir;
    std::optional<std::string> unique_file;  // the 150 of a STOU
    std::optional<PasvAnswer> pasv_answer;
    bool pasv_warned = false;  // told once that a 227 named another host
    // The transfer type is known to be image: the server took a transfer's
    // TYPE I, and no line sent since can have changed the type.
    bool type_image = false;
    bool type_asked = false;  // a transfer's TYPE I awaits its reply
    Transfer transfer;
    // A download asked for with the size its listing gave, until its bytes begin.
    std::optional<ListedSize> listed_size;
    // Where a download asked for with a base writes, until its file is made.
    std::optional<LocalBase> local_base;
    bool reply_due = false;  // the last line sent has had no final reply yet
    std::string line_verb;   // of the last line sent; none once a reply came when no line awaited one
    // The owner's command has had no answer yet: while it waits, a deadline runs.
    bool answer_owed = false;
    // The last line sent has had a preliminary reply: further ones are no
    // progress, and do not start its wait again.
    bool preliminary_taken = false;
    // Final replies still to come for commands that ended before them (a
    // time-out, a failure on this side): taken and logged when they come,
    // never given to a later command.
    int owed_replies = 0;
    // A late reply was taken as owed while the last line's reply was due:
    // the reply that follows may be that line's, or none may come.
    bool late_taken = false;
    // The answer of a data connection that broke before the server's final
    // reply: given when that reply (or its time-out) comes.
    std::optional<ftp_answer> held_answer;
};

struct Layer {
    ~Layer() { ending = true; }
    // At the program's end the platform may be gone before the records.
    static inline bool ending = false;
    std::map<Conn, Session> sessions;
    plat::Win ftp_window = plat::no_win;
    std::map<Socket, ForConnect> for_connect;
    std::optional<std::uint16_t> busy_port;
    std::optional<int> lasterror;
    std::optional<ftplay_debug_callback> debug_file;
    std::optional<std::uint32_t> nettime;
    // The owner's answers by the id it knows. They outlive the records: a
    // close answer comes after its session has gone, and a refused connect
    // has an id of its own.
    plat::Facts<std::pair<Conn, ftp_answer>> ftplay_answer;
    std::vector<net::Binary> spare_blocks;  // buffers of received blocks, used again
};

// The layer's facts, one for the program's life.
Layer& layer();

inline ftp_command command_of(cmd k, std::string first = {}, std::string second = {}) {
    ftp_command p;
    p.kind = k;
    p.first = std::move(first);
    p.second = std::move(second);
    return p;
}

// ---- session records (session.cpp) ----
Session* session(Conn c);  // none once the session is gone
// A command of the owner's own ends a folder walk that was still going on;
// the walk's own steps keep it.
void set_pending(Conn c, const ftp_command& p, bool walk_step = false);
std::optional<Socket> data_socket(Conn c, DataRole role);
std::optional<Conn> session_of(Socket data);
// The queue of the record the socket belongs to; none for a socket the
// layer no longer has, whose events nothing would take.
SocketEvents* events_of(Socket s);
// Queues the answer under the id and tells the owner; ftplay_report does so
// for a live session's owner.
void queue_answer(Conn c, const ftplay_win& owner, const ftp_answer& a);
void ftplay_report(Conn c, const ftp_answer& a);
void ftplay_debug(const std::string& text);
void ftplay_close_socket(Socket s);
// Closes a data socket at once: what is still queued for it belongs to a
// transfer that failed or was given up, and a soft close would wait for a
// queue that may never drain.
// The reset tells the server that an upload is not complete.
void ftplay_drop_data_socket(Socket s);
void ftplay_close_data(Conn c);
// Drops the data socket and the transfer records before a new data
// connection; an upload's source, opened before, stays open.
void ftplay_reset_data(Conn c);
void ftplay_arm_accept_timer(Socket s);
// Forgets a session: its transfer ends (a download's temporary file goes)
// and its data connection is reset; its record goes with its time-outs,
// files and waiting events. What else an end does is its caller's.
void forget_session(Conn c);
// Ends a session from this side: forgotten, its control connection closed.
void drop_session(Conn c);

// ---- window and events (events.cpp) ----
void ftplay_ensure_window();
void ftplay_socket_event(Socket s, const net::msglay_event& ev);

// ---- time-outs (timeouts.cpp) ----
std::pair<int, std::uint32_t> ftplay_timer_split(std::uint32_t seconds);
void ftplay_start_connection_timer(Socket data, std::uint32_t seconds);
void ftplay_kill_socket_timers(Socket id);
void start_reply_timer_now(Conn c);  // with nettime, when there is one
// The command ends before its final reply: every other time-out of the
// session stops, and the reply, when still due, is owed.
void ftplay_end_command(Conn c);
// The session's deadline after whatever happened: while the owner's command
// has no answer, a final reply is due, or the data of a transfer whose final
// reply came still move, the reply time-out runs; once none holds, none does.
void keep_deadline(Conn c);
// A preliminary reply starts the wait for the final one again, once per line.
void preliminary_progress(Conn c);
// Data of a transfer moved: its waits start again (the reply's, and a
// receiving connection's silence). A download ends at the first byte past
// the size its listing gave, so no server keeps one waiting by sending
// without end. With the preliminary reply of a line, this is all that
// starts a running reply deadline again.
void transfer_moved(Conn c);
bool timer_expired(int id);          // the window's e_timer rules

// ---- replies (replies.cpp) ----
void ftplay_control_bytes(Conn c, const net::Binary& bytes);
void ftplay_reply_dispatch(Conn c, int code, const std::string& text);

// ---- sequences and builders (sequences.cpp, commands.cpp) ----
bool ftplay_pending_reply(Conn c, const ftp_command& pending, int code);
bool ftplay_send_line(Conn c, const std::string& line, const std::string& log_text);
void ftplay_walk_mkd(Conn c, const std::string& folder);  // MKD as a step of a folder walk
bool argument_ok(Conn c, const std::string& arg);
// What a line about to be sent does to the known transfer type.
void ftplay_type_line(Conn c, const std::string& line);

// ---- data connections (data.cpp) ----
// With before_send the PORT or PASV line records no pending command of its
// own: before_send sets the caller's, just before the line goes out.
bool ftplay_open_data(int passive, Conn c, DataRole role, const std::function<void()>& before_send = {});
std::optional<std::uint16_t> ftplay_take_port(int step);
std::uint16_t ftplay_next_port(std::uint16_t old, int step);
void ftplay_seed_port(std::uint16_t local_port);
void ftplay_pasv_record(Conn c, const std::string& reply);
// The host text and port of a 227's six numbers; empty when they are not
// six, and logged when the last two make no port.
std::optional<std::pair<std::string, std::uint16_t>> ftplay_pasv_parse(const std::string& inner);
std::string ftplay_port_text(const std::string& address, std::uint16_t port);
bool use_pasv_answer(Conn c, DataRole role);  // false: the parse failed
void ftplay_send_data_event(Socket s, const net::msglay_event& ev);
// Received blocks are moved out of ev.
void ftplay_receive_data_event(Socket s, net::msglay_event& ev);

// ---- transfers (transfer.cpp) ----
void ftplay_download_start(Conn c);
void ftplay_upload_start(Conn c);
void ftplay_receive_chunk(Conn c, net::Binary data);
void ftplay_download_finish(Conn c);
void ftplay_upload_finish(Conn c);
void ftplay_upload_sent(Conn c, Socket s, int bytes);
// An upload's source opened for reading, below base when there is one (kept
// for the open at the transfer's start); throws RunError.
std::shared_ptr<plat::BinFile> ftplay_open_source(Conn c, const std::string& path,
                                                  std::optional<ftplay_local_base> base);
void ftplay_clear_transfer(Conn c);
void ftplay_progress(Conn c, std::uint32_t direction, const std::string& local_file, std::int32_t count);

// ---- remote folders (folders.cpp) ----
void ftplay_folder_walk(Conn c, const std::string& local_file, const std::string& remote_file, std::string base,
                        std::string rest, const std::string& mode);
// A reply about a path (257, 550, 553, and the replies taken for one),
// whatever the command: while a folder walk is under way, its next folder
// whatever the code (a folder that exists refuses its MKD); else the
// owner's answer, an error for 550 and 553, the text for 257.
void ftplay_path_reply(Conn c, int code, const std::string& text);
std::pair<std::string, std::string> ftplay_split_first(const std::string& path);

// ---- errors (errors.cpp) ----
std::string ftplay_error_text(int code);
std::string ftplay_event_error_text(const net::msglay_error_kind& k);
void set_last_error(int code);
void ftplay_report_error(Conn c, const ftplay_win& owner, int code, const std::string& text = {});
// An answer kept back, given now; an error sets the last error.
void ftplay_give_answer(Conn c, const ftp_answer& a);
bool ftplay_session_error(Conn c, int code, int given);
void ftplay_data_error(Socket s, int code, int given, const std::string& text = {});
[[noreturn]] void ftplay_report_connect_error(const ftplay_win& owner, int code);
void ftplay_queue_connect_error(Socket s, int code);
void post_event(Socket s, net::msglay_event ev);  // queued in its record, with its notice
// An empty buffer for n bytes, from those a download gave back; and back.
net::Binary take_block(std::size_t n);
void give_block(net::Binary b);

}  // namespace ftp::detail
