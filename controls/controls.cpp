/*
 * Changes tool button states, either painting at once or gathering the changes of a batch, and
 * looks up the icon and caption of a command. The states live in the program's shared button
 * table; the batch keeps only its depth and the state each touched button had at first. While the
 * depth is above zero, setting a state records and stores but paints nothing. When the outermost
 * batch ends, the recorded states are compared with the table and the buttons that differ are
 * painted.
 */
#include "controls/controls.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/globals.h"
#include "core/ids.h"

namespace controls {

using plat::Answer;
using plat::Ev;


namespace {

// The batch under way: its depth and each touched button's state before it.
struct ToolbarFacts {
    int depth = 0;
    std::vector<std::pair<int, core::ButtonState>> before;
};
ToolbarFacts& toolbar_facts() { return core::module_facts<ToolbarFacts>(); }

// The button paints from its row, so the new state must be stored before this is called.
void paint_button(int id) {
    plat::Win button = plat::child_by_id(core::global_facts().main, id);
    plat::Event paint = plat::Event::of(plat::Ev::update);
    paint.rect = plat::Rect{};
    plat::send(button, paint);
    plat::invalidate(button);
}

}  // namespace

void toolbar_set_state(const std::vector<int>& button_ids, core::ButtonState state) {
    auto& facts = core::global_facts().button_characteristics;
    auto& batch = toolbar_facts();
    for (int id : button_ids) {
        auto row = facts.find([id](const core::ButtonCharacteristics& b) { return b.button_id == id; });
        // Buttons earlier in the list keep their new state; later ones are not reached.
        if (!row) return;
        if (batch.depth > 0) {
            // Only the first state is kept. A button going from disabled to up and back to
            // disabled is compared with disabled at the end and not painted.
            if (std::none_of(batch.before.begin(), batch.before.end(), [id](const auto& b) { return b.first == id; }))
                batch.before.emplace_back(id, row->state);
            button_set_state(id, state);
            continue;
        }
        button_set_state(id, state);
        paint_button(id);
    }
}

void toolbar_set_state(int button_id, core::ButtonState state) {
    toolbar_set_state(std::vector<int>{button_id}, state);
}

ToolbarBatch::ToolbarBatch() { ++toolbar_facts().depth; }

ToolbarBatch::~ToolbarBatch() {
    auto& batch = toolbar_facts();
    // An inner batch leaves the record to the outer one: with two alive the depth drops from 2 to
    // 1 and nothing is painted.
    if (--batch.depth > 0) return;
    // Moved out first, so the loop runs over its own list even if painting a button starts another
    // batch.
    auto before = std::move(batch.before);
    batch.before.clear();
    // An exception leaving a destructor would end the program; here it only leaves the remaining
    // buttons unpainted.
    try {
        for (const auto& [id, state] : before)
            if (!button_in_state(id, state)) paint_button(id);
    } catch (...) {
    }
}

std::optional<MenuItemInfo> menu_item_info(int id) {
    // Built once, at the first call. Commands may share an image code, as the three deletes share
    // 17, but each id has one entry.
    static const std::map<int, MenuItemInfo> table = {
        {core::cmd_status_downloaded, {27, "Downloaded"}},
        {core::cmd_status_uploaded, {28, "Uploaded"}},
        {core::cmd_status_held, {29, "Held"}},
        {core::cmd_status_new, {30, "New"}},
        {core::cmd_make_folder_new, {30, "New"}},
        {core::cmd_make_folder_held, {29, "Held"}},
        {core::cmd_make_all_new, {30, "New"}},
        {core::cmd_make_all_held, {29, "Held"}},
        {core::cmd_site_new, {12, "&New"}},
        {core::cmd_synchronize_update_image, {13, "Synchronize and update"}},
        {core::cmd_update, {13, "&Update"}},
        {core::cmd_synchronize, {14, "&Synchronize"}},
        {core::cmd_connect, {19, "&Connect"}},
        {core::cmd_stop, {15, "Stop"}},
        {core::cmd_site_delete, {17, "&Delete"}},
        {core::cmd_options, {18, "&Options"}},
        {core::cmd_view_commands, {6, "Show sent FTP commands"}},
        {core::cmd_view_responses, {7, "Show received FTP responses"}},
        {core::cmd_refresh_remote, {24, "Refresh remote folder"}},
        {core::cmd_refresh_local, {24, "Refresh local folder"}},
        {core::cmd_information, {25, "Information"}},
        {core::cmd_delete_local, {17, "Delete local file or folder"}},
        {core::cmd_delete_remote, {17, "Delete remote file or folder"}},
    };

    auto it = table.find(id);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace controls
