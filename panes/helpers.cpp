// Small helpers of the pane commands and the tree callbacks: path strings,
// item kinds, the status of a listed local file, folder counts and leaves.
#include <unordered_set>

#include "core/datafile.h"
#include "core/ids.h"
#include "core/local_files.h"
#include "core/local_places.h"
#include "core/log.h"
#include "panes/pane_facts_internal.h"
#include "platform/files_lookup.h"
#include "platform/loop.h"
#include "platform/pointer.h"

namespace panes {

// The separator follows the last name too, so a caller can append a file name directly: {"a", "b"}
// with "/" gives "a/b/". No names give an empty string, not a lone separator.
std::string tree_path_join(const tree::Path& names, const std::string& separator) {
    std::string out;
    for (const auto& n : names) {
        out += n;
        out += separator;
    }
    return out;
}

// A top folder named "/" joined with "/" starts the path with two slashes: "//pub/x" becomes
// "/pub/x". One slash is taken off, so "///x" would still keep two.
std::string remote_path_fix(const std::string& path) {
    if (path.size() >= 2 && path[0] == '/' && path[1] == '/') return path.substr(1);
    return path;
}

// Cuts one separator at most. A path that is nothing but the separator comes back empty.
std::string trailing_backslash_cut(const std::string& path) {
    const std::string sep = local_sep;
    if (path.size() >= sep.size() && path.compare(path.size() - sep.size(), sep.size(), sep) == 0)
        return path.substr(0, path.size() - sep.size());
    return path;
}

std::string item_folder_part(const tree::TreeDom& item, const std::string& separator) {
    return item.is_node ? item.name + separator : std::string();
}

// A file adds no level, so appending this to the selection's folder gives the selected folder
// itself, or the folder that holds the selected file.
tree::Path item_folder_names(const tree::TreeDom& item) {
    return item.is_node ? tree::Path{item.name} : tree::Path{};
}

EntryKind tree_item_attr(const tree::TreeDom& item) { return item.is_node ? entry_folder : entry_file; }

// Commands for one file, one folder and a whole subtree share a letter, so the caller must tell
// the scope from the id itself.
std::optional<char> menu_id_status(int id) {
    switch (id) {
        case core::cmd_status_new: case core::cmd_make_folder_new: case core::cmd_make_all_new: return 'N';
        case core::cmd_status_held: case core::cmd_make_folder_held: case core::cmd_make_all_held: return 'A';
        case core::cmd_status_uploaded: return 'U';
        case core::cmd_status_downloaded: return 'D';
        default: return std::nullopt;
    }
}

// Looked up by name first, so setting a leaf twice replaces it and does not list the name twice.
bool tree_leaf_set(tree::TreeObject& t, const tree::Path& folder, const tree::TreeDom& leaf) {
    const std::string name = tree::tree_item_name(leaf);
    if (auto old = t.get_item(tree::list_append(folder, {name}))) return t.replace_item(folder, *old, leaf);
    return t.add_items(folder, {leaf});
}

// An FTP command ends at its line break, so a name that holds one cannot travel inside a single
// command.
bool name_offerable(const std::string& name) {
    if (name.find_first_of("\r\n") == std::string::npos) return true;
    std::string shown = name;
    for (char& c : shown)
        if (c == '\r' || c == '\n') c = '?';
    core::log_at(core::LogLevel::error, "A name with a line break cannot go to the server: " + shown);
    return false;
}

// With just the site above it, the selected item is the top folder itself; deeper down, the top
// folder is the second name of the path.
std::string local_top(const PaneSelection& sel) {
    return sel.folder.size() >= 2 ? sel.folder[1] : sel.item.name;
}

bool local_path_usable(const std::string& top, const std::string& path) {
    if (plat::path_below_without_links(top, path)) return true;
    core::local_path_refused(path);
    return false;
}

// A null result has been reported already. The handle is shared so that a transfer can keep the
// folder open after the caller has returned.
std::shared_ptr<const plat::DirHandle> local_top_held(const std::string& top) {
    auto held = plat::DirHandle::open(top);
    if (!held) {
        core::local_path_refused(top);
        return nullptr;
    }
    return std::make_shared<const plat::DirHandle>(std::move(*held));
}

// A file not yet in the tree goes to temp2, which the caller must empty beforehand and add to the
// tree afterwards; a shown one is replaced in the tree at once.
void local_file_status(tree::TreeObject& t, const tree::Path& file_path, const transfer::FilesIndex& records,
                       const std::string& rel_path, const std::string& name, const transfer::FileTime& time,
                       std::uint64_t size, const tree::TreeDom* shown) {
    auto replace_with = [&](char letter) {
        tree::TreeDom old = *shown;
        t.replace_item(tree::Path(file_path.begin(), file_path.end() - 1), old, tree::TreeDom::leaf(letter, name));
    };
    // A held file stays held whatever its records say.
    if (shown && !shown->is_node && shown->box == 'A') return;
    // Records are matched on path, time and size together. A file marked 'U' at 100 bytes that has
    // grown to 120 finds no match and turns 'N' below.
    std::vector<char> letters = records.matching(rel_path, time, size);
    if (!letters.empty()) {
        if (!shown) {
            pane_facts().temp2.add(tree::TreeDom::leaf(letters.front(), name));
            return;
        }
        // A folder of that name stays; a file the user marked new stays new;
        // any other letter gives way to the record's, in place.
        if (shown->is_node || shown->box == 'N') return;
        // Several records can match: with letters U and D, a shown D stays, while any other letter
        // gives way to the first match.
        for (char l : letters)
            if (l == shown->box) return;
        replace_with(letters.front());
        return;
    }
    if (!shown) {
        pane_facts().temp2.add(tree::TreeDom::leaf('N', name));
        return;
    }
    if (!shown->is_node && shown->box != 'N') replace_with('N');
}

// ---- folder counts ----

namespace {

transfer::FileTime time_of(const core::LocalFileEntry& f) {
    return transfer::FileTime{f.hour, f.minute, f.second, f.year, f.month, f.day};
}

}  // namespace

// Adds to both totals and does not reset them, since each subfolder's call continues the same
// sums; the first caller passes zeros.
void folder_info_count(const std::vector<std::string>& types, const transfer::FilesIndex& records,
                       const std::string& local_prefix, const std::string& folder, SizeCount& all,
                       SizeCount& fresh) {
    std::unordered_set<std::string> seen;
    for (const auto& f : core::local_files_list(types, folder)) {
        // A file that fits two of the types may be listed twice but counts once.
        if (!seen.insert(f.name).second) continue;
        ++all.count;
        all.bytes += f.size;
        std::string full = folder + local_sep + f.name;
        // Files outside the site's local folder count in the total but not as new. The prefix must
        // end with a separator, or "/w/site2/a" would pass as lying below "/w/site".
        if (full.compare(0, local_prefix.size(), local_prefix) != 0) continue;
        if (records.matching(full.substr(local_prefix.size()), time_of(f), f.size).empty()) {
            ++fresh.count;
            fresh.bytes += f.size;
        }
    }
    auto entries = plat::list_dir(folder);
    if (!entries) return;
    for (const auto& e : *entries) {
        // A link to a folder higher up would make the recursion go round without end.
        if (!e.is_dir || e.is_link) continue;
        // Lets the window answer during a long count. The wait cursor is set again because events
        // handled here may have changed it.
        plat::process_pending();
        plat::set_cursor_resource(core::global_facts().main, plat::cur_wait);
        folder_info_count(types, records, local_prefix, folder + local_sep + e.name, all, fresh);
    }
}

}  // namespace panes
