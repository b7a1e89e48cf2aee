// The run's copy of the site's settings and the questions an option guards.
#include "transfer/run_config_internal.h"

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"

namespace transfer {

namespace {

// Keeps a run's settings as one ordered list of text and integer items, which take refills and the
// lookups scan from the front. Keys may repeat, so order matters: a single-value lookup returns
// the earliest match, while option_is accepts any. confirm_if_option reads and rewrites that same
// list, so a ticked answer holds until the list is cleared or taken again.
struct EngineConfigFacts {
    RunConfig config;
};

// The kind is part of the match, so a text item never hides an integer item of the same key. The
// pointer goes stale once items_ changes; callers copy from it at once.
const RunConfig::Item* first_item(const std::vector<RunConfig::Item>& items, const std::string& key, bool is_int) {
    for (const auto& i : items)
        if (i.is_int == is_int && i.key == key) return &i;
    return nullptr;
}

}  // namespace

void RunConfig::take(const std::string& site) {
    items_.clear();
    const std::string chain = site + "_config";
    // The run's own chain names come first: a site item of the same key never wins.
    add_text("chainc", chain);
    add_text("chainf", site + "_files");
    add_text("chaint", site + "_tree");
    for (const auto& r : core::data().walk(chain)) {
        const plat::Term& t = r.term;
        if (t.is("cfg", 2) && t.args[0].is_text() && t.args[1].is_text())
            add_text(t.args[0].s, t.args[1].s);
        else if (t.is("cfgi", 2) && t.args[0].is_text() && t.args[1].is_int())
            add_int(t.args[0].s, t.args[1].i);
    }
}

void RunConfig::add_text(const std::string& key, const std::string& value) {
    items_.push_back(Item{false, key, value, 0});
}

void RunConfig::add_int(const std::string& key, std::int64_t value) { items_.push_back(Item{true, key, "", value}); }

std::optional<std::string> RunConfig::config_value(const std::string& key) const {
    if (auto i = first_item(items_, key, false)) return i->text;
    return std::nullopt;
}

std::optional<std::int64_t> RunConfig::config_int(const std::string& key) const {
    if (auto i = first_item(items_, key, true)) return i->value;
    return std::nullopt;
}

std::vector<std::string> RunConfig::config_values(const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& i : items_)
        if (!i.is_int && i.key == key) out.push_back(i.text);
    return out;
}

bool RunConfig::option_is(const std::string& key, std::int64_t value) const {
    for (const auto& i : items_)
        if (i.is_int && i.key == key && i.value == value) return true;
    return false;
}

bool RunConfig::int_replace(const std::string& key, std::int64_t value) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (!it->is_int || it->key != key) continue;
        // Erasing invalidates the iterator, so the loop must end here. Later duplicates stay and
        // move ahead: (k,1),(k,0) replaced with 2 becomes (k,0),(k,2), and config_int then gives
        // 0.
        items_.erase(it);
        add_int(key, value);
        return true;
    }
    return false;
}

RunConfig& run_config() { return core::module_facts<EngineConfigFacts>().config; }

bool confirm_if_option(RunConfig& config, const std::string& option, const std::string& question,
                       int help_topic) {
    if (config.option_is(option, 0)) return true;
    auto answer = core::dlg_ask(question, "Yes", "No", help_topic);
    if (!answer) return false;
    // Inverts the tick's low bit: ticked 1 gives 0, unticked 0 gives 1, so the question returns
    // next time.
    int again = (~answer->dont_ask) & 1;
    if (!config.int_replace(option, again)) return false;
    return answer->button == 1;
}

}  // namespace transfer
