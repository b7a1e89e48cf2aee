// The site properties dialog, inside the settings subsystem: its handler,
// the check of its fields at OK, and storing what it holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dlgpkg.h"
#include "platform/gui.h"

namespace settings {

plat::Answer dlg_edit_eh(plat::Win w, const plat::Event& e);

// The page and control of the first field that is not acceptable, after
// telling the user why; empty when every field is. Tidies fields in place.
struct SiteReport {
    int sheet;
    int control;
};
std::optional<SiteReport> site_dialog_validate(plat::Win dialog);

// The site's whole record (and the moves of a rename) written and flushed
// once. False, after telling the user why, when the data file would not
// take it; then nothing of it stays.
bool site_dialog_save(plat::Win dialog, const plat::DlgValues& v);
// After the dialog has gone: the site list, the trees and the selection
// after a save; the shown page after Cancel.
void site_dialog_closed(int button, const plat::DlgValues& v);

// History items for the four remembered fields.
void site_history_save(const std::string& localdir, const std::string& remotedir, const std::string& host,
                       const std::string& user);
// Start plus the position of the first item that is name, or whose text
// before its first tab is; -1 when none is.
int list_index_by_name(const std::vector<std::string>& items, const std::string& name, int start);

}  // namespace settings
