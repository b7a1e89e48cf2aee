// What the pane files share beyond the main window's face.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/globals.h"
#include "core/work.h"
#include "panes/panes.h"
#include "platform/gui.h"
#include "transfer/file_records.h"
#include "tree/tree.h"

namespace panes {

// ---- what the panes read of the facts ----

// The session facts as the panes read them.
std::optional<core::FtpSessionFact> ftp_session_find();
// The values of the flags of that name (case counts), in order.
std::vector<std::string> flag_get(std::string_view name);
std::vector<core::Flag> flag_enum();
// The local pane's tree object first, the remote pane's second.
std::optional<core::TreeObjects> tree_objects_get();

// What a folder count found: files and their bytes.
struct SizeCount {
    std::uint64_t count = 0, bytes = 0;
    bool operator==(const SizeCount&) const = default;
};
std::optional<SizeCount> files_size_get();
std::optional<SizeCount> newfiles_size_get();
// The folders and leaves a local listing collected; empty between listings.
std::vector<tree::TreeDom> temp_enum();
std::vector<tree::TreeDom> temp2_enum();

// ---- the keep-alive timer ----

// The keep-alive timer on the local pane; a new one replaces the last.
void noop_timer_start(int seconds);
int noop_timer_id();
// A tick of that timer: NOOP on the open session, none during a run, and
// the timer's end when no session is left.
std::optional<plat::Answer> noop_tick(plat::Win w, const plat::Event& e);
// Gives the engine the calls above; the local pane does it when it starts.
void session_link_install();

// ---- helpers ----

// Local paths are joined with "/", remote ones with "/" too.
inline constexpr const char* local_sep = "/";
inline constexpr const char* remote_sep = "/";

enum EntryKind : int { entry_file = 0x40, entry_folder = 0x10 };

// Every name followed by the separator.
std::string tree_path_join(const tree::Path& names, const std::string& separator);
// A path that begins with two "/" loses the first.
std::string remote_path_fix(const std::string& path);
// One trailing local separator cut.
std::string trailing_backslash_cut(const std::string& path);
std::string item_folder_part(const tree::TreeDom& item, const std::string& separator);
tree::Path item_folder_names(const tree::TreeDom& item);
EntryKind tree_item_attr(const tree::TreeDom& item);
// The status letter a menu command sets.
std::optional<char> menu_id_status(int id);
// Puts the leaf in the folder, in place of an item of its name.
bool tree_leaf_set(tree::TreeObject& t, const tree::Path& folder, const tree::TreeDom& leaf);
// Names holding CR or LF never go to the server; such a name is logged.
bool name_offerable(const std::string& name);

// Decides the leaf of a listed local file: the tree's item `shown` at
// file_path (null when there is none) is kept, changed in place, or a new
// leaf goes to temp2.
void local_file_status(tree::TreeObject& t, const tree::Path& file_path, const transfer::FilesIndex& records,
                       const std::string& rel_path, const std::string& name, const transfer::FileTime& time,
                       std::uint64_t size, const tree::TreeDom* shown);

// Counts the files of folder and every folder below it that match the type
// rows, and those of them no record matches, into `all` and `fresh`.
void folder_info_count(const std::vector<std::string>& types, const transfer::FilesIndex& records,
                       const std::string& local_prefix, const std::string& folder, SizeCount& all,
                       SizeCount& fresh);

// ---- the pane-busy mark ----

// A network command of the panes runs under this mark: the close, the site
// switch and the scheduler wait for it, the file commands, Disconnect, Exit
// and the runs are off meanwhile, and Stop asks its walk to end after the
// item in hand.
class PaneBusy {
public:
    PaneBusy();
    ~PaneBusy();
    PaneBusy(const PaneBusy&) = delete;
    PaneBusy& operator=(const PaneBusy&) = delete;
    // Stop was asked for, or the session the command began with is gone: the
    // walk ends rather than connecting again.
    bool walk_must_end() const;

private:
    core::WorkMarker marker_;
    transfer::FtpSession* session_ = nullptr;
};
bool pane_busy();

// ---- the tree callbacks ----

void tree_callback(tree::TreeObject& t, plat::Win w, tree::tree_event ev, const tree::TreeDom& item,
                   const tree::Path& folder);
// What the remote tree passes to the local callback: its selection changes
// and right-clicks on its root.
void tree_callback_remote(tree::TreeObject& t, plat::Win w, tree::tree_event ev, const tree::TreeDom& item,
                          const tree::Path& folder);

// The popups of the panes and of a site's root.
const plat::Menu& site_popup();
const plat::Menu& local_file_popup();
const plat::Menu& local_folder_popup();
const plat::Menu& remote_file_popup();
const plat::Menu& remote_folder_popup();

// ---- the file commands ----

// The handler of both info dialogs: centred on the main window, focus on OK.
plat::Answer dlg_info_eh(plat::Win w, const plat::Event& e);

// The pane's e_menu rules; nullopt when none takes the command.
std::optional<plat::Answer> pane_command(plat::Win pane, int id);

}  // namespace panes
