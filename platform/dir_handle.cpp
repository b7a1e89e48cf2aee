// Folders held open, and the writes made relative to them, over POSIX.
#include "platform/dir_handle.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files_internal.h"
#include "platform/files_stream.h"
#include "platform/scope_guard.h"

namespace plat {

namespace {

// Works on the entries of a folder through its open descriptor, while the stored path serves
// messages and the check that it still leads to the same folder. A handle owns its descriptor and
// can be moved but not copied. Copies go to a temporary file in the target folder, which gets its
// permission bits, is closed with a check and is then renamed into place. Reaching a deeper entry
// checks the names first, then goes down one level at a time through child, which does not follow
// links; a stop on the way is reported in the result, while other system errors are thrown.
constexpr int dir_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

unsigned umasked(unsigned fresh) {
    // Read back by setting it twice: one thread runs everything.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With fresh 0666 and a mask of 022 this gives 0644; 07777 drops any file type bits.
    return fresh & 07777 & ~static_cast<unsigned>(mask);
}

bool one_level(const std::string& name) {
    // The length 2 keeps the NUL in the searched set. A name with a NUL inside would be cut short
    // by c_str() and reach another entry.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// "a/b.txt" gives "b.txt"; a path ending in "/" gives an empty name.
std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DirHandle::~DirHandle() { close(); }

// The source is left at -1, so its destructor does not close the descriptor that moved here.
DirHandle::DirHandle(DirHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
    // Without this test a move onto itself would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void DirHandle::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<DirHandle> DirHandle::open(const std::string& path) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), dir_flags);
    if (fd < 0) return std::nullopt;
    return DirHandle(fd, path);
}

DirHandle DirHandle::open_or_raise(const std::string& path) {
    auto dir = open(path);
    if (!dir) raise_sys(errno, path.empty() ? std::string(".") : path);
    return std::move(*dir);
}

bool DirHandle::still_at_path() const {
    // Device and inode together identify the folder. The held descriptor keeps that inode in use,
    // so a new folder at the path cannot have the same number. A path that can no longer be
    // examined counts as moved.
    struct stat now {}, held {};
    return ::stat(path_.empty() ? "." : path_.c_str(), &now) == 0 && ::fstat(fd_, &held) == 0 &&
           now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

DirChild DirHandle::child(const std::string& name) const {
    DirChild c;
    const int fd = ::openat(fd_, name.c_str(), dir_flags | O_NOFOLLOW);
    if (fd >= 0) {
        c.step = DirChild::opened;
        c.dir = DirHandle(fd, path_join(path_, name));
        return c;
    }
    // Saved because fstatat below may overwrite errno, while the final raise reports why the open
    // failed.
    const int err = errno;
    if (err == ENOENT) return c;
    // A link to a folder fails as no folder: only a look at the entry itself tells.
    struct stat st {};
    if (err == ENOTDIR || err == ELOOP) {
        if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            c.step = S_ISLNK(st.st_mode) ? DirChild::link : DirChild::not_folder;
            return c;
        }
        if (errno == ENOENT) return c;  // gone meanwhile
    }
    raise_sys(err, path_join(path_, name));
}

void DirHandle::make_folder(const std::string& name) const {
    // EEXIST is also what a file or a link of that name gives, so success does not prove that a
    // folder is there; reach_folder looks again with child.
    if (::mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) raise_sys(errno, path_join(path_, name));
}

void DirHandle::remove_folder(const std::string& name) const {
    if (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) != 0) raise_sys(errno, path_join(path_, name));
}

void DirHandle::rename_within(const std::string& from, const std::string& to) const {
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) raise_sys(errno, path_join(path_, to));
}

bool DirHandle::remove(const std::string& name, bool missing_ok) const {
    if (::unlinkat(fd_, name.c_str(), 0) == 0) return true;
    if (missing_ok && errno == ENOENT) return false;
    raise_sys(errno, path_join(path_, name));
}

std::optional<FileInfo> DirHandle::stat(const std::string& name) const {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return info_from_stat(name, st);
}

unsigned DirHandle::file_mode(const std::string& name, unsigned fresh) const {
    struct stat st {};
    // A link or a folder at that name does not lend its bits; the fresh ones are used then.
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return umasked(fresh);
}

void DirHandle::copy_fd_over(int in, unsigned mode, const std::string& to) const {
    BinFile out;
    // The temporary file lies in the target folder, so the rename stays within one file system and
    // replaces the target in one step.
    const std::string temp = out.open_temp(*this, "copy");
    bool done = false;
    // Runs on every way out, errors included. It calls unlinkat directly because remove can throw,
    // which must not happen while another exception is under way.
    ScopeGuard drop_temp([&] {
        out.close();
        if (!done) ::unlinkat(fd_, temp.c_str(), 0);
    });
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        // A read interrupted by a signal has failed without reaching the end, so it is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raise_sys(errno, path_join(path_, to));
        if (n == 0) break;
        out.write(reinterpret_cast<const std::uint8_t*>(buf.data()), static_cast<std::size_t>(n));
    }
    // A file replaced keeps its permission bits; a new one gets those of the
    // original, less the umask.
    out.set_mode(file_mode(to, mode));
    out.close_checked();  // the last bytes may fail only here
    rename_within(temp, to);
    // Set after the rename, so a failed rename still removes the temporary file.
    done = true;
}

void DirHandle::copy_within(const std::string& from, const std::string& to) const {
    const int in = ::openat(fd_, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) raise_sys(errno, path_join(path_, from));
    ScopeGuard close_in([in] { ::close(in); });
    struct stat st {};
    if (::fstat(in, &st) != 0) raise_sys(errno, path_join(path_, from));
    // A folder can be opened for reading, so it is refused here. The check is on the open
    // descriptor, so it concerns the very file that will be read.
    if (!S_ISREG(st.st_mode)) raise_sys(EINVAL, path_join(path_, from));
    copy_fd_over(in, st.st_mode & 07777, to);
}

CopyResult DirHandle::copy_in(const std::string& from, const std::string& to) const {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) raise_sys(errno, from);
    ScopeGuard close_in([in] { ::close(in); });
    struct stat st {};
    if (::fstat(in, &st) != 0) raise_sys(errno, from);
    if (!S_ISREG(st.st_mode)) raise_sys(EINVAL, from);
    // A file copied onto itself (by any of its names) is already there.
    struct stat target {};
    // Flag 0 follows a link at the target, so a link to the source counts as the same file, as
    // does a hard link. Without this the rename would put a separate copy in its place. A missing
    // target fails the call and is copied to.
    if (::fstatat(fd_, to.c_str(), &target, 0) == 0 && target.st_dev == st.st_dev && target.st_ino == st.st_ino)
        return CopyResult::same_file;
    copy_fd_over(in, st.st_mode & 07777, to);
    return CopyResult::copied;
}

CopyResult copy_file_over(const std::string& from, const std::string& to) {
    // The unnamed handle lives to the end of the whole expression, so the folder stays open during
    // the copy.
    return DirHandle::open_or_raise(folder_of(to)).copy_in(from, base_of(to));
}

FolderReach reach_folder(const DirHandle& base, const std::vector<std::string>& names, bool make) {
    FolderReach r;
    if (!base.still_at_path()) {
        r.result = FolderReach::moved;
        r.at = base.path();
        return r;
    }
    const DirHandle* at = &base;
    std::optional<DirHandle> held;
    for (const auto& name : names) {
        // The limit counts bytes, not characters, so a name in UTF-8 may reach it with fewer
        // letters.
        if (name.size() > 255) throw RunError(err_name_too_long, "Folder name too long");
        DirChild c = at->child(name);
        if (c.step == DirChild::missing && make) {
            at->make_folder(name);
            // Looked at afresh because something else may have taken the name; a link or file
            // found now stops the reach below.
            c = at->child(name);
        }
        if (c.step != DirChild::opened) {
            r.result = c.step == DirChild::missing ? FolderReach::missing
                       : c.step == DirChild::link  ? FolderReach::link
                                                   : FolderReach::not_folder;
            r.at = path_join(at->path(), name);
            return r;
        }
        // The child has its own descriptor, so the parent's may be closed by this assignment; base
        // is never closed here.
        held = std::move(c.dir);
        at = &*held;
    }
    if (!held) {
        // No names: base itself, held a second time.
        const int fd = ::fcntl(base.fd_, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) raise_sys(errno, base.path());
        held = DirHandle(fd, base.path());
    }
    r.dir = std::move(held);
    return r;
}

EntryReach reach_entry(const DirHandle& base, const std::vector<std::string>& names, ReachFor reach) {
    EntryReach r;
    // A name this write gives is a plain one; one already on the disk need
    // only be one level of the path.
    auto fits = [reach](const std::string& n) { return reach == ReachFor::existing ? one_level(n) : plain_name(n); };
    // Emptiness is tested first because end() - 1 and back() below need at least one name.
    if (names.empty() || !std::all_of(names.begin(), names.end(), fits)) {
        r.folder.result = FolderReach::not_below;
        r.folder.at = base.path();
        return r;
    }
    const std::vector<std::string> folders(names.begin(), names.end() - 1);
    // For {"a", "b", "c.txt"} the folders are a and b. The name is filled in even when the reach
    // stopped early, so callers have to look at folder.result first.
    r.folder = reach_folder(base, folders, reach == ReachFor::fresh_made);
    r.name = names.back();
    return r;
}

EntryReach reach_entry(const DirHandle& base, const std::string& path, ReachFor reach) {
    const std::string& top = base.path();
    // The closing slash keeps "/srv/ab/x" from passing as below "/srv/a"; a base of "/" already
    // has it.
    const std::string head = !top.empty() && top.back() == '/' ? top : top + "/";
    std::vector<std::string> names;
    if (path.size() > head.size() && path.compare(0, head.size(), head) == 0) {
        for (std::size_t from = head.size();;) {
            const std::size_t cut = path.find('/', from);
            // Empty pieces are kept: "x//y" gives "x", "" and "y", and the empty one makes an
            // existing path not_below.
            names.push_back(path.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
            if (cut == std::string::npos) break;
            from = cut + 1;
        }
    }
    EntryReach r = reach_entry(base, names, reach);
    // The list form knows only base, so the whole refused path is put in for the message.
    if (r.folder.result == FolderReach::not_below) r.folder.at = path;
    return r;
}

}  // namespace plat
