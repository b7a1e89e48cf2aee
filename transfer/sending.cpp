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
#include "platform/files_stream.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

struct SendingFacts {
    bool loaded = false;
    std::vector<SiteFile> listed;
    std::unordered_set<std::string> keys;  // of the listed files, for asking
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

// The file holds one term a line and ends at its first empty line: what
// follows is left from a longer list and means nothing.
void load(SendingFacts& f) {
    f.loaded = true;
    std::string text;
    try {
        text = plat::read_whole(list_file());
    } catch (const plat::RunError&) {
        return;  // none: nothing was in flight
    }
    for (std::size_t from = 0; from < text.size();) {
        std::size_t lf = text.find('\n', from);
        if (lf == std::string::npos || lf == from) break;
        auto t = plat::Term::parse(std::string_view(text).substr(from, lf - from));
        from = lf + 1;
        if (t && t->is("sending", 2) && t->args[0].is_text() && t->args[1].is_text()) {
            SiteFile e(t->args[0].s, t->args[1].s);
            if (f.keys.insert(key(e)).second) f.listed.push_back(std::move(e));
        }
    }
}

// Read once in the program's life, at its first use: from then on the list
// in memory is the one every path marks and asks.
SendingFacts& facts() {
    auto& f = core::module_facts<SendingFacts>();
    if (!f.loaded) load(f);
    return f;
}

// `text` at `at`, which becomes the list's end less its closing empty line.
// Written without a sync: a crash of the program (kill -9 too) keeps what
// was written.
// False, with the line that names the list's file, when it was not written.
bool put(SendingFacts& f, std::uint64_t at, const std::string& text) {
    f.end.reset();
    try {
        if (!f.file) {
            f.file = std::make_unique<plat::BinFile>();
            f.file->open_write(list_file());
        }
        f.file->seek(at);
        f.file->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        bytes_written += text.size();
        f.end = at + text.size() - 1;
        return true;
    } catch (const plat::RunError& e) {
        f.file.reset();
        core::log_at(core::LogLevel::error, "Error: " + std::string(e.what()) + " (code=" + std::to_string(e.code) +
                                                ") - writing the sending list " + list_file());
        return false;
    }
}

bool write(SendingFacts& f) {
    std::string text;
    for (const auto& e : f.listed) text += line(e);
    return put(f, 0, text + "\n");
}

// One more file: its line takes the place of the closing empty line, which
// follows it, so that a long run writes each file once and not the whole list.
bool append(SendingFacts& f, const SiteFile& file) {
    return f.end ? put(f, *f.end, line(file) + "\n") : write(f);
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
