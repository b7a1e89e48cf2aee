// The pane module's own fact tables.
#pragma once

#include "panes/panes_internal.h"
#include "platform/drops.h"
#include "platform/facts.h"
#include "transfer/transfer.h"

namespace panes {

struct PaneFacts {
    plat::Facts<tree::TreeDom> temp;   // folder nodes found by a listing
    plat::Facts<tree::TreeDom> temp2;  // file leaves decided by a listing
    plat::Facts<SizeCount> files_size, newfiles_size;
    bool counting = false;  // a folder count is running
    int busy = 0;           // pane commands running, nested
    bool stop = false;      // Stop was asked for while one runs
};
PaneFacts& pane_facts();

// A dragged item dropped: when the pointer lies over the tree of
// target_pane, that tree is clicked there and command goes to command_pane.
bool drop_onto(int target_pane, int command_pane, int command, const tree::TreeDom& item,
               const tree::Path& folder);
// A popup of owner at the pointer, with the present menu states.
void popup_show(plat::Win owner, const plat::Menu& m);
// An owner-drawn item with its caption from the menu table.
plat::MenuItem owner_item(int id);

// A second remote refresh waits for none: it is left alone meanwhile.
struct RemoteRefresh {
    bool running = false;
    bool forced = false;  // Refresh remote: opening reads the server whatever the site says
};
RemoteRefresh& remote_refresh();

// The selection of the local or the remote tree, the item as it is now.
struct PaneSelection {
    PaneSelection(tree::TreeObject* t, tree::TreeDom i, tree::Path f);
    tree::TreeObject* tree;
    tree::TreeDom item;
    tree::Path folder;
};
std::optional<PaneSelection> pane_selection(bool remote);

// ---- shared by the file commands ----
std::vector<std::string> site_types(const std::string& site);
// The session to send on, connected on demand; empty when there is none
// or it has a command pending (nothing would be sent).
transfer::SessionPtr command_session();
// False, with a log line, while the open session waits for an answer: a
// command that asks the user first asks nothing that would then be lost.
bool command_may_start();
// Names that can each be one level of a local path.
bool local_names_safe(const tree::Path& names);
// The site's local folder as the local tree shows it: the top folder of the
// selection's path, or the selected item when that is the top folder.
std::string local_top(const PaneSelection& sel);
// Whether a pane command may walk or take up path: top itself or below it
// through real folders only. A refusal is logged with the path. The write
// itself is reached again when it is made (core/local_places.h).
bool local_path_usable(const std::string& top, const std::string& path);
// The site's local folder top held open for a command, so that every file
// it reads, writes or removes is reached from it; null (logged) when it
// cannot be opened.
std::shared_ptr<const plat::DirHandle> local_top_held(const std::string& top);
// The leaf put in, the tree redrawn, the file selected.
void leaf_show(tree::TreeObject& t, const tree::Path& file_path, char box);
// A server or local path of the site as the sending list names it: below
// top, the site's folder as its tree shows it.
transfer::SiteFile site_file(const std::string& site, const std::string& top, const std::string& path);
// The file's progress record, set before each transfer.
void progress_start(std::uint64_t size);

plat::Answer upload_command();
plat::Answer download_command();
plat::Answer delete_local_command();
plat::Answer delete_remote_command();
plat::Answer rename_remote_command(plat::Win pane);
plat::Answer create_remote_dir_command(plat::Win pane);
plat::Answer execute_remote_command();
plat::Answer execute_local_command();

// ---- files dropped from the desktop ----
// The dropped paths, in the order the drop gives them.
std::vector<std::string> dropped_files_list(plat::DropHandle drop);
// Copies (local pane) or uploads (remote pane) each file; false when the
// drop ended early (a failed copy, no session).
bool dropped_files_process(int pane_id, const std::vector<std::string>& files);
// Whether a dropped file is to be processed; asks when the option says so.
bool dnd_confirm(const std::string& message, const std::string& button);
// The drop notice of a pane: the item under the point selected, the drop
// finished, then its files processed.
plat::Answer files_dropped(plat::Win pane, plat::DropHandle drop);

// Info on the local selection: the file or the folder dialog.
std::optional<plat::Answer> info_command(plat::Win pane);

}  // namespace panes
