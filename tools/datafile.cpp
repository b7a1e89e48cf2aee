/*
 * Parses source text into chains of records, writes them to a new store, and prints a store back
 * in the same text form. The whole text is parsed into memory before the store is created, so a
 * wrong line is reported with nothing on disk touched. A plat::RunError while building becomes
 * false and a message; the dump lets it through to the caller.
 */
#include "tools/datafile.h"

#include <filesystem>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store.h"

namespace {

struct Chain {
    std::string name;
    std::vector<plat::Term> records;
};

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// `chain "NAME"`: the keyword, then one text term.
std::optional<std::string> chain_header(std::string_view line) {
    constexpr std::string_view keyword = "chain";
    if (line.substr(0, keyword.size()) != keyword) return std::nullopt;
    auto name = plat::Term::parse(line.substr(keyword.size()));
    if (!name || !name->is_text()) return std::nullopt;
    return name->s;
}

bool parse_source(const std::string& text, std::vector<Chain>& chains, std::string& error) {
    std::set<std::string> seen;
    std::size_t line_no = 0;
    // The bound includes text.size(), so text ending in a newline gets one more, empty pass: for
    // "#\n" at goes 0, 2, 3 and the loop ends.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line = trim(std::string_view(text).substr(at, end - at));
        at = end + 1;
        ++line_no;
        if (line.empty() || line.front() == '#') continue;
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(line_no) + ": " + what;
            return false;
        };
        if (auto term = plat::Term::parse(line)) {
            if (chains.empty()) return fail("a record before the first chain line");
            chains.back().records.push_back(std::move(*term));
        } else if (auto name = chain_header(line)) {
            // The set covers the whole text, so a chain cannot be taken up again later, even one
            // still without records.
            if (!seen.insert(*name).second) return fail("chain " + plat::Term::Text(*name).to_text() + " named twice");
            chains.push_back(Chain{std::move(*name), {}});
        } else {
            return fail("not a term: " + std::string(line));
        }
    }
    return true;
}

}  // namespace

bool build_data_file(const std::string& source_text, const std::string& out_path, std::string& error) {
    std::vector<Chain> chains;
    if (!parse_source(source_text, chains, error)) return false;
    std::unique_ptr<plat::Store> store;
    try {
        store = plat::Store::create(out_path);
    } catch (const plat::RunError& e) {
        error = e.what();
        // Returns before the cleanup below, since a file at out_path may have been there already
        // and must stay.
        return false;
    }
    try {
        for (const auto& chain : chains)
            for (const auto& record : chain.records) store->append(chain.name, record);
        store->close();
        return true;
    } catch (const plat::RunError& e) {
        error = e.what();
    }
    // The store is destroyed before its files are removed. The error_code overload keeps a failed
    // removal from throwing, so the caller still gets the message in error.
    store.reset();
    std::error_code ignored;
    std::filesystem::remove(out_path, ignored);
    std::filesystem::remove(out_path + "-journal", ignored);
    return false;
}

std::string dump_data_file(const std::string& path) {
    auto store = plat::Store::open(path);
    std::string out;
    for (const auto& name : store->chain_names()) {
        if (!out.empty()) out += '\n';
        out += "chain " + plat::Term::Text(name).to_text() + "\n";
        for (const auto& record : store->walk(name)) out += record.term.to_text() + "\n";
    }
    store->close();
    return out;
}
