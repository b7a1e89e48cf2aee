// The site's file records (fl, fls) as terms, and the files chain's index.
#include "transfer/file_records.h"

#include <climits>

#include "core/datafile.h"
#include "core/log.h"
#include "transfer/timediff_internal.h"

namespace transfer {

namespace {

using plat::Term;

bool time_field(const Term& t, int& out) {
    if (!t.is_int() || t.i < INT_MIN || t.i > INT_MAX) return false;
    out = static_cast<int>(t.i);
    return true;
}

// A file record's time and size: six time fields from args[from], the size
// right after them.
std::vector<Term> time_terms(const FileTime& t) {
    return {Term::Int(t.hour), Term::Int(t.minute), Term::Int(t.second),
            Term::Int(t.year), Term::Int(t.month),  Term::Int(t.day)};
}

std::vector<Term> time_size_terms(const FileTime& t, std::uint64_t size) {
    std::vector<Term> out = time_terms(t);
    out.push_back(Term::Int(static_cast<std::int64_t>(size)));
    return out;
}

bool time_fields(const Term& t, std::size_t from, FileTime& ft) {
    const auto& a = t.args;
    return time_field(a[from], ft.hour) && time_field(a[from + 1], ft.minute) && time_field(a[from + 2], ft.second) &&
           time_field(a[from + 3], ft.year) && time_field(a[from + 4], ft.month) && time_field(a[from + 5], ft.day) &&
           file_time_valid(ft);
}

// fls without the listed time (a record of an upload, or one written
// before downloads kept it) or with it.
bool fls_shape(const Term& t) { return t.is("fls", 8) || t.is("fls", 14); }

bool time_size_fields(const Term& t, std::size_t from, FileTime& ft, std::uint64_t& size) {
    const auto& a = t.args;
    if (!time_fields(t, from, ft)) return false;
    if (!a[from + 6].is_int() || a[from + 6].i < 0) return false;
    size = static_cast<std::uint64_t>(a[from + 6].i);
    return true;
}

}  // namespace

Term fl_term(const FileRecord& r) {
    std::vector<Term> args{Term::Text(std::string(1, r.status)), Term::Text(r.rel_path)};
    for (auto& a : time_size_terms(r.time, r.size)) args.push_back(std::move(a));
    return Term::Comp("fl", std::move(args));
}

namespace {

// An fl record's fields but its path, which stays in the term (args[1]).
bool fl_fields(const Term& t, char& status, FileTime& time, std::uint64_t& size) {
    if (!t.is("fl", 9) || !t.args[0].is_text() || t.args[0].s.size() != 1 || !t.args[1].is_text()) return false;
    status = t.args[0].s[0];
    return time_size_fields(t, 2, time, size);
}

// An fls record's fields but its path (args[0]).
bool fls_fields(const Term& t, FileTime& at, std::uint64_t& size, std::optional<FileTime>& listed) {
    if (!fls_shape(t) || !t.args[0].is_text() || !time_size_fields(t, 1, at, size)) return false;
    listed.reset();
    if (t.args.size() == 14) {
        FileTime l;
        if (!time_fields(t, 8, l)) return false;
        listed = l;
    }
    return true;
}

}  // namespace

std::optional<FileRecord> fl_from_term(const Term& t) {
    FileRecord r;
    if (!fl_fields(t, r.status, r.time, r.size)) return std::nullopt;
    r.rel_path = t.args[1].s;
    return r;
}

Term fls_term(const ServerCopy& c) {
    std::vector<Term> args{Term::Text(c.rel_path)};
    for (auto& a : time_size_terms(c.at, c.size)) args.push_back(std::move(a));
    if (c.listed)
        for (auto& a : time_terms(*c.listed)) args.push_back(std::move(a));
    return Term::Comp("fls", std::move(args));
}

std::optional<ServerCopy> fls_from_term(const Term& t) {
    ServerCopy c;
    if (!fls_fields(t, c.at, c.size, c.listed)) return std::nullopt;
    c.rel_path = t.args[0].s;
    return c;
}

bool server_copy_unchanged(const ServerCopy& c, std::uint64_t listed_size, const FileTime& listed,
                           const FileTime& corrected) {
    if (listed_size != c.size) return false;
    // A download knows the listing itself: only another listing is a change,
    // whatever the server's clock or the file's date.
    if (c.listed) return listed == *c.listed;
    return !time_later(corrected, remote_time_shift(c.at, 1));
}

void files_record_drop(const std::string& chain, const std::string& rel_path) {
    auto& store = core::data();
    for (const auto& rec : store.walk(chain)) {
        auto r = fl_from_term(rec.term);
        if (!r || r->rel_path != rel_path) continue;
        store.remove(rec.ref);
        return;
    }
}

void FilesIndex::add(const plat::Store::Record& rec) {
    // The path is copied only into a new key: a path's second record (its
    // fls beside its fl) finds it without making a string.
    const Term& t = rec.term;
    Entry e{rec.ref, 'U', {}, 0};
    Copy c{rec.ref, {}, 0, std::nullopt};
    if (fl_fields(t, e.status, e.time, e.size)) {
        paths_.try_emplace(t.args[1].s).first->second.records.push_back(e);
    } else if (fls_fields(t, c.at, c.size, c.listed)) {
        paths_.try_emplace(t.args[0].s).first->second.copy = c;
    } else if (t.is("fl", 9) || fls_shape(t)) {
        core::log_at(core::LogLevel::error, "File record refused: " + rec.term.to_text());
    }
}

FilesIndex::FilesIndex(std::string chain) : chain_(std::move(chain)) {
    // One record at a time: a site's records are not all held as terms at once.
    core::data().each(chain_, [this](const plat::Store::Record& rec) { add(rec); });
    generation_ = core::data().chain_generation(chain_);
}

FilesIndex FilesIndex::of_folder(std::string chain, const std::string& folder) {
    FilesIndex index;
    index.chain_ = std::move(chain);
    index.whole_ = false;
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    // The records' text form: fl("U","folder/name",...). The store picks the
    // rows of the folder's own files by that text; the paths are checked
    // again once read.
    std::string text = Term::Text(prefix).to_text();
    text.pop_back();  // the closing quote
    const std::string head = "fl(\"?\"," + plat::Store::glob_literal(text);
    core::data().each_matching(index.chain_, head + "*", head + "*/*", [&](const plat::Store::Record& rec) {
        auto r = fl_from_term(rec.term);
        if (!r || r->rel_path.compare(0, prefix.size(), prefix) != 0 ||
            r->rel_path.find('/', prefix.size()) != std::string::npos)
            return;
        index.add(rec);
    });
    return index;
}

bool FilesIndex::in_step() const { return whole_ && core::data().chain_generation(chain_) == generation_; }

bool FilesIndex::unchanged(const std::string& rel_path, const FileTime& time, std::uint64_t size) const {
    auto it = paths_.find(rel_path);
    if (it == paths_.end()) return false;
    for (const auto& e : it->second.records)
        if (e.time == time && e.size == size) return true;
    return false;
}

std::vector<char> FilesIndex::matching(const std::string& rel_path, const FileTime& time,
                                      std::uint64_t size) const {
    std::vector<char> out;
    auto it = paths_.find(rel_path);
    if (it == paths_.end()) return out;
    for (const auto& e : it->second.records)
        if (e.time == time && e.size == size) out.push_back(e.status);
    return out;
}

std::optional<FileRecord> FilesIndex::find(const std::string& rel_path) const {
    auto it = paths_.find(rel_path);
    if (it == paths_.end() || it->second.records.empty()) return std::nullopt;
    const Entry& e = it->second.records.front();
    return FileRecord{e.status, rel_path, e.time, e.size};
}

template <class Change>
void FilesIndex::change_chain(Change change) {
    const bool was_in_step = in_step();
    change();
    if (was_in_step) generation_ = core::data().chain_generation(chain_);
}

void FilesIndex::drop(const std::string& rel_path) {
    auto it = paths_.find(rel_path);
    if (it == paths_.end() || it->second.records.empty()) return;
    change_chain([&] {
        auto& records = it->second.records;
        core::data().remove(records.front().ref);
        records.erase(records.begin());
        if (records.empty() && !it->second.copy) paths_.erase(it);
    });
}

void FilesIndex::write(const FileRecord& r) {
    drop(r.rel_path);
    change_chain([&] {
        auto ref = core::data().append(chain_, fl_term(r));
        paths_[r.rel_path].records.push_back(Entry{ref, r.status, r.time, r.size});
    });
}

std::optional<ServerCopy> FilesIndex::server_copy(const std::string& rel_path) const {
    auto it = paths_.find(rel_path);
    if (it == paths_.end() || !it->second.copy) return std::nullopt;
    const Copy& c = *it->second.copy;
    return ServerCopy{rel_path, c.at, c.size, c.listed};
}

void FilesIndex::write_server_copy(const ServerCopy& c) {
    change_chain([&] {
        auto& copy = paths_[c.rel_path].copy;
        if (copy) {
            core::data().replace(copy->ref, fls_term(c));
            *copy = Copy{copy->ref, c.at, c.size, c.listed};
        } else {
            copy = Copy{core::data().append(chain_, fls_term(c)), c.at, c.size, c.listed};
        }
    });
}

}  // namespace transfer
