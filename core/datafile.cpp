/*
 * Reads and writes typed settings items in the chains of the open store. An item is a term of a
 * key and a value, cfg for text and cfgi for integers, and neither form matches the other. All
 * access to the store goes through data(), so the store must be open first. Single reads are
 * answered from a cache kept per chain, which is emptied once the chain's generation number
 * differs; listing, replacing and removing walk the chain itself.
 */
#include "core/datafile.h"

#include <map>
#include <utility>

#include "core/globals.h"

namespace core {

using plat::Term;

plat::Store& data() {
    // Throws rather than returning null, so callers use the reference without a test.
    if (!global_facts().data) throw plat::RunError(plat::err_store_open, "the data file is not open");
    return *global_facts().data;
}

Term cfg(const std::string& key, const std::string& value) {
    return Term::Comp("cfg", {Term::Text(key), Term::Text(value)});
}

Term cfgi(const std::string& key, std::int64_t value) { return Term::Comp("cfgi", {Term::Text(key), Term::Int(value)}); }

bool is_cfg(const Term& t, const std::string& key) {
    // The form and the count of two come first, since the later tests index args.
    return t.is("cfg", 2) && t.args[0].is_text() && t.args[0].s == key && t.args[1].is_text();
}
bool is_cfgi(const Term& t, const std::string& key) {
    return t.is("cfgi", 2) && t.args[0].is_text() && t.args[0].s == key && t.args[1].is_int();
}

std::optional<plat::Store::Record> cfgi_record(const std::string& chain, const std::string& key) {
    for (auto& r : data().walk(chain))
        if (is_cfgi(r.term, key)) return r;
    return std::nullopt;
}

void cfg_remove_all(const std::string& chain, const std::string& key) {
    for (const auto& r : data().walk(chain))
        if (is_cfg(r.term, key)) data().remove(r.ref);
}

std::optional<plat::Store::Record> first_record(const std::string& chain) { return data().first(chain); }

namespace {

// The values asked for in one chain since it last changed: a run asks the
// same few settings for every file and every logged line, while its file
// records change.
struct ChainValues {
    std::uint64_t generation = 0;
    std::map<std::string, std::optional<std::string>> text;
    std::map<std::string, std::optional<std::int64_t>> ints;
};

ChainValues& chain_values(const std::string& chain) {
    // Outlives a reset of the program's facts: generations are unique across every
    // store of the process, so a new data file never meets an old entry.
    static std::map<std::string, ChainValues> known;
    // A chain asked for the first time gets an empty entry here. Map nodes stay in place, so the
    // returned reference survives the adding of other chains.
    ChainValues& c = known[chain];
    std::uint64_t g = data().chain_generation(chain);
    // Must run before any lookup: it throws away what was read from an earlier state of the chain,
    // including keys that were absent then.
    if (c.generation != g) {
        c.text.clear();
        c.ints.clear();
        c.generation = g;
    }
    return c;
}

// The first value of `key` in `chain` as `matches` and `value` read it,
// remembered in `known` until the chain changes.
template <class V, class Matches, class Value>
std::optional<V> cached_value(std::map<std::string, std::optional<V>>& known, const std::string& chain,
                              const std::string& key, Matches matches, Value value) {
    // A hit may hold an empty optional: that the key is absent is remembered too, which saves
    // walking the whole chain again.
    if (auto it = known.find(key); it != known.end()) return it->second;
    std::optional<V> v;
    for (const auto& r : data().walk(chain))
        if (matches(r.term, key)) {
            v = value(r.term);
            break;
        }
    known.emplace(key, v);
    return v;
}

}  // namespace

std::optional<std::string> cfg_get(const std::string& chain, const std::string& key) {
    return cached_value(chain_values(chain).text, chain, key, is_cfg, [](const Term& t) { return t.args[1].s; });
}

std::optional<std::int64_t> cfgi_get(const std::string& chain, const std::string& key) {
    return cached_value(chain_values(chain).ints, chain, key, is_cfgi, [](const Term& t) { return t.args[1].i; });
}

std::vector<std::string> cfg_all(const std::string& chain, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& r : data().walk(chain))
        if (is_cfg(r.term, key)) out.push_back(r.term.args[1].s);
    return out;
}

// Later items of the same key stay as they are. On false nothing was written, and adding the item
// is up to the caller.
bool cfg_replace(const std::string& chain, const std::string& key, const std::string& value) {
    for (const auto& r : data().walk(chain))
        if (is_cfg(r.term, key)) {
            data().replace(r.ref, cfg(key, value));
            return true;
        }
    return false;
}

bool cfgi_replace(const std::string& chain, const std::string& key, std::int64_t value) {
    for (const auto& r : data().walk(chain))
        if (is_cfgi(r.term, key)) {
            data().replace(r.ref, cfgi(key, value));
            return true;
        }
    return false;
}

bool ends_with(const std::string& s, const std::string& suffix) {
    // The size test guards the subtraction, which would wrap round for a text shorter than the
    // suffix.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> site_names() {
    static const std::string suffix = "_config";
    std::vector<std::string> out;
    for (const auto& name : data().chain_names())
        if (ends_with(name, suffix)) out.push_back(name.substr(0, name.size() - suffix.size()));
    return out;
}

}  // namespace core
