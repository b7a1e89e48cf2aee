// The item walks over the local disk and over the server.
#include "panes/walks_internal.h"

#include <memory>
#include <set>

#include "core/local_files.h"
#include "core/local_places.h"
#include "panes/pane_facts_internal.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/files_lookup.h"
#include "platform/files_stream.h"
#include "transfer/transfer.h"

namespace panes {

// Turns a selected item into a stream of files or folders, reading a folder only when the stream
// reaches it. ItemWalk keeps a stack of folder frames and knows nothing of disk or server;
// local_item_walk and remote_item_walk supply the callbacks that list folders, join names and look
// up a single file. The item's kind picks the mode: a file is looked up once, a folder becomes the
// bottom frame. A selected file yields nothing when folders are wanted, and an unknown kind leaves
// the walk empty from the start.
ItemWalk::ItemWalk(WalkSource src, int kind, std::string item_path, int wanted_kind)
    : src_(std::move(src)), wanted_(wanted_kind), item_(std::move(item_path)) {
    if (wanted_kind != entry_file && wanted_kind != entry_folder) return;
    if (kind == entry_file) single_ = wanted_kind == entry_file;
    else if (kind == entry_folder) stack_.push_back(Frame{item_, {}, 0, {}, 0});
}

std::optional<WalkResult> ItemWalk::next() {
    if (single_) {
        if (single_done_) return std::nullopt;
        single_done_ = true;
        return src_.single(item_);
    }
    // The top frame first goes down into its subfolders, then gives its own results, then is
    // popped. For a folder a with a file y and a subfolder b holding x, the order is a/b/x, a/y.
    while (!stack_.empty()) {
        Frame& f = stack_.back();
        if (!f.subs) f.subs = src_.folders(f.path);
        if (f.next_sub < f.subs->size()) {
            // The name is joined and next_sub moved on before the push, because push_back may move
            // the frames in memory and leave f dangling. After it, f must not be used, hence the
            // continue.
            std::string sub = src_.join(f.path, (*f.subs)[f.next_sub++]);
            stack_.push_back(Frame{std::move(sub), {}, 0, {}, 0});
            continue;
        }
        if (!f.own) {
            if (wanted_ == entry_file) {
                f.own = src_.files(f.path);
            } else {
                // A fresh listing: the first may stand for an older state.
                f.own.emplace();
                for (const auto& name : src_.folders(f.path)) f.own->push_back({src_.join(f.path, name), 0});
            }
        }
        // The frame stays on the stack with its position advanced, so the following call resumes
        // with the next entry.
        if (f.next_own < f.own->size()) return (*f.own)[f.next_own++];
        stack_.pop_back();
    }
    return std::nullopt;
}

// ---- local ----

namespace {

[[noreturn]] void unreadable(const std::string& folder) {
    throw plat::RunError(plat::folder_read_error(folder), "The folder " + folder + " cannot be read");
}

std::string local_join(const std::string& folder, const std::string& name) {
    return folder + local_sep + name;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives "." for the current folder.
std::string local_parent(const std::string& path) {
    auto cut = path.rfind(local_sep);
    if (cut == std::string::npos) return ".";
    return cut == 0 ? std::string(local_sep) : path.substr(0, cut);
}

}  // namespace

ItemWalk local_item_walk(const std::string& top, const std::vector<std::string>& types, int kind,
                         const std::string& item_path, int wanted_kind) {
    // A folder is read only when it is top or a real folder reached through
    // real folders; each refusal is logged once.
    auto refused = std::make_shared<std::set<std::string>>();
    // The set of refused folders is shared by pointer, because the lambda is copied into both the
    // folders and the files callback. A folder refused by one and then by the other is thus logged
    // a single time.
    auto readable = [top, refused](const std::string& folder) {
        if (folder == top || (plat::path_below_without_links(top, folder) &&
                              plat::entry_kind_at(folder) != plat::EntryKind::other))
            return true;
        if (refused->insert(folder).second) core::local_path_refused(folder);
        return false;
    };
    WalkSource src;
    src.join = local_join;
    src.folders = [readable](const std::string& folder) {
        std::vector<std::string> out;
        // A refused folder counts as empty and the walk goes on; a folder that is allowed but
        // cannot be listed throws and ends it.
        if (!readable(folder)) return out;
        auto entries = plat::list_dir(folder);
        if (!entries) unreadable(folder);
        // Leaving out links and the two dot entries keeps the walk from running in circles or out
        // of top.
        for (const auto& e : *entries)
            if (e.is_dir && !e.is_link && e.name != "." && e.name != "..") out.push_back(e.name);
        return out;
    };
    src.files = [types, readable](const std::string& folder) {
        std::vector<WalkResult> out;
        if (!readable(folder)) return out;
        // Every entry but a real folder: a link to a folder is taken as itself.
        if (types == std::vector<std::string>{"*.*"}) {
            auto entries = plat::list_dir(folder);
            if (!entries) unreadable(folder);
            // An entry that is not a regular file is reported with size 0.
            for (const auto& e : *entries)
                if (e.is_link || !e.is_dir) out.push_back({local_join(folder, e.name), e.is_regular ? e.size : 0});
            return out;
        }
        // What a killed download or copy left is never sent.
        for (const auto& f : core::local_files_list(types, folder))
            if (!plat::leftover_name(f.name)) out.push_back({local_join(folder, f.name), f.size});
        return out;
    };
    src.single = [top](const std::string& file) -> std::optional<WalkResult> {
        if (!local_path_usable(top, file)) return std::nullopt;
        if (auto info = plat::file_info(file)) {
            if (info->is_dir && !info->is_link) return std::nullopt;
            return WalkResult{file, info->is_regular ? info->size : 0};
        }
        // A missing file is told apart from an unreachable one: if its parent folder exists the
        // result is simply nothing, otherwise the error names the parent.
        const std::string parent = local_parent(file);
        if (!plat::dir_exists(parent)) unreadable(parent);
        return std::nullopt;
    };
    return ItemWalk(std::move(src), kind, item_path, wanted_kind);
}

// ---- remote ----

std::string remote_parent(const std::string& path) {
    auto cut = path.rfind('/');
    if (cut == std::string::npos) return "";
    return cut == 0 ? std::string("/") : path.substr(0, cut);
}

namespace {

std::string remote_join(const std::string& folder, const std::string& name) {
    return remote_path_fix(folder + "/" + name);
}

// The session the walk began with, taken (and connected) at the first
// listing; every later listing goes through it only while it is still the
// program's open session.
class WalkSession {
public:
    std::vector<transfer::RemoteMatch> list(const std::vector<std::string>& masks, const std::string& dir,
                                            int kind) {
        if (!started_) {
            // Set before the attempt, so a failed connection is not tried again by the following
            // listings; they come back empty.
            started_ = true;
            std::string site;
            if (!transfer::ftp_session_get(session_, site)) session_ = nullptr;
        }
        if (!session_) return {};
        auto f = ftp_session_find();
        // The stored pointer is compared with the current session before it is used. On a mismatch
        // it is cleared for good, so a session opened later is not picked up halfway through the
        // walk.
        if (!f || f->session != session_) {
            session_ = nullptr;
            return {};
        }
        auto owner = transfer::session_owner(session_);
        if (!owner || owner->closed()) return {};
        return owner->remote_dirfiles(masks, dir, kind);
    }

private:
    bool started_ = false;
    transfer::FtpSession* session_ = nullptr;
};

}  // namespace

ItemWalk remote_item_walk(const std::vector<std::string>& types, int kind, const std::string& item_path,
                          int wanted_kind) {
    // The three callbacks share one WalkSession by pointer, so whichever lists first fixes the
    // session for the others.
    auto session = std::make_shared<WalkSession>();
    WalkSource src;
    src.join = remote_join;
    src.folders = [session](const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& m : session->list({"*.*"}, folder, entry_folder)) out.push_back(m.entry.name);
        return out;
    };
    src.files = [session, types](const std::string& folder) {
        std::vector<WalkResult> out;
        for (const auto& m : session->list(types, folder, entry_file))
            out.push_back({remote_join(folder, m.entry.name), m.entry.size});
        return out;
    };
    src.single = [session](const std::string& file) -> std::optional<WalkResult> {
        // The file is looked up by listing its parent: for "/pub/a.txt" the folder "/pub" is
        // listed and searched for the exact name "a.txt", which also supplies the size.
        const auto cut = file.rfind('/');
        const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
        for (const auto& m : session->list({"*.*"}, remote_parent(file), entry_file))
            if (m.entry.name == name) return WalkResult{file, m.entry.size};
        return std::nullopt;
    };
    return ItemWalk(std::move(src), kind, item_path, wanted_kind);
}

}  // namespace panes
