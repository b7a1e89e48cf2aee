// The "Set New Directory" dialog: picking a folder for a field of the
// settings dialogs, with the folder roots and a server's shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace controls {

// Runs the dialog modally over parent, opening on `initial` (made absolute
// against the current directory, which it never changes). The path the
// user accepted with OK; nullopt after Cancel or the close box. A path too
// long for the system raises plat::err_path_too_long before it opens.
std::optional<std::string> dirdlg_run(plat::Win parent, const std::string& initial);

// Names sorted by their lower-case bytes; a name equal, case included, to
// one already taken is dropped.
std::vector<std::string> dirdlg_sort_names(const std::vector<std::string>& names);

// The shares of a server row ("//name"), listed by smbclient while a wait
// dialog stays up over owner; Cancel ends the listing. Empty when the name
// is no host name, the tool is missing or anything fails.
std::vector<std::string> dirdlg_list_shares(const std::string& server, plat::Win owner);
// The disk share names of smbclient's "-g" output, in order; names that
// could not stand in a path are left out.
std::vector<std::string> dirdlg_parse_shares(const std::string& output);
// A name smbclient may be given as the server: host-name characters only,
// not starting with "-".
bool dirdlg_server_name_ok(const std::string& name);

}  // namespace controls
