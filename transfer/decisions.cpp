// The engine's file-decision helpers: the run's progress total, status
// letters on the trees, backups and derived names, the local file of a
// listed name.
#include "transfer/decisions_internal.h"

#include <cstdint>

#include "core/globals.h"
#include "core/keys.h"
#include "platform/error.h"

namespace transfer {

void whole_progress_add(std::uint64_t size) {
    auto& wp = core::global_facts().whole_progress;
    auto f = wp.first();
    if (!f) return;
    // Listed sizes reach 2^63 - 1 each: the total stops at the top, never wraps.
    f->all = size > UINT64_MAX - f->all ? UINT64_MAX : f->all + size;
    wp.set(*f);
}

// ---- trees ----

std::optional<char> leaf_status(const tree::TreeObject* tree, const tree::Path& path) {
    // A missing tree, a missing item and a node all give nullopt, so a caller can't tell them
    // apart.
    const tree::TreeDom* item = tree ? tree->find_item(path) : nullptr;
    if (!item || item->is_node) return std::nullopt;
    return item->box;
}

void tree_leaf_drop(tree::TreeObject* tree, const tree::Path& path) {
    if (tree) tree->delete_item(path);
}

// ---- names ----

std::string name_without_extension(const std::string& path) {
    std::size_t start = path.rfind('/');
    start = start == std::string::npos ? 0 : start + 1;
    std::size_t dot = path.rfind('.');
    // A dot before start belongs to a folder: "a.d/file" stays whole, while "a.d/b.tar.gz" becomes
    // "a.d/b.tar".
    if (dot == std::string::npos || dot < start) return path;
    // "x..txt" stays whole. Testing dot > start first keeps dot - 1 inside the last component, and
    // from going below index 0.
    if (dot > start && path[dot - 1] == '.') return path;
    return path.substr(0, dot);
}

// The extension is replaced, not added to: "a/b.txt" gives "a/b.saf".
std::string safe_upload_name(const std::string& remote) { return name_without_extension(remote) + ".saf"; }

std::string backup_name(const std::string& path) { return name_without_extension(path) + ".bak"; }

void backup_local(const RunConfig& config, const plat::DirHandle& folder, const std::string& name) {
    // Only an explicit 0 turns the backup off; a snapshot without the option still makes one.
    if (config.option_is(core::key::manage_backup_local, 0)) return;
    try {
        folder.copy_within(name, backup_name(name));
    } catch (const plat::RunError&) {
    }
}

void backup_remote_queue(const RunConfig& config, const std::string& remote_dir, const std::string& name,
                         const RemoteListed& listed, const RenameQueue& queue) {
    if (config.option_is(core::key::manage_backup_remote, 0)) return;
    // The server's listing is asked last, after the option and both callbacks are known to be
    // there. Nothing is renamed here; the queue's receiver gets both full paths.
    if (!listed || !queue || !listed(remote_dir, name)) return;
    queue(RemoteRename{remote_file_path(remote_dir, name), remote_file_path(remote_dir, backup_name(name))});
}

bool names_lowered(const RunConfig& config) { return !config.option_is(core::key::manage_lowercase, 0); }

// The whole path is lowered, its folders included, not just the last component.
std::string remote_name_case(const RunConfig& config, const std::string& remote_path) {
    return names_lowered(config) ? plat::ascii_lower(remote_path) : remote_path;
}

plat::NameLookup local_file_lookup(const RunConfig& config, const LocalFolder& folder, const std::string& name,
                                   plat::LookupKind kind) {
    plat::NameLookup exact = folder.find(name, kind, false);
    // The second search runs only for a name that is missing, with lowering on and no capitals in
    // it, since an upload could not have produced capitals. A listed "readme.txt" may thus find
    // the local "README.TXT", but "ReadMe.txt" stays missing.
    if (exact.result != plat::NameLookup::missing || !names_lowered(config) || plat::ascii_lower(name) != name)
        return exact;
    return folder.find(name, kind, true);
}

}  // namespace transfer
