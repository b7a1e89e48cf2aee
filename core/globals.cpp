#include "core/globals.h"

namespace core {

namespace {
std::unique_ptr<Globals>& holder() {
    static std::unique_ptr<Globals> g = std::make_unique<Globals>();
    return g;
}
}  // namespace

Globals& g() { return *holder(); }

void globals_reset() { holder() = std::make_unique<Globals>(); }

bool has_flag(const std::string& name) {
    return g().flag.any([&](const Flag& f) { return f.name == name; });
}

void flag_add(const std::string& name, const std::string& value) { g().flag.add(Flag{name, value}); }

void flag_remove(const std::string& name, const std::string& value) {
    g().flag.remove_first([&](const Flag& f) { return f.name == name && f.value == value; });
}

}  // namespace core
