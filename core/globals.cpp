/*
 * Holds the one set of global facts and gives access to the flags and the main window's hooks.
 * Everything reaches the facts through global_facts(), and globals_reset() replaces the whole set
 * and raises a generation number, by which module_facts() notices that its own facts are out of
 * date. The hook functions let code call on the main window through function objects in the link,
 * and do nothing while a hook is unset.
 */
#include "core/globals.h"

#include "core/mainwin_link.h"

namespace core {

namespace {
struct Holder {
    std::unique_ptr<Globals> globals = std::make_unique<Globals>();
    // Starts above the 0 that module_facts() begins with, so no module's facts look current before
    // they are made.
    std::uint64_t generation = 1;
};
Holder& holder() {
    static Holder h;
    return h;
}
}  // namespace

Globals& global_facts() { return *holder().globals; }

void globals_reset() {
    // The old set is destroyed here with the store it owns; references taken from global_facts()
    // earlier are invalid afterwards.
    holder().globals = std::make_unique<Globals>();
    ++holder().generation;
}

std::uint64_t facts_generation() { return holder().generation; }

MainWindowLink& main_window_link() { return global_facts().link; }

void log_box_add(const std::string& line) {
    // With no hook set the line is dropped.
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

bool has_flag(std::string_view name) {
    return global_facts().flag.any([&](const Flag& f) { return f.name == name; });
}

bool has_flag(std::string_view name, std::string_view value) {
    return global_facts().flag.any([&](const Flag& f) { return f.name == name && f.value == value; });
}

std::optional<std::string> flag_value(std::string_view name) {
    auto f = global_facts().flag.find([&](const Flag& x) { return x.name == name; });
    if (!f) return std::nullopt;
    return f->value;
}

std::vector<std::string> flag_values(std::string_view name) {
    std::vector<std::string> out;
    for (const auto& f : global_facts().flag.all())
        if (f.name == name) out.push_back(f.value);
    return out;
}

std::optional<Flag> flag_first_of(std::initializer_list<std::string_view> names) {
    // The order of adding decides, not that of names: with "dialup" added before "connect", asking
    // for connect and dialup finds "dialup".
    return global_facts().flag.find([&](const Flag& x) {
        for (auto n : names)
            if (x.name == n) return true;
        return false;
    });
}

void flag_add(std::string_view name, const std::string& value) {
    global_facts().flag.add(Flag{std::string(name), value});
}

bool flag_remove(std::string_view name, std::string_view value) {
    return global_facts().flag.remove_first([&](const Flag& f) { return f.name == name && f.value == value; });
}

std::optional<std::string> flag_take(std::string_view name) {
    auto v = flag_value(name);
    // Removing by name and value hits the very flag just read, since no flag of that name stands
    // before it. Others of the name remain.
    if (v) flag_remove(name, *v);
    return v;
}

void flags_remove(std::string_view name) {
    global_facts().flag.remove_if([&](const Flag& f) { return f.name == name; });
}

void flags_remove(std::string_view name, std::string_view value) {
    global_facts().flag.remove_if([&](const Flag& f) { return f.name == name && f.value == value; });
}

}  // namespace core
