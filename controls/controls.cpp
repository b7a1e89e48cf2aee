#include "controls/controls.h"

#include <map>

#include "core/core.h"

namespace controls {

using plat::Answer;
using plat::Ev;

namespace {
Answer plain_eh(plat::Win, const plat::Event&) { return Answer::declined(); }
}  // namespace

void vctl_register_classes() {
    plat::register_class("VEDIT", plain_eh);
    plat::register_class("VEDITDIGIT", plain_eh);
    plat::register_class("VLISTEDIT", plain_eh);
    plat::register_class("VGROUPBOX", plain_eh);
}

Answer checkbox_eh(plat::Win w, const plat::Event& e) {
    if (e.kind == Ev::mouseup && (e.button & plat::btn_left)) {
        plat::set_value(w, plat::value(w) ? 0 : 1);
        plat::invalidate(w);
        return Answer::done();
    }
    return Answer::declined();
}

Answer button_eh(plat::Win w, const plat::Event& e) {
    if (e.kind != Ev::mouseup || !(e.button & plat::btn_left)) return Answer::declined();
    int id = plat::id_of(w);
    auto bc = core::g().button_characteristics.find([id](const core::ButtonCharacteristics& b) { return b.button_id == id; });
    if (!bc || bc->state == core::ButtonState::disabled) return Answer::declined();
    plat::send(core::g().main, plat::Event::menu(bc->command));
    return Answer::done();
}

Answer time_control_eh(plat::Win, const plat::Event&) { return Answer::declined(); }
Answer hyper_link_eh(plat::Win, const plat::Event&) { return Answer::declined(); }

void button_set_state(int button_id, core::ButtonState state) {
    auto& facts = core::g().button_characteristics;
    auto bc = facts.find([button_id](const core::ButtonCharacteristics& b) { return b.button_id == button_id; });
    if (!bc) return;
    facts.remove_first([button_id](const core::ButtonCharacteristics& b) { return b.button_id == button_id; });
    bc->state = state;
    facts.add(*bc);
}

std::optional<MenuItemInfo> menu_item_info(int id) {
    static const std::map<int, MenuItemInfo> table = {
        {10227, {27, "Downloaded"}},
        {10226, {28, "Uploaded"}},
        {10225, {29, "Held"}},
        {10224, {30, "New"}},
        {10232, {30, "New"}},
        {10233, {29, "Held"}},
        {10235, {30, "New"}},
        {10236, {29, "Held"}},
        {10208, {12, "&New"}},
        {10209, {13, "Synchronize and update"}},
        {10218, {13, "&Update"}},
        {10219, {14, "&Synchronize"}},
        {10216, {19, "&Connect"}},
        {10221, {15, "Stop"}},
        {10212, {17, "&Delete"}},
        {10213, {18, "&Options"}},
        {10254, {6, "Show sent FTP commands"}},
        {10255, {7, "Show received FTP responses"}},
        {10244, {24, "Refresh remote folder"}},
        {10237, {24, "Refresh local folder"}},
        {10238, {25, "Information"}},
        {10229, {17, "Delete local file or folder"}},
        {10241, {17, "Delete remote file or folder"}},
    };

    auto it = table.find(id);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> hint_text(int id) {
    if (auto m = menu_item_info(id)) return m->caption;
    return std::nullopt;
}

}  // namespace controls
