// The engine's shared lookups and file-decision helpers: the run's option
// snapshot, guarded questions, remote paths, the files chain indexed by
// path, status letters on the trees, backups and derived names.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files_lookup.h"
#include "platform/term.h"
#include "transfer/local_folder.h"
#include "transfer/timediff.h"
#include "tree/tree.h"

namespace transfer {

// The run's copy of the site's settings, cfg and cfgi items in order.
class RunConfig {
public:
    struct Item {
        bool is_int = false;
        std::string key, text;
        std::int64_t value = 0;
    };

    void clear() { items_.clear(); }
    // "chainc", "chainf" and "chaint" naming the site's chains, then every
    // item of its "_config" chain. Other records are left out.
    void take(const std::string& site);
    void add_text(const std::string& key, const std::string& value);
    void add_int(const std::string& key, std::int64_t value);

    // The first item of that kind and key.
    std::optional<std::string> config_value(const std::string& key) const;
    std::optional<std::int64_t> config_int(const std::string& key) const;
    std::vector<std::string> config_values(const std::string& key) const;
    // Some cfgi item is (key, value).
    bool option_is(const std::string& key, std::int64_t value) const;
    // Moves the first cfgi item of key to the end with value; false when
    // there is none.
    bool int_replace(const std::string& key, std::int64_t value);

    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
};

// The snapshot of the running run; empty outside a run.
RunConfig& run_config();

// True when the action may go ahead: at once when the option is 0, else by
// the question ("Yes"/"No", help topic). A ticked "don't ask anymore" sets
// the option to 0 in the snapshot only. Declined when the snapshot lacks it.
bool confirm_if_option(RunConfig& config, const std::string& option, const std::string& question,
                       int help_topic);

// "/" and "" give no head and no separator; any other folder itself and "/".
struct RemotePrefix {
    std::string head, separator;
};
RemotePrefix remote_dir_prefix(const std::string& remote_dir);
std::string remote_file_path(const std::string& remote_dir, const std::string& name);
std::string remote_subdir_path(const std::string& remote_dir, const std::string& sub);

// Raises the run's total; nothing without a whole_progress fact.
void whole_progress_add(std::uint64_t size);

// The item at path is a leaf with that letter.
bool leaf_status_is(const tree::TreeObject* tree, const tree::Path& path, char letter);
void tree_leaf_drop(tree::TreeObject* tree, const tree::Path& path);

// ---- file records ----

// fl(Status, RelPath, Hour, Minute, Second, Year, Month, Day, Size)
struct FileRecord {
    char status = 'U';
    std::string rel_path;
    FileTime time;
    std::uint64_t size = 0;
    bool operator==(const FileRecord&) const = default;
};
plat::Term fl_term(const FileRecord& r);
std::optional<FileRecord> fl_from_term(const plat::Term& t);

// Where this program last left a file on the server: the local clock when
// its transfer ended and the size the server then held. A record of its own
// beside fl, which readers of fl pass over.
// fls(RelPath, Hour, Minute, Second, Year, Month, Day, Size)
struct ServerCopy {
    std::string rel_path;
    FileTime at;
    std::uint64_t size = 0;
    bool operator==(const ServerCopy&) const = default;
};
plat::Term fls_term(const ServerCopy& c);
std::optional<ServerCopy> fls_from_term(const plat::Term& t);
// The server still holds that copy: the listed size is the one left there
// and the listed time, corrected, no more than a minute after the transfer
// ended (listings and the time difference go by whole minutes).
bool server_copy_unchanged(const ServerCopy& c, std::uint64_t listed_size, const FileTime& corrected);

// Deletes the first fl record of chain with that path (case counts).
void files_record_drop(const std::string& chain, const std::string& rel_path);

// A site's files chain read once and indexed by path for a run; changes go
// to the chain at once and stay in the index.
class FilesIndex {
public:
    explicit FilesIndex(std::string chain);
    // Some record of the path holds this time and size.
    bool unchanged(const std::string& rel_path, const FileTime& time, std::uint64_t size) const;
    std::optional<FileRecord> find(const std::string& rel_path) const;
    void drop(const std::string& rel_path);
    // The path's first record dropped, r appended at the chain's end.
    void write(const FileRecord& r);
    std::optional<ServerCopy> server_copy(const std::string& rel_path) const;
    // The path's server copy record replaced in place, or appended.
    void write_server_copy(const ServerCopy& c);

    const std::string& chain() const { return chain_; }
    // The chain holds what the index holds: nothing but the index changed it
    // since it was read.
    bool in_step() const;

private:
    struct Entry {
        std::int64_t ref;
        FileRecord record;
    };
    // Makes a change of the chain through the index: an index in step stays so.
    template <class Change>
    void change_chain(Change change);
    std::string chain_;
    std::unordered_map<std::string, std::vector<Entry>> by_path_;
    std::unordered_map<std::string, std::pair<std::int64_t, ServerCopy>> copies_;
    std::uint64_t generation_ = 0;  // the chain's, after the index's last change of it
};

// ---- names ----

// The path without the extension of its last component: from that
// component's last "." on, unless a "." comes right before it.
std::string name_without_extension(const std::string& path);
std::string safe_upload_name(const std::string& remote);  // x.saf
std::string backup_name(const std::string& path);         // x.bak

// Unless the snapshot turns local backups off (0), copies the file to its
// backup name; errors leave nothing done.
void backup_local(const RunConfig& config, const std::string& local_path);

// Queues the remote backup before an upload, unless turned off (0) or the
// server does not list the file (listed answers that for a plain file).
struct RemoteRename {
    std::string from, to;
    bool operator==(const RemoteRename&) const = default;
};
using RemoteListed = std::function<bool(const std::string& remote_dir, const std::string& name)>;
using RenameQueue = std::function<void(const RemoteRename&)>;
void backup_remote_queue(const RunConfig& config, const std::string& remote_dir, const std::string& name,
                         const RemoteListed& listed, const RenameQueue& queue);

// Lower-cased unless the snapshot turns it off (0).
bool names_lowered(const RunConfig& config);
std::string remote_name_case(const RunConfig& config, const std::string& remote_path);

// The local file of a listed remote name: the name itself, else, where
// uploads lower-case names, a file whose lower-cased name it is, so a file
// sent lower-cased is found again under its local name.
plat::NameLookup local_file_lookup(const RunConfig& config, const LocalFolder& folder, const std::string& name);

}  // namespace transfer
