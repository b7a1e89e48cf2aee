// The sending list: the uploads this program did not see end whole, for
// every way a file goes up (a run, the panes' Upload, a drop) and asked by
// every way one comes down over a local file.
#include <algorithm>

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
    std::unique_ptr<plat::BinFile> file;
};

std::string list_file() { return plat::path_join(plat::program_folder(), "sending.lst"); }

void log_error(const plat::RunError& e) {
    core::log_at(core::LogLevel::error, "Error: " + std::string(e.what()) + " (code=" + std::to_string(e.code) + ")");
}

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
        if (t && t->is("sending", 2) && t->args[0].is_text() && t->args[1].is_text())
            f.listed.emplace_back(t->args[0].s, t->args[1].s);
    }
}

// Read once in the program's life, at its first use: from then on the list
// in memory is the one every path marks and asks.
SendingFacts& facts() {
    auto& f = core::module_facts<SendingFacts>();
    if (!f.loaded) load(f);
    return f;
}

// Written without a sync: a crash of the program (kill -9 too) keeps what
// was written.
void write(SendingFacts& f) {
    std::string text;
    for (const auto& e : f.listed)
        text += plat::Term::Comp("sending", {plat::Term::Text(e.first), plat::Term::Text(e.second)}).to_text() + "\n";
    text += "\n";
    try {
        if (!f.file) {
            f.file = std::make_unique<plat::BinFile>();
            f.file->open_write(list_file());
        }
        f.file->seek(0);
        f.file->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    } catch (const plat::RunError& e) {
        f.file.reset();
        log_error(e);
    }
}

}  // namespace

void sending_mark(const SiteFile& file) {
    auto& f = facts();
    if (std::find(f.listed.begin(), f.listed.end(), file) == f.listed.end()) f.listed.push_back(file);
    write(f);
}

void sending_clear(const std::vector<SiteFile>& whole) {
    if (whole.empty()) return;
    auto& f = facts();
    const std::size_t before = f.listed.size();
    for (const auto& e : whole) std::erase(f.listed, e);
    if (f.listed.size() != before) write(f);
}

bool sending_cut(const SiteFile& file) {
    const auto& s = facts().listed;
    return std::find(s.begin(), s.end(), file) != s.end();
}

bool sending_refuses_download(const SiteFile& file, const std::string& remote) {
    if (!sending_cut(file)) return false;
    core::log_at(core::LogLevel::info, "Not received, its last upload did not end whole: " + remote);
    return true;
}

bool upload_listed(FtpSession& session, const SiteFile& file, const std::string& local, const std::string& remote,
                   std::optional<ftp::ftplay_local_base> base) {
    sending_mark(file);
    session.upload_file(local, remote, std::move(base));
    if (!session.last_ok()) return false;
    sending_clear({file});
    return true;
}

}  // namespace transfer
