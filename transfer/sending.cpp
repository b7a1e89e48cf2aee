// The sending list: the uploads this program did not see end whole, for
// every way a file goes up (a run, the panes' Upload, a drop) and asked by
// every way one comes down over a local file.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "core/globals.h"
#include "core/log.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/files_lookup.h"
#include "platform/files_stream.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

struct SendingFacts {
    bool loaded = false;
    std::vector<SiteFile> listed;
    std::unordered_set<std::string> keys;  // of the listed files, for asking
    // Why the file could not be read whole, and its lines that hold no mark:
    // written back with the list, so that a later life reads it so too.
    std::optional<std::string> not_whole;
    std::vector<std::string> unread;
    std::unique_ptr<plat::BinFile> file;
    // Where the list's closing empty line stands in the file, once this
    // program wrote the whole list: a file marked goes there, not the list again.
    std::optional<std::uint64_t> end;
};

std::uint64_t bytes_written = 0;

std::string key(const SiteFile& f) {
    std::string k = f.first;
    k += '\0';
    k += f.second;
    return k;
}

std::string line(const SiteFile& f) {
    return plat::Term::Comp("sending", {plat::Term::Text(f.first), plat::Term::Text(f.second)}).to_text() + "\n";
}

std::string list_file() { return plat::path_join(plat::program_folder(), "sending.lst"); }

// The marks of the file's text; a line that holds none, a last line cut
// short and a text without its closing empty line leave the list not whole.
void read(SendingFacts& f, const std::string& text) {
    std::optional<std::string> why;
    std::size_t from = 0;
    for (;;) {
        std::size_t lf = text.find('\n', from);
        if (lf == from) break;  // the closing empty line
        if (from >= text.size()) {
            if (!why) why = "it ends before its closing empty line";
            break;
        }
        if (lf == std::string::npos) {
            // A kill in the middle of a mark's line.
            f.unread.push_back(text.substr(from));
            if (!why) why = "its last line is cut short";
            break;
        }
        const std::string_view l = std::string_view(text).substr(from, lf - from);
        from = lf + 1;
        auto t = plat::Term::parse(l);
        if (t && t->is("sending", 2) && t->args[0].is_text() && t->args[1].is_text()) {
            SiteFile e(t->args[0].s, t->args[1].s);
            if (f.keys.insert(key(e)).second) f.listed.push_back(std::move(e));
        } else {
            f.unread.emplace_back(l);
            if (!why) why = "a line holds no mark";
        }
    }
    f.not_whole = why;
}

// The file holds one term a line and ends at its first empty line: what
// follows is left from a longer list and means nothing.
void load(SendingFacts& f) {
    f.loaded = true;
    const std::string path = list_file();
    if (plat::entry_kind_at(path) == plat::EntryKind::none) return;  // nothing was in flight
    try {
        read(f, plat::read_whole(path));
    } catch (const plat::RunError& e) {
        f.not_whole = std::string(e.what()) + " (code=" + std::to_string(e.code) + ")";
    }
    if (f.not_whole)
        core::log_at(core::LogLevel::error, "Error: the sending list " + path + " could not be read whole: " +
                                                *f.not_whole + "; no download comes over a local file until it is mended");
}

// Read once in the program's life, at its first use: from then on the list
// in memory is the one every path marks and asks.
SendingFacts& facts() {
    auto& f = core::module_facts<SendingFacts>();
    if (!f.loaded) load(f);
    return f;
}

// False, with the line that names the list's file.
bool not_written(SendingFacts& f, const plat::RunError& e) {
    f.end.reset();
    f.file.reset();
    core::log_at(core::LogLevel::error, "Error: " + std::string(e.what()) + " (code=" + std::to_string(e.code) +
                                            ") - writing the sending list " + list_file());
    return false;
}

// The whole list goes to a new file that then takes the list's place: a
// write that fails or is cut short leaves the last list as it was. Written
// without a sync: a crash of the program (kill -9 too) keeps what was
// written. The new file stays open for the marks that follow.
bool write(SendingFacts& f) {
    std::string text;
    for (const auto& e : f.listed) text += line(e);
    for (const auto& l : f.unread) text += l + "\n";
    // A line that holds no mark, which every reader of the file skips, and
    // which keeps it not whole for the next life.
    if (f.not_whole && f.unread.empty())
        text += plat::Term::Comp("unread", {plat::Term::Text(*f.not_whole)}).to_text() + "\n";
    text += "\n";
    f.end.reset();
    f.file.reset();
    auto file = std::make_unique<plat::BinFile>();
    std::string temp;
    try {
        temp = file->open_temp(plat::program_folder(), "list");
        file->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        plat::rename_over(temp, list_file());
    } catch (const plat::RunError& e) {
        file.reset();
        if (!temp.empty()) plat::remove_file(temp);
        return not_written(f, e);
    }
    bytes_written += text.size();
    f.file = std::move(file);
    f.end = text.size() - 1;
    return true;
}

// One more file: its line takes the place of the closing empty line, which
// follows it, so that a long run writes each file once and not the whole list.
bool append(SendingFacts& f, const SiteFile& file) {
    if (!f.end) return write(f);
    const std::string text = line(file) + "\n";
    try {
        f.file->seek(*f.end);
        f.file->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    } catch (const plat::RunError& e) {
        return not_written(f, e);
    }
    bytes_written += text.size();
    *f.end += text.size() - 1;
    return true;
}

}  // namespace

bool sending_mark(const SiteFile& file) {
    auto& f = facts();
    if (!f.keys.insert(key(file)).second) return f.end || write(f);  // listed, but the file may not hold it
    f.listed.push_back(file);
    if (append(f, file)) return true;
    // Nothing goes up without its mark: it stays off the list as it stays off the server.
    f.keys.erase(key(file));
    f.listed.pop_back();
    return false;
}

bool sending_mark_or_refuse(const SiteFile& file, const std::string& local) {
    if (sending_mark(file)) return true;
    core::log_at(core::LogLevel::error, "Not sent, the sending list cannot hold it: " + local);
    return false;
}

void sending_site_renamed(const std::string& old, const std::string& name) {
    auto& f = facts();
    bool moved = false;
    for (auto& e : f.listed)
        if (e.first == old) {
            e.first = name;
            moved = true;
        }
    if (!moved) return;
    // The new name may have held some of them already.
    f.keys.clear();
    std::erase_if(f.listed, [&](const SiteFile& e) { return !f.keys.insert(key(e)).second; });
    write(f);
}

void sending_clear(const std::vector<SiteFile>& whole) {
    if (whole.empty()) return;
    auto& f = facts();
    std::unordered_set<std::string> gone;
    for (const auto& e : whole)
        if (f.keys.erase(key(e)) > 0) gone.insert(key(e));
    if (gone.empty()) return;
    std::erase_if(f.listed, [&](const SiteFile& e) { return gone.count(key(e)) > 0; });
    write(f);
}

bool sending_cut(const SiteFile& file) { return facts().keys.count(key(file)) > 0; }

std::uint64_t sending_list_bytes_written() { return bytes_written; }

bool sending_refuses_download(const SiteFile& file, const std::string& remote) {
    if (facts().not_whole) {
        core::log_at(core::LogLevel::info, "Not received, the sending list could not be read whole: " + remote);
        return true;
    }
    if (!sending_cut(file)) return false;
    core::log_at(core::LogLevel::info, "Not received, its last upload did not end whole: " + remote);
    return true;
}

bool upload_listed(FtpSession& session, const SiteFile& file, const std::string& local, const std::string& remote,
                   std::optional<ftp::ftplay_local_base> base) {
    if (!sending_mark_or_refuse(file, local)) return false;
    session.upload_file(local, remote, std::move(base));
    if (!session.last_ok()) return false;
    sending_clear({file});
    return true;
}

}  // namespace transfer
