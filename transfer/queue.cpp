// The transfer queue's runner and its actions.
#include "transfer/queue_internal.h"

#include <algorithm>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/keys.h"
#include "core/local_places.h"
#include "core/log.h"
#include "core/statusline.h"
#include "core/temp_folder.h"
#include "platform/error.h"
#include "platform/files_lookup.h"
#include "platform/files_stream.h"
#include "transfer/runs_internal.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

// Records are committed in groups: after this many, or this long after the
// last commit (also while a transfer goes on), and at the end of the queue.
// A commit waits for the disk several times over, and at a far server's pace
// of a few files a second a commit every two seconds made about a fifth of
// the run's wake-ups; a record lost to a crash only sends its file again.
constexpr std::size_t flush_every = 1000;
constexpr std::uint64_t flush_after_ms = 10000;

void log_error(const plat::RunError& e) {
    core::log_at(core::LogLevel::error, "Error: " + std::string(e.what()) + " (code=" + std::to_string(e.code) + ")");
}

// The folder below base by names, never through a link; an error reading
// one of them is logged.
std::optional<plat::DirHandle> reach_logged(const plat::DirHandle& base, const std::vector<std::string>& names) {
    try {
        return plat::reach_folder(base, names, false).dir;
    } catch (const plat::RunError& e) {
        log_error(e);
        return std::nullopt;
    }
}

FileTime time_of(const plat::FileInfo& info) { return file_time(info.mtime); }

FileTime now_time() { return file_time(plat::now_local()); }

bool flush_old() { return plat::tick_count() - run_facts().flushed_at >= flush_after_ms; }

// The record and both leaves of a file that has just been transferred; at
// and server_size tell what the server held when it ended, listed what its
// listing showed of it.
void transferred(const SiteSession& w, char status, const std::string& local, const std::string& leaf_name,
                 const FileTime& time, std::uint64_t size, const FileTime& at, std::uint64_t server_size,
                 const std::optional<FileTime>& listed = std::nullopt) {
    const RunConfig& config = run_config();
    auto local_dir = config.config_value(core::key::general_localdir);
    auto remote_dir = config.config_value(core::key::ftp_remotedir);
    FilesIndex* files = run_files();
    const std::string rel = relative_to_site(local);
    if (!local_dir || !remote_dir || !files || rel.empty()) return;
    files->write(FileRecord{status, rel, time, size});
    files->write_server_copy(ServerCopy{rel, at, server_size, listed});
    // An upload leaves the sending list with the commit of its record.
    if (status == 'U') run_facts().recorded.emplace_back(w.site, rel);
    run_files_flush_due();

    auto trees = core::global_facts().treeobject.first();
    if (!trees) return;
    const std::vector<std::string> names = path_split(rel);
    auto put = [&](tree::TreeObject* tree, const std::string& top, char letter) {
        if (!tree) return;
        tree::Path path{w.site, top};
        path.insert(path.end(), names.begin(), names.end());
        tree_leaf_drop(tree, path);
        auto split = list_split_last(path);
        if (!split) return;
        tree->add_items(split->first, {tree::TreeDom::leaf(letter, leaf_name)});
        tree->invalidate_at(split->first);
    };
    put(trees->local, *local_dir, status);
    put(trees->remote, *remote_dir, 'F');
}

void do_send(const todo::send& s) {
    // Read from the run's site folder, level by level: a link put in the
    // place of a folder or of the file since the walk sends nothing else.
    auto file = site_file(s.local);
    auto info = plat::plain_file_info(s.local);
    if (!file || !info) {
        core::local_path_refused(s.local);
        return;
    }
    core::global_facts().file_progress.set(core::FileProgress{info->size, 0, plat::tick_count()});
    auto w = session_current();
    if (!w) return;
    const RunConfig& config = run_config();
    auto file_to_send = ascii_copy_prepare(s.mode, s.local, *file);
    if (!file_to_send) return;
    const std::string upload_name = safe_name(config, s.remote);
    const std::string rel = relative_to_site(s.local);
    // Listed before its first byte goes, and kept until the server is known
    // to hold it whole: however this upload ends, its cut copy is never
    // taken for the file.
    if (!sending_mark_or_refuse({w->site, rel}, s.local)) {
        ascii_copy_delete(*file_to_send, s.local);
        return;
    }
    // The copy in "_temp" is the program's own, outside the site.
    w->session->upload_file(*file_to_send, upload_name,
                            *file_to_send == s.local ? file : std::nullopt);
    // The real remote file is touched only once the new one is on the server.
    bool stored = w->session->last_ok() && safe_rename(*w->session, config, s.remote, upload_name, s.on_server);
    const FileTime at = now_time();
    std::uint64_t server_size = info->size;
    if (*file_to_send != s.local)
        if (auto copy = plat::file_info(*file_to_send)) server_size = copy->size;
    core::progress_file_set(0, 1);
    ascii_copy_delete(*file_to_send, s.local);
    if (!stored) return;
    // The server waits for nothing of this: the next command goes first.
    run_after_send();
    run_facts().after_send = [w = *w, local = s.local, leaf = s.leaf_name, time = time_of(*info), size = info->size,
                              at, server_size] { transferred(w, 'U', local, leaf, time, size, at, server_size); };
}

// The plain file that file names now, reached without a link.
std::optional<plat::FileInfo> site_plain_file(const ftp::ftplay_local_base& file) {
    auto folder = site_file_folder(file);
    auto info = folder ? folder->stat(file.below.back()) : std::nullopt;
    if (!info || !info->is_regular) return std::nullopt;
    return info;
}

void do_receive(const todo::receive& r) {
    core::global_facts().file_progress.set(core::FileProgress{r.size, 0, plat::tick_count()});
    auto local_dir = run_config().config_value(core::key::general_localdir);
    auto file = site_file(r.local);
    if (!local_dir || !file || !local_path_inside(*local_dir, r.local)) {
        core::log_at(core::LogLevel::error, "Local file name refused: " + r.local);
        return;
    }
    if (!file->folder->still_at_path()) {
        core::local_path_refused(r.local, core::LocalRefusal::moved);
        return;
    }
    if (auto folder = site_file_folder(*file)) backup_local(run_config(), *folder, file->below.back());
    auto w = session_current();
    if (!w) return;
    w->session->download_file(r.local, r.remote, r.size, *file);
    bool received = w->session->last_ok();
    auto info = site_plain_file(*file);
    core::progress_file_set(0, 1);
    if (received && info)
        transferred(*w, 'D', r.local, r.leaf_name, time_of(*info), r.size, now_time(), r.size, r.listed);
}

}  // namespace

RunFacts& run_facts() { return core::module_facts<RunFacts>(); }

FilesIndex* run_files() {
    auto& f = run_facts();
    if (!f.files) {
        auto chain = run_config().config_value("chainf");
        if (!chain) return nullptr;
        auto& kept = f.kept_files;
        if (kept && kept->chain() == *chain && kept->in_step())
            f.files = std::move(kept);
        else
            f.files = std::make_shared<FilesIndex>(*chain);
        kept.reset();
        f.flushed_at = plat::tick_count();
    }
    return &*f.files;
}

std::shared_ptr<const FilesIndex> site_records(const std::string& chain) {
    auto& f = run_facts();
    if (f.files && f.files->chain() == chain && f.files->in_step()) return f.files;
    auto& kept = f.kept_files;
    if (!kept || kept->chain() != chain || !kept->in_step()) kept = std::make_shared<FilesIndex>(chain);
    return kept;
}

std::shared_ptr<const FilesIndex> folder_records(const std::string& chain, const std::string& folder) {
    const auto& f = run_facts();
    for (const auto* held : {&f.files, &f.kept_files})
        if (*held && (*held)->chain() == chain && (*held)->in_step()) return *held;
    return std::make_shared<const FilesIndex>(FilesIndex::of_folder(chain, folder));
}

void run_files_flush() {
    auto& f = run_facts();
    f.unflushed = 0;
    f.flushed_at = plat::tick_count();
    core::data().flush();
    sending_clear(f.recorded);
    f.recorded.clear();
}

void run_files_flush_due() {
    auto& f = run_facts();
    ++f.unflushed;
    if (f.unflushed >= flush_every || flush_old()) run_files_flush();
}

int run_files_flush_old() {
    auto& f = run_facts();
    if (f.unflushed > 0 && flush_old()) {
        try {
            run_files_flush();
        } catch (const plat::RunError& e) {
            log_error(e);
        }
    }
    if (f.unflushed == 0) return plat::no_bound;
    return static_cast<int>(flush_after_ms - std::min(flush_after_ms, plat::tick_count() - f.flushed_at));
}

void run_after_send() {
    auto& f = run_facts();
    if (!f.after_send) return;
    auto make = std::move(f.after_send);
    f.after_send = nullptr;
    // It runs inside the wait for the next command: a record the data file
    // refuses is logged here, and that wait goes on.
    try {
        make();
    } catch (const plat::RunError& e) {
        log_error(e);
    }
}

std::string relative_to_site(const std::string& local) {
    auto local_dir = run_config().config_value(core::key::general_localdir);
    if (!local_dir || local.size() <= local_dir->size() + 1 || local.compare(0, local_dir->size(), *local_dir) != 0 ||
        local[local_dir->size()] != '/')
        return std::string();
    return local.substr(local_dir->size() + 1);
}

std::optional<ftp::ftplay_local_base> site_file(const std::string& local) {
    const auto& folder = run_facts().site_folder;
    auto names = path_split(relative_to_site(local));
    if (!folder || names.empty()) return std::nullopt;
    return ftp::ftplay_local_base{folder, std::move(names)};
}

std::optional<plat::DirHandle> site_file_folder(const ftp::ftplay_local_base& file) {
    if (!file.folder || file.below.empty()) return std::nullopt;
    return reach_logged(*file.folder, std::vector<std::string>(file.below.begin(), file.below.end() - 1));
}

void site_file_delete(const std::string& local) {
    const auto& site = run_facts().site_folder;
    if (!site) return core::local_path_refused(local);
    try {
        auto place = core::local_place(*site, local, plat::ReachFor::existing);
        if (place && place->folder.remove(place->name, true))
            core::log_at(core::LogLevel::info, "Removed by its file type's Update action: " + local);
    } catch (const plat::RunError& e) {
        log_error(e);
    }
}

std::optional<plat::DirHandle> site_folder_at(const std::string& local_dir) {
    auto root = run_config().config_value(core::key::general_localdir);
    const auto& folder = run_facts().site_folder;
    if (!root || !folder) return std::nullopt;
    std::vector<std::string> names;
    if (local_dir != *root && (names = path_split(relative_to_site(local_dir))).empty()) return std::nullopt;
    return reach_logged(*folder, names);
}

void run_facts_clear() {
    auto& f = run_facts();
    // Nothing is in flight any more: what is left are the files still owed.
    f.recorded.clear();
    f.after_send = nullptr;  // the queue's end made it; a run cut short records nothing more
    f.to_do.clear();
    f.stopped = false;
    if (f.files && f.files->in_step()) f.kept_files = std::move(f.files);
    f.files.reset();
    f.unflushed = 0;
    f.site_folder.reset();
}

void to_do_add(to_do_item item) { run_facts().to_do.push_back(std::move(item)); }

void to_do_run() {
    auto& q = run_facts().to_do;
    while (!q.empty()) {
        to_do_item item = std::move(q.front());
        q.pop_front();
        to_do_execute(item);
    }
    run_after_send();
    if (run_facts().unflushed > 0) run_files_flush();
}

void to_do_execute(const to_do_item& item) {
    try {
        if (std::holds_alternative<todo::stop>(item)) {
            run_facts().to_do.clear();
        } else if (auto* s = std::get_if<todo::send>(&item)) {
            do_send(*s);
        } else if (auto* r = std::get_if<todo::receive>(&item)) {
            do_receive(*r);
        } else if (auto* n = std::get_if<todo::rename>(&item)) {
            if (auto w = session_current()) w->session->rename_remotefile(n->from, n->to);
        } else if (auto* c = std::get_if<todo::chmod>(&item)) {
            if (auto w = session_current()) w->session->chmod_remotefile(c->remote, c->bits);
        } else if (auto* d = std::get_if<todo::delete_remote>(&item)) {
            if (auto w = session_current()) w->session->delete_remotefile(d->remote);
        }
    } catch (const plat::RunError& e) {
        log_error(e);
    }
}

std::optional<std::string> ascii_copy_prepare(const std::string& mode, const std::string& local,
                                              const std::optional<ftp::ftplay_local_base>& base) {
    if (mode == "BINARY") return local;
    std::string copy;
    try {
        std::string text = plat::read_whole(*ftp::ftplay_open_local(local, base));
        std::string out;
        out.reserve(text.size());
        for (char c : text)
            if (c != '\r') out.push_back(c);
        plat::BinFile f;
        copy = f.open_temp(core::temp_folder(), "asc");
        f.write(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
        f.close();
        return copy;
    } catch (const plat::RunError& e) {
        log_error(e);
        if (!copy.empty()) plat::remove_file(copy);
        return std::nullopt;
    }
}

void ascii_copy_delete(const std::string& file_to_send, const std::string& local) {
    if (file_to_send != local) plat::remove_file(file_to_send);
}

std::string safe_name(const RunConfig& config, const std::string& remote) {
    return config.option_is(core::key::manage_safe, 0) ? remote : safe_upload_name(remote);
}

bool safe_rename(FtpSession& session, const RunConfig& config, const std::string& remote,
                 const std::string& upload_name, bool on_server) {
    if (config.option_is(core::key::manage_safe, 0) || upload_name == remote) return true;
    // A new file has nothing to delete; the rename tells whether the old one
    // was in the way.
    if (on_server) session.delete_remotefile(remote);
    session.rename_remotefile(upload_name, remote);
    return session.last_ok();
}

bool local_path_inside(const std::string& root, const std::string& path) {
    if (path == root || !plat::path_below_without_links(root, path)) return false;
    for (std::size_t from = root.size() + 1;;) {
        std::size_t cut = path.find('/', from);
        if (!remote_name_valid(path.substr(from, cut == std::string::npos ? std::string::npos : cut - from)))
            return false;
        if (cut == std::string::npos) break;
        from = cut + 1;
    }
    const plat::EntryKind last = plat::entry_kind_at(path);
    return last == plat::EntryKind::none || last == plat::EntryKind::file;
}

}  // namespace transfer
