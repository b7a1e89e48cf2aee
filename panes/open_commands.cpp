// Execute remote and Execute local: a file opened with the desktop's
// program for it; a remote one through a private copy in "_temp".
#include "controls/controls.h"
#include "core/log.h"
#include "core/temp_folder.h"
#include "panes/pane_facts_internal.h"
#include "platform/files.h"
#include "platform/files_lookup.h"
#include "platform/files_stream.h"
#include "platform/error.h"
#include "platform/mime.h"
#include "transfer/listing.h"

namespace panes {

using plat::Answer;
using tree::Path;

namespace {

Path tail(const Path& p) { return Path(p.begin() + 1, p.end()); }

std::string extension_of(const std::string& name) {
    if (name.size() > 255) throw plat::RunError(plat::err_name_too_long, "The file name is too long: " + name);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// A file that would run code is not opened, wherever it lies: the local
// files mostly came from the server too.
bool opens_as_document(const std::string& file, const std::string& name) {
    if (!plat::file_runs_code(file)) return true;
    core::log_at(core::LogLevel::error, name + " is a program or a script: it is not opened");
    return false;
}

}  // namespace

Answer execute_remote_command() {
    auto sel = pane_selection(true);
    if (!sel || sel->folder.empty() || sel->item.is_node) return Answer::declined();
    const std::string& name = sel->item.name;
    // The copy is one plain name inside "_temp", nowhere else.
    if (!transfer::remote_name_valid(name)) return Answer::declined();
    const std::string remote = remote_path_fix(tree_path_join(tail(sel->folder), remote_sep)) + name;
    const std::string copy = core::temp_folder() + local_sep + name;
    auto s = command_session();
    if (!s) return Answer::declined();
    // An older copy of that name must never be opened in place of this one.
    plat::remove_file(copy);
    if (plat::file_exists(copy)) return Answer::declined();
    {
        PaneBusy busy;
        progress_start(0);
        s->download_file(copy, remote);
    }
    // A copy of the server's file is for this user alone, as "_temp" is.
    if (!s->last_ok() || !plat::make_private_file(copy)) return Answer::declined();
    const std::string ext = extension_of(name);
    if (!opens_as_document(copy, name)) return Answer::declined();
    return controls::shell_open(ext, copy) ? Answer::done() : Answer::declined();
}

Answer execute_local_command() {
    auto sel = pane_selection(false);
    if (!sel || sel->folder.empty() || sel->item.is_node) return Answer::declined();
    const std::string path = tree_path_join(tail(sel->folder), local_sep) + sel->item.name;
    const std::string ext = extension_of(sel->item.name);
    if (!opens_as_document(path, sel->item.name)) return Answer::declined();
    return controls::shell_open(ext, path) ? Answer::done() : Answer::declined();
}

}  // namespace panes
