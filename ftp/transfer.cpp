// Moving the bytes of a transfer between a local file and the data
// connection, and deciding when the transfer is over.
#include <algorithm>

#include "core/log.h"
#include "ftp/layer.h"

namespace ftp::detail {

namespace {

// An upload reads big blocks and keeps about this much queued in the
// message layer, topped up as the send notifications come in.
constexpr std::size_t upload_block = 256 * 1024;
constexpr std::uint64_t upload_queue = 2 * 1024 * 1024;

Upload* upload_of(Conn c) {
    for (auto& u : L().uploads)
        if (u.conn == c) return &u;
    return nullptr;
}

Download* download_of(Conn c) {
    for (auto& d : L().downloads)
        if (d.conn == c) return &d;
    return nullptr;
}

bool ready(Conn c) { return has(L().data_connect, c) && has(L().data_open, c); }

// A local name may not climb out of the folder it names.
bool path_stays_inside(const std::string& path) {
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (path.compare(pos, end - pos, "..") == 0 && end - pos == 2) return false;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return true;
}

void fill_upload(Conn c) {
    auto& l = L();
    Upload* u = upload_of(c);
    if (!u) return;
    Socket s = u->socket;
    while (!u->at_end && u->outstanding < upload_queue) {
        net::Binary block;
        std::uint64_t size = 0;
        try {
            // No more than the file still holds: a small file gets a buffer
            // of its own size, not one of a whole block.
            size = l.f_read.size();
            std::uint64_t at = u->read;
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(upload_block, size > at ? size - at : 0));
            if (want > 0) block = l.f_read.read_some(want);
        } catch (const plat::RunError& e) {
            ftplay_data_error(s, e.code, 1);
            return;
        }
        if (block.empty()) {
            u->at_end = true;
            break;
        }
        u->read += block.size();
        u->outstanding += block.size();
        try {
            net::msglay_send(s, std::move(block));
        } catch (const plat::RunError& e) {
            ftplay_data_error(s, e.code, 0);
            return;
        }
        u = upload_of(c);
        if (!u) return;
        // All the file held when this block was read: no call to find nothing more.
        if (u->read >= size) u->at_end = true;
    }
    if (!u->at_end) return;
    // The whole file is handed over: the close tells the server it is complete.
    l.f_read.close();
    ftplay_kill_socket_timers(s);
    try {
        net::msglay_close(s);
    } catch (const plat::RunError& e) {
        ftplay_data_error(s, e.code, 0);
        return;
    }
    std::erase_if(l.uploads, [c](const Upload& x) { return x.conn == c; });
    flag(l.data_sent, c);
    ftplay_upload_finish(c);
}

void write_chunk(Conn c, const net::Binary& data) {
    auto& l = L();
    auto rf = l.data_recvfile.find([c](const DataRecvfile& r) { return r.conn == c; });
    auto s = data_socket(c, "2");
    if (!rf || !s) return;
    try {
        l.f_write.write(data);
    } catch (const plat::RunError& e) {
        ftplay_data_error(*s, e.code, 1);
        return;
    }
    std::uint32_t n = static_cast<std::uint32_t>(data.size());
    DataRecvfile next = *rf;
    next.count = rf->count == 0 ? 0 : rf->count - n;
    l.data_recvfile.remove_first([c](const DataRecvfile& r) { return r.conn == c; });
    l.data_recvfile.add(next);
    std::string local = rf->local_file;
    if (local != "fls.tmp") ftplay_progress(c, 1, local, static_cast<std::int32_t>(n));
}

void flush_incoming(Conn c) {
    auto& l = L();
    while (auto r = l.data_incoming.find([c](const DataIncoming& d) { return d.conn == c; })) {
        l.data_incoming.remove_first([c](const DataIncoming& d) { return d.conn == c; });
        write_chunk(c, r->data);
        if (!download_of(c)) return;  // the write failed and the transfer ended
    }
}

}  // namespace

void ftplay_progress(Conn c, std::uint32_t direction, const std::string& local_file, std::int32_t count) {
    ftplay_report(c, ans::progress{direction, local_file, count});
}

void ftplay_clear_transfer(Conn c) {
    auto& l = L();
    for (auto* t : {&l.data_connect, &l.data_open, &l.data_sent, &l.data_close, &l.data_recvd})
        t->remove_if([c](Conn x) { return x == c; });
    l.data_recvfile.remove_if([c](const DataRecvfile& r) { return r.conn == c; });
    l.data_incoming.remove_if([c](const DataIncoming& r) { return r.conn == c; });
    std::erase_if(l.uploads, [c](const Upload& u) { return u.conn == c; });
    if (Download* d = download_of(c)) {
        // A transfer that did not finish leaves the old file as it was.
        std::string temp = d->temp;
        std::erase_if(l.downloads, [c](const Download& x) { return x.conn == c; });
        l.f_write.close();
        if (!temp.empty()) {
            try {
                plat::remove_path(temp, true);
            } catch (const plat::RunError&) {
            }
        }
    }
}

void ftplay_upload_start(Conn c) {
    auto& l = L();
    auto cond = cond_get(c);
    auto s = data_socket(c, "1");
    if (!ready(c) || !cond || cond->pending.kind != cmd::stor || !s || upload_of(c) || has(l.data_sent, c)) return;
    try {
        l.f_read.open_read(cond->pending.first);
    } catch (const plat::RunError& e) {
        ftplay_data_error(*s, e.code, 1);
        return;
    }
    l.uploads.push_back(Upload{c, *s});
    fill_upload(c);
}

void ftplay_upload_sent(Conn c, Socket s, int bytes) {
    Upload* u = upload_of(c);
    if (!u || u->socket != s) return;
    std::uint64_t b = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
    u->outstanding = u->outstanding > b ? u->outstanding - b : 0;
    fill_upload(c);
}

void ftplay_upload_finish(Conn c) {
    auto& l = L();
    if (!ready(c) || !has(l.data_sent, c)) return;
    if (!has(l.data_close, c)) {
        start_reply_timer_now(c);  // the wait for the server's end-of-transfer reply
        return;
    }
    l.sock_acc.remove_first([c](const SockAcc& a) { return a.conn == c && a.kind == "1"; });
    auto u = l.unique_file.find([c](const UniqueFile& x) { return x.conn == c; });
    ftplay_clear_transfer(c);
    if (u) {
        l.unique_file.remove_first([c](const UniqueFile& x) { return x.conn == c; });
        ftplay_report(c, ans::ok_str{u->name});
        return;
    }
    ftplay_report(c, ans::ok{});
}

void ftplay_download_start(Conn c) {
    auto& l = L();
    auto s = data_socket(c, "2");
    if (!ready(c) || !s) return;
    if (l.nettime) ftplay_start_connection_timer(*s, *l.nettime);
    auto cond = cond_get(c);
    if (!cond || cond->pending.kind != cmd::retr || download_of(c)) return;
    const std::string target = cond->pending.first;
    if (!path_stays_inside(target)) {
        core::log_message("`05Local file name refused: " + target);
        ftplay_data_error(*s, ftplay_err_local_path, 1);
        return;
    }
    std::string folder = plat::folder_of(target);
    std::string temp;
    try {
        if (!folder.empty()) plat::make_dirs(folder);
        // Created and opened in one step: the file is emptied by being new.
        temp = l.f_write.open_temp(folder, "part");
        l.downloads.push_back(Download{c, target, temp, true});
    } catch (const plat::RunError& e) {
        ftplay_data_error(*s, e.code, 1);
        if (!download_of(c) && !temp.empty()) {
            try {
                plat::remove_path(temp, true);
            } catch (const plat::RunError&) {
            }
        }
        return;
    }
    flush_incoming(c);
}

void ftplay_receive_chunk(Conn c, net::Binary data) {
    auto& l = L();
    auto s = data_socket(c, "2");
    if (!ready(c) || !s || !download_of(c)) {
        l.data_incoming.add(DataIncoming{c, std::move(data)});
        return;
    }
    if (l.nettime) ftplay_start_connection_timer(*s, *l.nettime);
    restart_reply_timer(c);
    flush_incoming(c);
    if (!download_of(c)) return;
    write_chunk(c, data);
    give_block(std::move(data));
    ftplay_download_finish(c);
}

void ftplay_download_finish(Conn c) {
    auto& l = L();
    if (!ready(c) || !has(l.data_close, c) || !has(l.data_recvd, c)) return;
    auto rf = l.data_recvfile.find([c](const DataRecvfile& r) { return r.conn == c; });
    if (!rf || rf->count != 0) return;
    Download* d = download_of(c);
    if (!d) return;
    auto s = data_socket(c, "2");
    l.sock_acc.remove_first([c](const SockAcc& a) { return a.conn == c && a.kind == "2"; });
    if (s) ftplay_kill_socket_timers(*s);
    l.f_write.close();
    try {
        plat::rename_over(d->temp, d->target);
        d->temp.clear();
    } catch (const plat::RunError& e) {
        auto cond = cond_get(c);
        ftplay_clear_transfer(c);
        if (cond) ftplay_report_error(c, cond->owner, e.code);
        return;
    }
    ftplay_clear_transfer(c);
    ftplay_report(c, ans::ok{});
}

}  // namespace ftp::detail
