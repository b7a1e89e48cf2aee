// Rename remote file and Create remote subdir: one command to the server,
// shown in the remote tree once the server took it.
#include "core/dialogs.h"
#include "core/log.h"
#include "panes/pane_facts_internal.h"

namespace panes {

using plat::Answer;
using tree::Path;
using tree::TreeDom;

namespace {

Path tail(const Path& p) { return Path(p.begin() + 1, p.end()); }

std::string server_folder(const Path& folder) { return remote_path_fix(tree_path_join(tail(folder), remote_sep)); }

// A name is one level of a path: nothing that could reach elsewhere on the
// server or end the command line early.
bool new_name_fit(const std::string& name) {
    const bool fit = !name.empty() && name != "." && name != ".." &&
                     name.find_first_of(std::string("/\\\r\n\0", 6)) == std::string::npos;
    if (!fit)
        core::log_at(core::LogLevel::error, "The name cannot be used: it must be one plain name, without / or \\");
    return fit;
}

}  // namespace

Answer rename_remote_command(plat::Win pane) {
    auto sel = pane_selection(true);
    if (!sel || sel->folder.empty() || sel->item.is_node || !command_may_start()) return Answer::declined();
    auto name = core::ask_string(pane, "New name:", sel->item.name, core::edit_plain);
    if (!name || !new_name_fit(*name)) return Answer::declined();
    const Path new_path = tree::list_append(sel->folder, {*name});
    const bool replaces = *name != sel->item.name && sel->tree->get_item(new_path);
    if (replaces && !core::ask_yes_no(pane, "A file or folder named " + *name + " exists already. Replace it?"))
        return Answer::declined();
    const std::string dir = server_folder(sel->folder);
    auto s = command_session();
    if (!s) return Answer::declined();
    // A copy the server may hold cut short keeps its mark under the new
    // name, set before it is renamed.
    const std::string site = sel->folder.front(), top = local_top(*sel);
    if (transfer::sending_cut(site_file(site, top, dir + sel->item.name)) &&
        !transfer::sending_mark(site_file(site, top, dir + *name))) {
        core::log_at(core::LogLevel::error, "Not renamed, the sending list cannot hold its new name: " + dir + *name);
        return Answer::declined();
    }
    {
        PaneBusy busy;
        s->rename_remotefile(dir + sel->item.name, dir + *name);
    }
    if (!s->last_ok()) return Answer::declined();
    if (replaces) sel->tree->delete_item(new_path);
    sel->tree->replace_item(sel->folder, sel->item, TreeDom::leaf('F', *name));
    sel->tree->invalidate();
    sel->tree->tree_setsel(new_path);
    return Answer::done();
}

Answer create_remote_dir_command(plat::Win pane) {
    if (!command_may_start()) return Answer::declined();
    auto name = core::ask_string(pane, "New subdir:", "", core::edit_plain);
    if (!name) return Answer::declined();
    auto sel = pane_selection(true);
    if (!sel || sel->folder.empty() || !new_name_fit(*name)) return Answer::declined();
    const Path target = tree::list_append(sel->folder, item_folder_names(sel->item));
    if (sel->tree->get_item(tree::list_append(target, {*name}))) {
        core::log_at(core::LogLevel::error, *name + " exists already");
        return Answer::declined();
    }
    const std::string path = server_folder(target) + *name;
    auto s = command_session();
    if (!s) return Answer::declined();
    {
        PaneBusy busy;
        s->make_remotedir(path);
    }
    if (!s->last_ok()) return Answer::declined();
    sel->tree->add_items(target, {TreeDom::node(' ', *name, false)});
    sel->tree->invalidate();
    sel->tree->tree_setsel(tree::list_append(target, {*name}));
    return Answer::done();
}

}  // namespace panes
