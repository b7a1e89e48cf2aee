// File operations of the transfer engine: looking one name up in a folder,
// copying a file over another, and files that must be new.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace plat {

enum class LookupKind { file, folder };

struct NameLookup {
    enum Result { found, missing, failed } result = missing;
    FileInfo info;  // the entry found, with its name as the folder holds it
};

// Looks name up in folder as a literal name (no wildcards). A file is a
// regular file or a link to one; a folder is a real folder, never a link.
// Without case, letters A-Z and a-z count as the same; the first entry in
// the folder's order wins. failed: the folder cannot be read.
NameLookup find_name(const std::string& folder, const std::string& name, LookupKind kind, bool ignore_case);
// The same among entries already read (found or missing).
NameLookup find_in_entries(const std::vector<FileInfo>& entries, const std::string& name, LookupKind kind,
                           bool ignore_case);

// One level of a local path: not empty, "." or "..", and no "/", "\\", NUL
// or other control byte (below 0x20, and 0x7F). A name from a server or a
// listing becomes a local name only so.
bool plain_name(std::string_view name);

// What is at path itself: a link is reported as the link, never followed.
enum class EntryKind { none, folder, file, other };
EntryKind entry_kind_at(const std::string& path);

// path is root itself or lies below it by plain names (no empty name, "."
// or ".."), and every level between root and path's last name is a real
// folder or not there yet, never a link or another kind of entry. The last
// name itself is not looked at: a link there is removed or replaced as
// itself. root is taken as it stands.
bool path_below_without_links(const std::string& root, const std::string& path);

// Letters A-Z lowered, every other byte kept.
std::string ascii_lower(std::string_view s);

// Copies from over to: the copy is written beside to under a fresh name and
// then renamed over it, so a link at to is replaced, never written through,
// and a failed copy leaves to as it was. When to is from itself (the same
// file by device and inode, links followed) nothing is written: same_file.
// Throws RunError (7000 + errno).
enum class CopyResult { copied, same_file };
CopyResult copy_file_over(const std::string& from, const std::string& to);

// Creates path, which must not exist yet (nor be a link), mode 0600, holding
// data. Throws RunError (7000 + errno).
void write_new_file(const std::string& path, std::string_view data);

// A folder only the owner may enter: made with mode 0700, or an existing
// real folder of ours set to 0700. False when path is a link, no folder,
// someone else's, or cannot be made.
bool make_private_dir(const std::string& path);
// A plain file at path (never a link) made readable by the owner only.
bool make_private_file(const std::string& path);

}  // namespace plat
