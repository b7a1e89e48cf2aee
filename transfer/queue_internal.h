// The transfer queue of a run and its actions: uploads (with the ASCII copy
// and the safe upload), downloads (with the local backup), renames,
// permission changes and deletions on the server.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ftp/ftp.h"
#include "platform/dir_handle.h"
#include "platform/files_stream.h"
#include "transfer/decisions_internal.h"
#include "transfer/transfer.h"

namespace transfer {

class FtpSession;

namespace todo {
struct send {
    std::string local, remote, leaf_name, mode;
    // The server may hold remote before the upload: a safe upload deletes
    // it before renaming the new copy into place.
    bool on_server = true;
    bool operator==(const send&) const = default;
};
struct receive {
    std::string local, remote, leaf_name;
    std::uint64_t size = 0;
    std::optional<FileTime> listed;  // the listing's time, kept with the record
    bool operator==(const receive&) const = default;
};
struct delete_remote {
    std::string remote;
    bool operator==(const delete_remote&) const = default;
};
struct rename {
    std::string from, to;
    bool operator==(const rename&) const = default;
};
struct chmod {
    std::string remote, bits;
    bool operator==(const chmod&) const = default;
};
struct stop {
    bool operator==(const stop&) const = default;
};
}  // namespace todo

using to_do_item = std::variant<todo::send, todo::receive, todo::delete_remote, todo::rename, todo::chmod, todo::stop>;

// What a run holds besides its snapshot: the queue, front first, and the
// site's file records indexed for the run.
struct RunFacts {
    std::deque<to_do_item> to_do;
    bool stopped = false;  // Stop was asked: the walks end where they are
    std::shared_ptr<FilesIndex> files;
    // The last index read (by a run or the panes), while its chain holds just
    // what it holds: the next run of the site reads the records again only
    // when something else changed them.
    std::shared_ptr<FilesIndex> kept_files;
    // The record and leaves of the file sent last, made while the server
    // answers the next command (or when the queue ends).
    std::function<void()> after_send;
    std::size_t unflushed = 0;
    std::uint64_t flushed_at = 0;
    // The uploads of this run sent whole and recorded, as (site, relative
    // path): each leaves the sending list with the commit of its record.
    std::vector<SiteFile> recorded;
    // The site's local folder, held open from the run's start: every write
    // of the run below it goes through it, whatever its path names later.
    std::shared_ptr<const plat::DirHandle> site_folder;
};
RunFacts& run_facts();

// The run's file records, read from the snapshot's files chain on first use;
// none outside a run.
FilesIndex* run_files();
// Commits the file records written so far; the _due form counts one more
// record and commits when a group is full or old enough.
void run_files_flush();
void run_files_flush_due();
// Commits when records wait and the last commit is old enough: called while
// a command waits, so that a long transfer does not hold them back. The
// milliseconds until the next such commit is due; plat::no_bound when no
// record waits.
int run_files_flush_old();
// Forgets the queue, the indexed records and what waits in after_send.
void run_facts_clear();
// Makes the record and leaves of the file sent last, if they still wait.
void run_after_send();

// The path below the site's local folder, as the file records and the
// sending list name a file; empty for one outside it.
std::string relative_to_site(const std::string& local);
// The file at local below the run's site folder: that folder held open and
// the names down to the file; none outside the folder or outside a run.
std::optional<ftp::ftplay_local_base> site_file(const std::string& local);
// The folder holding such a file, or the folder at local_dir (the site
// folder itself or below it), reached level by level from the run's site
// folder; none when it is missing, a link or no folder is on the way, or the
// site folder is no longer at its path.
std::optional<plat::DirHandle> site_file_folder(const ftp::ftplay_local_base& file);
std::optional<plat::DirHandle> site_folder_at(const std::string& local_dir);
// Deletes the file at local, reached now from the run's site folder: a link
// put in a folder's place since the walk read it deletes nothing elsewhere,
// and the refusal is logged.
void site_file_delete(const std::string& local);

void to_do_add(to_do_item item);
// Takes the front item until the queue is empty; an item put at the front
// meanwhile (stop) is the next one taken.
void to_do_run();
// Never throws: an action that cannot go on ends quietly.
void to_do_execute(const to_do_item& item);

// The file to send: local itself for "BINARY", else a copy without CR bytes
// made under a unique name in "_temp", read from base when there is one as
// the upload would read it. Empty when no copy could be made.
std::optional<std::string> ascii_copy_prepare(const std::string& mode, const std::string& local,
                                              const std::optional<ftp::ftplay_local_base>& base = std::nullopt);
// Removes a copy ascii_copy_prepare made; local itself is never removed.
void ascii_copy_delete(const std::string& file_to_send, const std::string& local);

// The name the upload goes to: x.saf unless safe uploads are off (0).
std::string safe_name(const RunConfig& config, const std::string& remote);
// After the upload under upload_name succeeded: the old file deleted (when
// the server may hold one) and the new one renamed into place. True when
// remote now holds the new file.
bool safe_rename(FtpSession& session, const RunConfig& config, const std::string& remote,
                 const std::string& upload_name, bool on_server);

// path lies below root and writing it goes through no link and no other
// kind of entry than folders (and, last, a plain file or nothing).
bool local_path_inside(const std::string& root, const std::string& path);

}  // namespace transfer
