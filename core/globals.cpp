#include "core/globals.h"

#include "core/mainwin_link.h"

namespace core {

namespace {
struct Holder {
    std::unique_ptr<Globals> globals = std::make_unique<Globals>();
    std::uint64_t generation = 1;
};
Holder& holder() {
    static Holder h;
    return h;
}
}  // namespace

Globals& global_facts() { return *holder().globals; }

void globals_reset() {
    holder().globals = std::make_unique<Globals>();
    ++holder().generation;
}

std::uint64_t facts_generation() { return holder().generation; }

MainWindowLink& main_window_link() { return global_facts().link; }

void log_box_add(const std::string& line) {
    if (auto& f = global_facts().link.log_box_add) f(line);
}

void menu_states_refresh() {
    if (auto& f = global_facts().link.menu_states_refresh) f();
}

void tray_change(TrayChange change) {
    if (auto& f = global_facts().link.tray_change) f(change);
}

void save_shown_trees() {
    if (auto& f = global_facts().link.save_shown_trees) f();
}

bool has_flag(const std::string& name) {
    return global_facts().flag.any([&](const Flag& f) { return f.name == name; });
}

void flag_add(const std::string& name, const std::string& value) { global_facts().flag.add(Flag{name, value}); }

void flag_remove(const std::string& name, const std::string& value) {
    global_facts().flag.remove_first([&](const Flag& f) { return f.name == name && f.value == value; });
}

}  // namespace core
