#include "controls/controls.h"

#include <map>

#include "core/globals.h"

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
    auto bc = core::global_facts().button_characteristics.find([id](const core::ButtonCharacteristics& b) { return b.button_id == id; });
    if (!bc || bc->state == core::ButtonState::disabled) return Answer::declined();
    plat::send(core::global_facts().main, plat::Event::menu(bc->command));
    return Answer::done();
}

Answer time_control_eh(plat::Win, const plat::Event&) { return Answer::declined(); }
Answer hyper_link_eh(plat::Win, const plat::Event&) { return Answer::declined(); }

void button_set_state(int button_id, core::ButtonState state) {
    auto& facts = core::global_facts().button_characteristics;
    auto bc = facts.find([button_id](const core::ButtonCharacteristics& b) { return b.button_id == button_id; });
    if (!bc) return;
    facts.remove_first([button_id](const core::ButtonCharacteristics& b) { return b.button_id == button_id; });
    bc->state = state;
    facts.add(*bc);
}

void toolbar_set_state(const std::vector<int>& button_ids, core::ButtonState state) {
    auto& facts = core::global_facts().button_characteristics;
    for (int id : button_ids) {
        if (!facts.any([id](const core::ButtonCharacteristics& b) { return b.button_id == id; })) return;
        button_set_state(id, state);
        plat::Win button = plat::child_by_id(core::global_facts().main, id);
        plat::Event paint = plat::Event::of(plat::Ev::update);
        paint.rect = plat::Rect{};
        plat::send(button, paint);
        plat::invalidate(button);
    }
}

void toolbar_set_state(int button_id, core::ButtonState state) {
    toolbar_set_state(std::vector<int>{button_id}, state);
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
