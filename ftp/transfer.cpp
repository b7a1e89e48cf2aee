// Moving the bytes of a transfer between a local file and the data
// connection, and deciding when the transfer is over.
#include <algorithm>
#include <memory>

#include "core/local_places.h"
#include "core/log.h"
#include "core/temp_folder.h"
#include "ftp/layer_internal.h"

namespace ftp::detail {

namespace {

// An upload hands the message layer its file in big pieces and keeps about
// this much queued there, topped up as the send notifications come in.
constexpr std::uint64_t upload_block = 256 * 1024;
constexpr std::uint64_t upload_queue = 2 * 1024 * 1024;
// Data a server sends before it announces the transfer are kept up to this.
constexpr std::size_t incoming_cap = 4 * 1024 * 1024;

Transfer* transfer_of(Conn c) {
    Session* s = session(c);
    return s ? &s->transfer : nullptr;
}

Upload* upload_of(Conn c) {
    Transfer* t = transfer_of(c);
    return t && t->upload ? &*t->upload : nullptr;
}

Download* download_of(Conn c) {
    Transfer* t = transfer_of(c);
    return t && t->download ? &*t->download : nullptr;
}

bool ready(Conn c) {
    Transfer* t = transfer_of(c);
    return t && t->data_connect && t->data_open;
}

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

// The folder a download's file goes into, held open, and the file's name in
// it; nullopt (logged) when the base refuses it.
std::optional<std::pair<std::shared_ptr<const plat::DirHandle>, std::string>> target_folder(
    const std::string& target, const std::optional<LocalBase>& base) {
    if (!base) {
        const std::string folder = plat::folder_of(target);
        if (!folder.empty()) plat::make_dirs(folder);
        const std::size_t slash = target.rfind('/');
        return std::pair(std::make_shared<const plat::DirHandle>(plat::DirHandle::open_or_raise(folder)),
                         slash == std::string::npos ? target : target.substr(slash + 1));
    }
    if (!base->base.folder) {
        core::local_path_refused(target);
        return std::nullopt;
    }
    auto place = core::local_place(*base->base.folder, base->base.below, plat::ReachFor::fresh_made, target);
    if (!place) return std::nullopt;
    return std::pair(std::make_shared<const plat::DirHandle>(std::move(place->folder)), std::move(place->name));
}

// An upload's source: through its base when it has one for this file.
std::shared_ptr<plat::BinFile> open_source(const std::string& path, const std::optional<LocalBase>& base) {
    return ftp::ftplay_open_local(path, base && base->local_file == path ? std::optional(base->base) : std::nullopt);
}

void fill_upload(Conn c) {
    Upload* u = upload_of(c);
    if (!u) return;
    // The bytes go from the file as the connection takes them: no copy of
    // them is made here.
    std::shared_ptr<plat::BinFile> file = session(c)->f_read;
    Socket s = u->socket;
    while (!u->at_end && u->outstanding < upload_queue) {
        const std::uint64_t size = u->size;
        const std::uint64_t at = u->read;
        const std::uint64_t want = std::min(upload_block, size > at ? size - at : 0);
        if (want == 0) {
            u->at_end = true;
            break;
        }
        u->read += want;
        u->outstanding += want;
        try {
            // A file the layer cannot read fails the send with the file's error.
            net::msglay_send_file(s, file, at, want);
        } catch (const plat::RunError& e) {
            ftplay_data_error(s, e.code, 0);
            return;
        }
        u = upload_of(c);
        if (!u) return;
        // All the file held when the upload began: no call to find nothing more.
        if (u->read >= size) u->at_end = true;
    }
    if (!u->at_end) return;
    // The whole file is handed over: the close tells the server it is
    // complete once the layer has sent it.
    session(c)->f_read.reset();
    ftplay_kill_socket_timers(s);
    try {
        net::msglay_close(s);
    } catch (const plat::RunError& e) {
        ftplay_data_error(s, e.code, 0);
        return;
    }
    Transfer* t = transfer_of(c);
    if (!t) return;
    t->upload.reset();
    t->data_sent = true;
    ftplay_upload_finish(c);
}

// The scratch listing, in the program's own "_temp", reports no progress.
// Asked for every block received: the folder's path is made only for a
// file of that name.
bool scratch_listing(const std::string& local_file) {
    return local_file.ends_with("/fls.tmp") && local_file == core::temp_folder() + "/fls.tmp";
}

void write_chunk(Conn c, const net::Binary& data) {
    Transfer* t = transfer_of(c);
    auto s = data_socket(c, DataRole::receiving);
    if (!t || !t->data_recvfile || !s) return;
    // A byte past the listed size makes no copy of the server's file: the
    // rest is not let into the file, nor fill the disk.
    if (const Download* d = download_of(c); d && d->listed && data.size() > *d->listed - d->written) {
        ftplay_data_error(*s, ftplay_err_size, 1, "more bytes received than the " + std::to_string(*d->listed) + " listed");
        return;
    }
    try {
        // A listing names no remote file; past the cap it is no folder's
        // listing, and it is not let fill the disk.
        Session* r = session(c);
        plat::BinFile& f_write = r->data->f_write;
        if (r->pending.second.empty() && f_write.position() + data.size() > ftplay_listing_cap)
            throw plat::RunError(ftplay_err_listing_long, "Folder listing too long");
        f_write.write(data);
    } catch (const plat::RunError& e) {
        ftplay_data_error(*s, e.code, 1);
        return;
    }
    DataRecvfile& rf = *t->data_recvfile;
    std::uint32_t n = static_cast<std::uint32_t>(data.size());
    rf.count = rf.count == 0 ? 0 : rf.count - n;
    if (t->download) t->download->written += n;
    if (!scratch_listing(rf.local_file)) ftplay_progress(c, 1, rf.local_file, static_cast<std::int32_t>(n));
}

void flush_incoming(Conn c) {
    for (;;) {
        Transfer* t = transfer_of(c);
        if (!t || t->data_incoming.empty()) return;
        net::Binary data = std::move(t->data_incoming.front());
        t->data_incoming.erase(t->data_incoming.begin());
        write_chunk(c, data);
        if (!download_of(c)) return;  // the write failed and the transfer ended
    }
}

}  // namespace

void ftplay_progress(Conn c, std::uint32_t direction, const std::string& local_file, std::int32_t count) {
    ftplay_report(c, ans::progress{direction, local_file, count});
}

void ftplay_clear_transfer(Conn c) {
    Transfer* t = transfer_of(c);
    if (!t) return;
    std::optional<Download> d = std::move(t->download);
    *t = Transfer{};
    if (d) {
        // A transfer that did not finish leaves the old file as it was.
        if (Session* s = session(c); s->data) s->data->f_write.close();
        if (!d->temp.empty()) {
            try {
                d->folder->remove(d->temp, true);
            } catch (const plat::RunError&) {
            }
        }
    }
}

void ftplay_upload_start(Conn c) {
    Session* r = session(c);
    auto s = data_socket(c, DataRole::sending);
    if (!ready(c) || !r || r->pending.kind != cmd::stor || !s || r->transfer.upload || r->transfer.data_sent) return;
    std::uint64_t size = 0;
    try {
        // The upload sequence opened its source before PORT or PASV.
        if (r->f_read && r->f_read->path() != r->pending.first) r->f_read.reset();
        if (!r->f_read) r->f_read = open_source(r->pending.first, r->source_base);
        size = r->f_read->size();
    } catch (const plat::RunError& e) {
        ftplay_data_error(*s, e.code, 1);
        return;
    }
    transfer_of(c)->upload = Upload{.socket = *s, .size = size};
    fill_upload(c);
}

std::shared_ptr<plat::BinFile> ftplay_open_source(Conn c, const std::string& path,
                                                  std::optional<ftplay_local_base> base) {
    Session* r = session(c);
    r->source_base.reset();
    if (base) r->source_base = LocalBase{path, std::move(*base)};
    return open_source(path, r->source_base);
}

void ftplay_upload_sent(Conn c, Socket s, int bytes) {
    Upload* u = upload_of(c);
    if (!u || u->socket != s) return;
    std::uint64_t b = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
    u->outstanding = u->outstanding > b ? u->outstanding - b : 0;
    fill_upload(c);
}

void ftplay_upload_finish(Conn c) {
    Session* r = session(c);
    if (!ready(c) || !r->transfer.data_sent) return;
    if (!r->transfer.data_close) {
        transfer_moved(c);  // the whole file went: the wait for the server's end-of-transfer reply
        return;
    }
    if (r->data && r->data->role == DataRole::sending) r->data.reset();
    auto u = std::move(r->unique_file);
    r->unique_file.reset();
    ftplay_clear_transfer(c);
    if (u) {
        ftplay_report(c, ans::ok_str{*u});
        return;
    }
    ftplay_report(c, ans::ok{});
}

void ftplay_download_start(Conn c) {
    auto& l = layer();
    auto s = data_socket(c, DataRole::receiving);
    if (!ready(c) || !s) return;
    if (l.nettime) ftplay_start_connection_timer(*s, *l.nettime);
    Session* r = session(c);
    if (r->pending.kind != cmd::retr || download_of(c)) return;
    const std::string target = r->pending.first;
    if (!path_stays_inside(target)) {
        core::log_at(core::LogLevel::error, "Local file name refused: " + target);
        ftplay_data_error(*s, ftplay_err_local_path, 1);
        return;
    }
    std::optional<LocalBase> base = std::move(r->local_base);
    r->local_base.reset();
    if (base && base->local_file != target) base.reset();
    std::shared_ptr<const plat::DirHandle> folder;
    std::string temp;
    try {
        auto where = target_folder(target, base);
        if (!where) {
            ftplay_data_error(*s, ftplay_err_local_path, 1);
            return;
        }
        folder = where->first;
        // Created and opened in one step: the file is emptied by being new.
        temp = r->data->f_write.open_temp(*folder, "part");
        Download d{target, folder, where->second, temp, std::nullopt, 0};
        if (r->listed_size && r->listed_size->local_file == target) d.listed = r->listed_size->size;
        r->listed_size.reset();
        transfer_of(c)->download = std::move(d);
    } catch (const plat::RunError& e) {
        ftplay_data_error(*s, e.code, 1);
        if (!download_of(c) && !temp.empty()) {
            try {
                folder->remove(temp, true);
            } catch (const plat::RunError&) {
            }
        }
        return;
    }
    flush_incoming(c);
}

void ftplay_receive_chunk(Conn c, net::Binary data) {
    auto s = data_socket(c, DataRole::receiving);
    if (!ready(c) || !s || !download_of(c)) {
        Transfer* t = transfer_of(c);
        if (!t) return;
        t->incoming_bytes += data.size();
        if (t->incoming_bytes > incoming_cap && s) {
            ftplay_data_error(*s, ftplay_err_data_early, 1);
            return;
        }
        t->data_incoming.push_back(std::move(data));
        return;
    }
    transfer_moved(c);
    flush_incoming(c);
    if (!download_of(c)) return;
    write_chunk(c, data);
    give_block(std::move(data));
    ftplay_download_finish(c);
}

void ftplay_download_finish(Conn c) {
    if (!ready(c)) return;
    Session* r = session(c);
    const Transfer& t = r->transfer;
    if (!t.data_close || !t.data_recvd || !t.data_recvfile || t.data_recvfile->count != 0) return;
    Download* d = download_of(c);
    if (!d) return;
    // The file's mode is the one it had, or the umask's for a new one.
    if (data_socket(c, DataRole::receiving)) {
        r->data->f_write.set_mode(d->folder->file_mode(d->name, 0666));
        r->data.reset();  // the file closed, the time-outs stopped
    }
    if (d->listed && d->written != *d->listed) {
        // Fewer bytes than listed (or more) are no copy of the server's file.
        std::string text = std::to_string(d->written) + " bytes received, " + std::to_string(*d->listed) + " listed";
        ftplay_win owner = r->owner;
        ftplay_clear_transfer(c);
        ftplay_report_error(c, owner, ftplay_err_size, text);
        return;
    }
    try {
        d->folder->rename_within(d->temp, d->name);
        d->temp.clear();
    } catch (const plat::RunError& e) {
        ftplay_win owner = r->owner;
        ftplay_clear_transfer(c);
        ftplay_report_error(c, owner, e.code);
        return;
    }
    ftplay_clear_transfer(c);
    ftplay_report(c, ans::ok{});
}

}  // namespace ftp::detail

namespace ftp {

std::shared_ptr<plat::BinFile> ftplay_open_local(const std::string& local_file,
                                                 const std::optional<ftplay_local_base>& base) {
    auto f = std::make_shared<plat::BinFile>();
    if (!base) {
        if (!core::local_own_temp_file(local_file)) throw plat::RunError(ftplay_err_local_path, local_file);
        f->open_read(local_file);
        return f;
    }
    if (!base->folder) core::local_path_refused(local_file);
    else if (core::local_open_read(*f, *base->folder, base->below, local_file)) return f;
    throw plat::RunError(ftplay_err_local_path, local_file);
}

}  // namespace ftp
