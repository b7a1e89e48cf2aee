// Binary file streams and the file operations of transfers, over POSIX.
#include "platform/files_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/dir_handle.h"
#include "platform/files_internal.h"

namespace plat {

// Wraps a POSIX descriptor in BinFile and adds the path helpers that transfers need, raising
// failed system calls as RunError numbers of 7000 plus errno. A stream holds at most one
// descriptor: an open call fills fd_ and path_, reads and writes work on them, and close or
// close_checked resets both. Temporary names begin in temp_name_start, get their random end in
// open_temp and are recognised again by leftover_name, so those three have to agree on the form.
void raise_sys(int err, const std::string& what) {
    throw RunError(err_sys_base + err, what + ": " + std::strerror(err));
}

BinFile::~BinFile() { close(); }

void BinFile::open(const std::string& path, int flags) {
    if (fd_ >= 0) throw RunError(err_stream_open, "File already open");
    // O_CLOEXEC keeps the descriptor from programs started later with exec. The mode 0600 counts
    // only when O_CREAT makes a new file. fd_ and path_ are set after success, so a failed open
    // leaves the stream closed.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) raise_sys(errno, path);
    fd_ = fd;
    path_ = path;
}

void BinFile::open_read(const std::string& path) { open(path, O_RDONLY); }
void BinFile::open_write(const std::string& path) { open(path, O_WRONLY | O_CREAT | O_TRUNC); }
void BinFile::open_append(const std::string& path) { open(path, O_WRONLY | O_CREAT | O_APPEND); }

std::string BinFile::open_temp(const std::string& folder, const std::string& prefix) {
    if (fd_ >= 0) throw RunError(err_stream_open, "File already open");
    // The unnamed handle lives until this statement ends, long enough for the openat inside. The
    // overload sets path_ from the handle; the next line replaces it with one built on the folder
    // as the caller wrote it.
    const std::string name = open_temp(DirHandle::open_or_raise(folder), prefix);
    path_ = path_join(folder.empty() ? std::string(".") : folder, name);
    return path_;
}

std::string BinFile::open_temp(const DirHandle& folder, const std::string& prefix) {
    if (fd_ >= 0) throw RunError(err_stream_open, "File already open");
    // As mkostemp makes them, but relative to the folder held: six letters
    // or digits, tried again while the name is taken.
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 rng{std::random_device{}()};
    // Both bounds are inclusive and sizeof counts the closing zero: 62 characters make 63 bytes,
    // so the last index is 61, the '9'.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temp_name_start(prefix);
        for (int i = 0; i < 6; ++i) name += letters[pick(rng)];
        // O_EXCL makes the call fail with EEXIST when the name is there, even as a link, so an
        // existing file is not opened or emptied.
        const int fd = ::openat(folder.fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            path_ = path_join(folder.path(), name);
            return name;
        }
        // Only a taken name is worth another draw; a missing folder or a refused permission would
        // fail the same way again.
        if (errno != EEXIST) raise_sys(errno, path_join(folder.path(), name));
    }
    raise_sys(EEXIST, path_join(folder.path(), temp_name_start(prefix) + "XXXXXX"));
}

bool BinFile::open_read(const DirHandle& folder, const std::string& name) {
    if (fd_ >= 0) throw RunError(err_stream_open, "File already open");
    // Not held up by a pipe or a device put there: only a plain file is read.
    const int fd = ::openat(folder.fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW reports a link in the last part of the name as ELOOP, which here is an answer
        // and not an error.
        if (errno == ELOOP) return false;
        raise_sys(errno, path_join(folder.path(), name));
    }
    struct stat st {};
    // The type is asked of the descriptor, not of the name, which could point elsewhere by now.
    // O_NONBLOCK served the open alone, so F_SETFL with 0 takes it off again.
    if (::fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
        // Kept before close, which may change errno.
        const int err = errno;
        ::close(fd);
        raise_sys(err, path_join(folder.path(), name));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path_join(folder.path(), name);
    return true;
}

std::vector<std::uint8_t> BinFile::read_some(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::size_t got = 0;
    while (got < n) {
        // One read may bring less than asked, so the loop goes on until n bytes are there or a
        // read of 0 marks the end. A signal (EINTR) just repeats the call.
        ssize_t r = ::read(fd_, out.data() + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            raise_sys(errno, path_);
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    // With 30 bytes left, asking for 100 gives 30, and the next call gives an empty vector, which
    // read_whole takes as its end.
    out.resize(got);
    return out;
}

std::size_t BinFile::read_at(std::uint64_t pos, std::uint8_t* into, std::size_t n) const {
    std::size_t got = 0;
    while (got < n) {
        // pread takes its own offset, so the position used by read_some and write stays put.
        ssize_t r = ::pread(fd_, into + got, n - got, static_cast<off_t>(pos + got));
        if (r < 0) {
            if (errno == EINTR) continue;
            raise_sys(errno, path_);
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

int descriptor_of(const BinFile& f) { return f.fd_; }

std::vector<std::uint8_t> BinFile::read(std::size_t n) {
    auto out = read_some(n);
    // The bytes that did come are used up by then: the position has moved although the caller gets
    // only the exception.
    if (out.size() != n) throw RunError(err_short_read, "Short read");
    return out;
}

void BinFile::write(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd_, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            raise_sys(errno, path_);
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

std::uint64_t BinFile::position() const {
    off_t p = ::lseek(fd_, 0, SEEK_CUR);
    if (p < 0) raise_sys(errno, path_);
    return static_cast<std::uint64_t>(p);
}

void BinFile::seek(std::uint64_t pos) {
    if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) raise_sys(errno, path_);
}

void BinFile::seek_end() {
    if (::lseek(fd_, 0, SEEK_END) < 0) raise_sys(errno, path_);
}

std::uint64_t BinFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) raise_sys(errno, path_);
    return static_cast<std::uint64_t>(st.st_size);
}

bool BinFile::eof() const { return position() >= size(); }

// The mask drops the file type bits, so a whole st_mode may be passed. Unlike the mode of an open,
// fchmod is not narrowed by the umask.
bool BinFile::set_mode(unsigned mode) { return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode & 07777)) == 0; }

void BinFile::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

void BinFile::close_checked() {
    if (fd_ < 0) return;
    const int rc = ::close(fd_);
    // errno and the path are saved first, and the stream is marked closed before the throw, so the
    // destructor does not close the same number a second time.
    const int err = errno;
    const std::string path = path_;
    fd_ = -1;
    path_.clear();
    if (rc != 0) raise_sys(err, path);
}

void rename_over(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) raise_sys(errno, to);
}

void make_dirs(const std::string& path) {
    // Usually the folder is there already: one look instead of one per part.
    struct stat whole {};
    if (!path.empty() && ::stat(path.c_str(), &whole) == 0 && S_ISDIR(whole.st_mode)) return;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end - pos > 255) throw RunError(err_name_too_long, "Folder name too long");
        // For "a/b/c" the prefixes are "a", "a/b" and "a/b/c", parents first. A leading "/" gives
        // an empty prefix, which is passed over.
        std::string prefix = path.substr(0, end);
        if (!prefix.empty() && prefix != "/") {
            struct stat st {};
            if (::stat(prefix.c_str(), &st) != 0) {
                // EEXIST is accepted because another process may make the folder between the stat
                // and the mkdir.
                if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) raise_sys(errno, prefix);
            } else if (!S_ISDIR(st.st_mode)) {
                raise_sys(ENOTDIR, prefix);
            }
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
}

void remove_path(const std::string& path, bool missing_ok) {
    if (::unlink(path.c_str()) == 0) return;
    if (missing_ok && errno == ENOENT) return;
    raise_sys(errno, path);
}

std::string read_whole(const std::string& path) {
    BinFile f;
    f.open_read(path);
    return read_whole(f);
}

std::string read_whole(BinFile& f) {
    std::string out;
    for (;;) {
        auto b = f.read_some(64 * 1024);
        if (b.empty()) break;
        out.append(b.begin(), b.end());
    }
    return out;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::string all = read_whole(path);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t lf = all.find('\n', pos);
        std::size_t end = lf == std::string::npos ? all.size() : lf;
        std::string line = all.substr(pos, end - pos);
        // "a\r\nb\n" gives "a" and "b": the last line end adds no empty line, while an empty line
        // in the middle is kept.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (lf == std::string::npos) break;
        pos = lf + 1;
    }
    return lines;
}

std::string unique_temp_name(const std::string& folder, const std::string& prefix) {
    BinFile f;
    std::string name = f.open_temp(folder, prefix);
    f.close();
    return name;
}

std::string temp_name_start(std::string_view kind) { return ".brisklane-" + std::string(kind) + "-"; }

bool leftover_name(std::string_view name) {
    // The start and the six letters or digits mkostemp puts for its X's.
    constexpr std::size_t unique = 6;
    for (std::string_view kind : {"part", "copy"}) {
        const std::string start = temp_name_start(kind);
        // ".brisklane-part-" has 16 characters, so a download's name must have exactly 22.
        if (name.size() != start.size() + unique || name.substr(0, start.size()) != start) continue;
        bool ok = true;
        for (char c : name.substr(start.size()))
            ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        if (ok) return true;
    }
    return false;
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives "".
std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace plat
