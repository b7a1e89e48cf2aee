// Read-only questions the pane code asks of the facts.
#include "panes/pane_facts.h"

namespace panes {

PaneFacts& pane_facts() { return core::module_facts<PaneFacts>(); }

std::vector<std::string> flag_get(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& f : core::global_facts().flag.all())
        if (f.name == name) out.push_back(f.value);
    return out;
}

std::vector<core::Flag> flag_enum() { return core::global_facts().flag.all(); }

std::optional<core::TreeObjects> tree_objects_get() { return core::global_facts().treeobject.first(); }

std::optional<SizeCount> files_size_get() { return pane_facts().files_size.first(); }
std::optional<SizeCount> newfiles_size_get() { return pane_facts().newfiles_size.first(); }
std::vector<tree::TreeDom> temp_enum() { return pane_facts().temp.all(); }
std::vector<tree::TreeDom> temp2_enum() { return pane_facts().temp2.all(); }

}  // namespace panes
