// The engine's lookups and file-decision helpers.
#include "transfer/decisions.h"

#include <climits>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/log.h"
#include "platform/error.h"

namespace transfer {

namespace {

using plat::Term;

struct EngineConfigFacts {
    RunConfig config;
};

const RunConfig::Item* first_item(const std::vector<RunConfig::Item>& items, const std::string& key, bool is_int) {
    for (const auto& i : items)
        if (i.is_int == is_int && i.key == key) return &i;
    return nullptr;
}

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

// ---- the snapshot ----

void RunConfig::take(const std::string& site) {
    items_.clear();
    const std::string chain = site + "_config";
    // The run's own chain names come first: a site item of the same key never wins.
    add_text("chainc", chain);
    add_text("chainf", site + "_files");
    add_text("chaint", site + "_tree");
    for (const auto& r : core::data().walk(chain)) {
        const Term& t = r.term;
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
    int again = (~answer->dont_ask) & 1;
    if (!config.int_replace(option, again)) return false;
    return answer->button == 1;
}

// ---- remote paths ----

RemotePrefix remote_dir_prefix(const std::string& remote_dir) {
    if (remote_dir.empty() || remote_dir == "/") return {};
    return RemotePrefix{remote_dir, "/"};
}

std::string remote_file_path(const std::string& remote_dir, const std::string& name) {
    RemotePrefix p = remote_dir_prefix(remote_dir);
    return p.head + p.separator + name;
}

std::string remote_subdir_path(const std::string& remote_dir, const std::string& sub) {
    return remote_dir_prefix(remote_dir).head + "/" + sub;
}

void whole_progress_add(std::uint64_t size) {
    auto& wp = core::global_facts().whole_progress;
    auto f = wp.first();
    if (!f) return;
    f->all += size;
    wp.set(*f);
}

// ---- trees ----

bool leaf_status_is(const tree::TreeObject* tree, const tree::Path& path, char letter) {
    if (!tree) return false;
    const tree::TreeDom* item = tree->find_item(path);
    return item && !item->is_node && item->box == letter;
}

void tree_leaf_drop(tree::TreeObject* tree, const tree::Path& path) {
    if (tree) tree->delete_item(path);
}

// ---- file records ----

Term fl_term(const FileRecord& r) {
    std::vector<Term> args{Term::Text(std::string(1, r.status)), Term::Text(r.rel_path)};
    for (auto& a : time_size_terms(r.time, r.size)) args.push_back(std::move(a));
    return Term::Comp("fl", std::move(args));
}

std::optional<FileRecord> fl_from_term(const Term& t) {
    if (!t.is("fl", 9) || !t.args[0].is_text() || t.args[0].s.size() != 1 || !t.args[1].is_text()) return std::nullopt;
    FileRecord r;
    r.status = t.args[0].s[0];
    r.rel_path = t.args[1].s;
    if (!time_size_fields(t, 2, r.time, r.size)) return std::nullopt;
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
    if (!fls_shape(t) || !t.args[0].is_text()) return std::nullopt;
    ServerCopy c;
    c.rel_path = t.args[0].s;
    if (!time_size_fields(t, 1, c.at, c.size)) return std::nullopt;
    if (t.args.size() == 14) {
        FileTime listed;
        if (!time_fields(t, 8, listed)) return std::nullopt;
        c.listed = listed;
    }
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
    if (auto r = fl_from_term(rec.term)) {
        paths_[r->rel_path].records.push_back(Entry{rec.ref, r->status, r->time, r->size});
    } else if (auto c = fls_from_term(rec.term)) {
        paths_[c->rel_path].copy = Copy{rec.ref, c->at, c->size, c->listed};
    } else if (rec.term.is("fl", 9) || fls_shape(rec.term)) {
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

// ---- names ----

std::string name_without_extension(const std::string& path) {
    std::size_t start = path.rfind('/');
    start = start == std::string::npos ? 0 : start + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start) return path;
    if (dot > start && path[dot - 1] == '.') return path;
    return path.substr(0, dot);
}

std::string safe_upload_name(const std::string& remote) { return name_without_extension(remote) + ".saf"; }

std::string backup_name(const std::string& path) { return name_without_extension(path) + ".bak"; }

void backup_local(const RunConfig& config, const plat::DirHandle& folder, const std::string& name) {
    if (config.option_is("idc_manage_backup_local", 0)) return;
    try {
        folder.copy_within(name, backup_name(name));
    } catch (const plat::RunError&) {
    }
}

void backup_remote_queue(const RunConfig& config, const std::string& remote_dir, const std::string& name,
                         const RemoteListed& listed, const RenameQueue& queue) {
    if (config.option_is("idc_manage_backup_remote", 0)) return;
    if (!listed || !queue || !listed(remote_dir, name)) return;
    queue(RemoteRename{remote_file_path(remote_dir, name), remote_file_path(remote_dir, backup_name(name))});
}

bool names_lowered(const RunConfig& config) { return !config.option_is("idc_manage_lowercase", 0); }

std::string remote_name_case(const RunConfig& config, const std::string& remote_path) {
    return names_lowered(config) ? plat::ascii_lower(remote_path) : remote_path;
}

plat::NameLookup local_file_lookup(const RunConfig& config, const LocalFolder& folder, const std::string& name,
                                   plat::LookupKind kind) {
    plat::NameLookup exact = folder.find(name, kind, false);
    if (exact.result != plat::NameLookup::missing || !names_lowered(config) || plat::ascii_lower(name) != name)
        return exact;
    return folder.find(name, kind, true);
}

}  // namespace transfer
