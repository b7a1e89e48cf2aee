// What the settings subsystem offers the rest of the program.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/type_rows.h"
#include "platform/gui.h"

namespace settings {

// The site properties dialog, modal over window: edits the site named by
// flag("edit", Name), else makes a new site. True after OK and after Cancel.
bool site_dialog_open(plat::Win window);
// What is kept by site name above the settings follows a site's rename once
// the data file holds it: the program installs it when it starts.
struct SiteLink {
    std::function<void(const std::string& old, const std::string& name)> renamed;
};
SiteLink& site_link();
// The Options dialog, modal over window; false when its options could not
// be stored.
bool options_dialog_open(plat::Win window);
// The Type dialog over parent for one row ("" for a new one): the edited
// row, or empty when nothing changes.
std::optional<std::string> type_row_edit(plat::Win parent, const std::string& row);

// File-type rows live in the core, which lists local files by them.
using core::ChmodBits;
using core::TypeRow;
using core::chmod_bits;
using core::chmod_from_bits;
using core::type_row_defaults;
using core::type_row_format;
using core::type_row_split;

}  // namespace settings
