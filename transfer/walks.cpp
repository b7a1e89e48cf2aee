// The update and synchronize walks: what to send, receive or delete,
// decided file by file and queued for the runner.
#include <set>

#include "core/dialogs.h"
#include "core/globals.h"
#include "core/keys.h"
#include "core/local_files.h"
#include "core/log.h"
#include "core/type_rows.h"
#include "platform/files_stream.h"
#include "platform/list_ahead.h"
#include "transfer/local_folder_internal.h"
#include "transfer/queue_internal.h"
#include "transfer/runs_internal.h"
#include "transfer/timediff_internal.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

// Stop ends a walk after the command it waits on: no further folder is listed.
bool stopped() { return run_facts().stopped; }

std::string site_name() {
    auto f = core::global_facts().ftp_session.first();
    return f ? f->site : std::string();
}

tree::TreeObject* local_tree() {
    auto t = core::global_facts().treeobject.first();
    return t ? t->local : nullptr;
}

FileTime time_of(const RemoteEntry& e) {
    return FileTime{int(e.hour), int(e.minute), e.second, int(e.year), e.month, int(e.day)};
}

bool leftover(const plat::FileInfo& e) { return e.is_regular && !e.is_link && plat::leftover_name(e.name); }

// The entries a walk may act on: links are never followed, and a name that
// cannot be a remote name or a tree item is left alone, with a word.
std::vector<plat::FileInfo> walkable(const std::string& dir, const LocalFolder& folder) {
    std::vector<plat::FileInfo> out;
    for (const auto& e : folder.entries()) {
        if (e.is_link || leftover(e)) continue;
        if (remote_name_valid(e.name))
            out.push_back(e);
        else
            core::log_at(core::LogLevel::error, "Local name refused: \"" + name_printable(dir + "/" + e.name) + "\"");
    }
    return out;
}

// A download or copy cut short by a kill leaves its temporary file behind:
// the next run removes it as its walk meets it, and never sends it.
// The folder is reached again from the run's site folder: a link put in its
// place since it was read removes nothing elsewhere.
void leftovers_remove(const std::string& dir, const LocalFolder& folder) {
    std::optional<plat::DirHandle> held;
    for (const auto& e : folder.entries()) {
        if (!leftover(e)) continue;
        if (!held && !(held = site_folder_at(dir))) return;
        const std::string path = dir + "/" + e.name;
        try {
            held->remove(e.name, true);
            core::log_at(core::LogLevel::info, "Left by a cut transfer, removed: " + path);
        } catch (const plat::RunError&) {
            core::log_at(core::LogLevel::error, "Left by a cut transfer, cannot be removed: " + path);
        }
    }
}

tree::Path local_tree_path(const std::string& rel) {
    tree::Path p{site_name(), run_config().config_value(core::key::general_localdir).value_or("")};
    for (auto& n : path_split(rel)) p.push_back(std::move(n));
    return p;
}

// The remote file of that name as listed; where uploads lower-case names,
// also the lower-cased name.
std::optional<RemoteEntry> remote_listed(FtpSession& s, const std::string& remote_dir, const std::string& name,
                                         int kind = entry_file) {
    auto found = s.remote_dirfile_info({"*.*"}, remote_dir, kind, name);
    if (found.empty() && names_lowered(run_config())) {
        std::string lower = plat::ascii_lower(name);
        if (lower != name) found = s.remote_dirfile_info({"*.*"}, remote_dir, kind, lower);
    }
    if (found.empty()) return std::nullopt;
    return found.front().entry;
}

bool octal_permissions(const std::string& bits) {
    if (bits.empty() || bits.size() > 4) return false;
    for (char c : bits)
        if (c < '0' || c > '7') return false;
    return true;
}

// The server's copy is newer than the local file by the clock, and not the
// copy this program itself last sent or fetched (a file just sent carries
// the time it was sent, later than the local file's).
bool remote_newer(const std::string& rel, const RemoteEntry& e, const FileTime& local) {
    auto corrected = remote_time_correct(site_name(), time_of(e));
    if (!corrected || !time_later(*corrected, local)) return false;
    FilesIndex* files = run_files();
    auto copy = files ? files->server_copy(rel) : std::nullopt;
    return !copy || !server_copy_unchanged(*copy, e.size, time_of(e), *corrected);
}

// Asked once per older file; a ticked box turns the question off for the run.
bool older_file_replace(const std::string& name) {
    auto answer = core::dlg_ask("Local file \"" + name + "\" is older that remote one. Replace anyway?", "Yes", "No", 29);
    if (!answer) return false;
    run_config().int_replace(core::key::manage_confirm_replace_byolder, answer->dont_ask ? 0 : 1);
    return answer->button == 1;
}

bool safe_uploads(const RunConfig& config) { return !config.option_is(core::key::manage_safe, 0); }

// A safe upload deletes the server's copy before renaming the new one into
// place: only where the listing shows one, or cannot be had. A folder that
// its parent's listing does not show is new and holds nothing.
bool held_on_server(FtpSession* session, const std::string& remote_dir, const std::string& name, bool remote_new) {
    if (!session || !safe_uploads(run_config())) return true;
    if (remote_new) return false;
    return remote_listed(*session, remote_dir, name) || !session->listing().holds(remote_dir);
}

void update_file_decide(FtpSession* session, const std::string& local_path, const std::string& remote_dir,
                        const core::LocalFileEntry& f, bool remote_new) {
    RunConfig& config = run_config();
    if (f.update == "skip") return;
    if (f.update == "delete") {
        site_file_delete(local_path);
        return;
    }
    const FileTime local_time{f.hour, f.minute, f.second, f.year, f.month, f.day};
    const std::string rel = relative_to_site(local_path);
    const tree::Path leaf = local_tree_path(rel);
    FilesIndex* files = run_files();
    // Maybe cut short on the server: sent again, and nothing asked.
    const bool cut = sending_cut({site_name(), rel});
    // The leaf is looked for once: a folder's files are searched by name.
    const auto status = leaf_status(local_tree(), leaf);
    if (!cut && files && files->unchanged(rel, local_time, f.size) && status != 'N') return;
    if (status == 'A') return;
    if (!cut && session && config.option_is(core::key::manage_confirm_replace_byolder, 1)) {
        auto remote = remote_listed(*session, remote_dir, f.name);
        if (remote && remote_newer(rel, *remote, local_time) && !older_file_replace(f.name)) return;
    }
    whole_progress_add(f.size);
    bool moved = false;
    if (session)
        backup_remote_queue(
            config, remote_dir, f.name,
            [session](const std::string& dir, const std::string& name) {
                return !session->remote_dirfile_info({"*.*"}, dir, entry_file, name).empty();
            },
            [&moved](const RemoteRename& r) {
                moved = true;
                to_do_add(todo::rename{r.from, r.to});
            });
    const std::string remote_path = remote_name_case(config, remote_file_path(remote_dir, f.name));
    const bool on_server = !moved && held_on_server(session, remote_dir, f.name, remote_new);
    to_do_add(todo::send{local_path, remote_path, f.name, f.mode, on_server});
    if (f.permissions == "-no-") return;
    // Whatever else the field holds would go to the server inside SITE CHMOD.
    if (!octal_permissions(f.permissions)) {
        core::log_at(core::LogLevel::error,
                     "Permissions \"" + f.permissions + "\" are not 1 to 4 octal digits: not set on " + remote_path);
        return;
    }
    to_do_add(todo::chmod{remote_path, f.permissions});
}

void synchronize_file_decide(const LocalFolder& folder, const std::string& local_dir, const std::string& remote_path,
                             const RemoteEntry& e, const std::string& action) {
    if (action == "skip") return;
    if (action == "delete") {
        to_do_add(todo::delete_remote{remote_path});
        return;
    }
    RunConfig& config = run_config();
    // A file sent lower-cased comes back under its local name.
    plat::NameLookup local = local_file_lookup(config, folder, e.name);
    const bool found = local.result == plat::NameLookup::found;
    const std::string local_path = local_dir + "/" + (found ? local.info.name : e.name);
    auto queue = [&] {
        whole_progress_add(e.size);
        to_do_add(todo::receive{local_path, remote_path, found ? local.info.name : e.name, e.size, time_of(e)});
    };
    if (found) {
        const std::string rel = relative_to_site(local_path);
        // The server's copy may be cut short: the whole file is here, and the
        // next Update sends it.
        if (sending_refuses_download({site_name(), rel}, remote_path)) return;
        if (config.option_is(core::key::manage_replace_local, 1) && remote_newer(rel, e, file_time(local.info.mtime)) &&
            confirm_if_option(
                config, core::key::manage_confirm_replace,
                "\"" + remote_path + "\" is newer that its local version. Replace local file by the remote one?", 31))
            queue();
        return;
    }
    // Something else of that name (a folder, a link) is never written over.
    if (plat::entry_kind_at(local_path) != plat::EntryKind::none) return;
    queue();
}

void update_folder(plat::ListAhead& ahead, const std::string& local_dir, const std::string& remote_dir,
                   bool remote_new) {
    if (stopped()) return;
    RunConfig& config = run_config();
    const std::vector<std::string> types = config.config_values(core::key::general_types);
    const LocalFolder folder(ahead.take(local_dir));
    leftovers_remove(local_dir, folder);
    std::optional<SiteSession> site;
    if (config.option_is(core::key::manage_delete_remote, 1) && (site = session_current())) {
        for (const auto& m : site->session->remote_dirfiles(types, remote_dir, entry_file)) {
            const std::string& name = m.entry.name;
            if (is_time_probe(config, remote_dir, name)) continue;
            if (local_file_lookup(config, folder, name).result != plat::NameLookup::missing) continue;
            const std::string remote_path = remote_file_path(remote_dir, name);
            if (confirm_if_option(config, core::key::manage_confirm_delete,
                                  "\"" + remote_path + "\" doesn't exist locally. Delete?", 30))
                to_do_add(todo::delete_remote{remote_path});
        }
    }
    const std::vector<plat::FileInfo> entries = walkable(local_dir, folder);
    if (!site) site = session_current();
    FtpSession* session = site ? site->session.get() : nullptr;
    for (const auto& f : core::local_files_match(types, entries))
        update_file_decide(session, local_dir + "/" + f.name, remote_dir, f, remote_new);
    if (!config.option_is(core::key::general_include_subdirs, 1)) return;
    // Which folders are new is read before the first is walked: its walk
    // lists another folder.
    auto folder_new = [&](const std::string& name) {
        if (!session || !safe_uploads(config)) return false;
        if (remote_new) return true;
        return !remote_listed(*session, remote_dir, name, entry_folder) && session->listing().holds(remote_dir);
    };
    std::vector<bool> sub_new;
    std::vector<std::string> subs;
    for (const auto& e : entries) {
        sub_new.push_back(e.is_dir && folder_new(e.name));
        if (e.is_dir) subs.push_back(local_dir + "/" + e.name);
    }
    ahead.want(subs);
    for (std::size_t i = 0, k = 0; i < entries.size(); ++i)
        if (entries[i].is_dir)
            update_folder(ahead, subs[k++], remote_subdir_path(remote_dir, entries[i].name), sub_new[i]);
}

}  // namespace

void update_walk(const std::string& local_dir, const std::string& remote_dir) {
    plat::ListAhead ahead;
    update_folder(ahead, local_dir, remote_dir, false);
}

namespace {

// A server may show a folder twice, or a link to a parent as a folder: the
// walk goes no deeper than this and into no folder twice.
constexpr int max_remote_depth = 64;

struct RemoteWalk {
    std::set<std::string> visited;
};

void synchronize_folder(RemoteWalk& walk, const std::string& local_dir, const std::string& remote_dir, int depth) {
    if (stopped()) return;
    RunConfig& config = run_config();
    // A local folder that is a link or no folder at all gets nothing.
    plat::EntryKind here = plat::entry_kind_at(local_dir);
    if (here != plat::EntryKind::folder && here != plat::EntryKind::none) return;
    auto site = session_current();
    if (!site) return;
    const LocalFolder folder(local_dir);
    leftovers_remove(local_dir, folder);
    const std::vector<std::string> types = config.config_values(core::key::general_types);
    for (const auto& m : site->session->remote_dirfiles(types, remote_dir, entry_file)) {
        if (is_time_probe(config, remote_dir, m.entry.name)) continue;
        std::string action = core::type_row_split(m.type_match).synch;
        synchronize_file_decide(folder, local_dir, remote_file_path(remote_dir, m.entry.name), m.entry, action);
    }
    if (!config.option_is(core::key::general_include_subdirs, 1)) return;
    for (const auto& m : site->session->remote_dirfiles({"*.*"}, remote_dir, entry_folder)) {
        const std::string sub = remote_subdir_path(remote_dir, m.entry.name);
        if (depth >= max_remote_depth) {
            core::log_at(core::LogLevel::error, "Folder not walked, more than " + std::to_string(max_remote_depth) +
                                                    " levels down: " + sub);
            continue;
        }
        if (!walk.visited.insert(sub).second) {
            core::log_at(core::LogLevel::error, "Folder listed twice, walked once: " + sub);
            continue;
        }
        // A folder sent lower-cased is filled where it came from.
        plat::NameLookup local = local_file_lookup(config, folder, m.entry.name, plat::LookupKind::folder);
        const bool found = local.result == plat::NameLookup::found;
        synchronize_folder(walk, local_dir + "/" + (found ? local.info.name : m.entry.name), sub, depth + 1);
    }
}

}  // namespace

void synchronize_walk(const std::string& local_dir, const std::string& remote_dir) {
    RemoteWalk walk;
    walk.visited.insert(remote_dir);
    synchronize_folder(walk, local_dir, remote_dir, 0);
}

}  // namespace transfer
