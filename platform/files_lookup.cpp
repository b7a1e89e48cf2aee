// Name look-ups, copies and new files over POSIX.
#include "platform/files_lookup.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files_stream.h"

namespace plat {

namespace {

// Finds one name among a folder's entries, checks local paths level by level, and creates or
// tightens files and folders meant for their owner only. A look-up reads the folder through
// list_dir, filters by kind and then compares whole names, so an unreadable folder is told apart
// from a missing name. Path checks rest on lstat, which shows links as links. write_new_file
// throws on failure, while the other operations report it in their result. Nothing is remembered
// between calls.
bool kind_fits(const FileInfo& f, LookupKind kind) {
    return kind == LookupKind::file ? f.is_regular : (f.is_dir && !f.is_link);
}

bool write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

NameLookup find_in_entries(const std::vector<FileInfo>& entries, const std::string& name, LookupKind kind,
                           bool ignore_case) {
    NameLookup r;
    const std::string want = ignore_case ? ascii_lower(name) : name;
    for (const auto& e : entries) {
        // The kind is tested before the name, so a folder called "data" does not hide a file
        // "DATA" further on.
        if (!kind_fits(e, kind)) continue;
        if ((ignore_case ? ascii_lower(e.name) : e.name) != want) continue;
        r.result = NameLookup::found;
        r.info = e;
        return r;
    }
    return r;
}

NameLookup find_name(const std::string& folder, const std::string& name, LookupKind kind, bool ignore_case) {
    auto entries = list_dir(folder);
    if (!entries) {
        NameLookup r;
        r.result = NameLookup::failed;
        return r;
    }
    return find_in_entries(*entries, name, kind, ignore_case);
}

void write_new_file(const std::string& path, std::string_view data) {
    // O_EXCL with O_CREAT makes the open fail when anything is at path, a link included, so
    // existing content is not touched.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) raise_sys(errno, path);
    bool ok = write_all(fd, data.data(), data.size());
    // Kept before close and unlink, which may overwrite errno with their own result.
    int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        // A write that stops without an error number is reported as EIO.
        raise_sys(err ? err : EIO, path);
    }
}

bool plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

bool path_below_without_links(const std::string& root, const std::string& path) {
    if (path == root) return true;
    // The byte after root must be "/", so with root "/a" the path "/ab/c" is refused. This also
    // means root comes without a trailing slash.
    if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/')
        return false;
    std::vector<std::size_t> cuts;  // the "/" after each level above the last name
    for (std::size_t from = root.size() + 1;;) {
        const std::size_t cut = path.find('/', from);
        const std::string_view name(path.data() + from, (cut == std::string::npos ? path.size() : cut) - from);
        if (name.empty() || name == "." || name == "..") return false;
        if (cut == std::string::npos) break;
        // For root "/a" and path "/a/b/c" the one cut is 4, so only "/a/b" is looked up on disk.
        // All names are checked before the first look-up.
        cuts.push_back(cut);
        from = cut + 1;
    }
    for (std::size_t cut : cuts) {
        const EntryKind k = entry_kind_at(path.substr(0, cut));
        if (k == EntryKind::none) return true;  // nothing below it is there either
        if (k != EntryKind::folder) return false;
    }
    return true;
}

EntryKind entry_kind_at(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return EntryKind::none;
    if (S_ISDIR(st.st_mode)) return EntryKind::folder;
    if (S_ISREG(st.st_mode)) return EntryKind::file;
    return EntryKind::other;
}

bool make_private_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    // Only an entry already there is worth examining; other failures are final.
    if (errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // The mask takes in the set-id and sticky bits, so 02700 is not accepted as 0700 and leads to
    // chmod.
    return (st.st_mode & 07777) == 0700 || ::chmod(path.c_str(), 0700) == 0;
}

bool make_private_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Check and change both go through the descriptor, so they concern the same file even if path
    // is renamed meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

}  // namespace plat
