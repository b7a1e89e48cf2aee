// The engine's shared file-decision helpers: status letters on the trees,
// backups and derived names, and the local file of a listed name. The run's
// settings, the file records and the remote paths have headers of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dir_handle.h"
#include "platform/files_lookup.h"
#include "transfer/file_records.h"
#include "transfer/local_folder_internal.h"
#include "transfer/remote_paths_internal.h"
#include "transfer/run_config_internal.h"
#include "tree/tree.h"

namespace transfer {

// Raises the run's total, at most to the largest 64-bit count; nothing
// without a whole_progress fact.
void whole_progress_add(std::uint64_t size);

// The letter of the leaf at path; nullopt where there is no leaf.
std::optional<char> leaf_status(const tree::TreeObject* tree, const tree::Path& path);
void tree_leaf_drop(tree::TreeObject* tree, const tree::Path& path);

// ---- names ----

// The path without the extension of its last component: from that
// component's last "." on, unless a "." comes right before it.
std::string name_without_extension(const std::string& path);
std::string safe_upload_name(const std::string& remote);  // x.saf
std::string backup_name(const std::string& path);         // x.bak

// Unless the snapshot turns local backups off (0), copies the file of that
// name in folder to its backup name there; errors leave nothing done.
void backup_local(const RunConfig& config, const plat::DirHandle& folder, const std::string& name);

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

// The local file (or folder) of a listed remote name: the name itself, else,
// where uploads lower-case names, one whose lower-cased name it is, so what
// was sent lower-cased is found again under its local name.
plat::NameLookup local_file_lookup(const RunConfig& config, const LocalFolder& folder, const std::string& name,
                                   plat::LookupKind kind = plat::LookupKind::file);

}  // namespace transfer
