// Files, folders, clocks and the output device over POSIX.
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/files_internal.h"

namespace plat {

namespace {

// Everything this module remembers between calls.
struct FilesFacts {
    // Holds a value once the first program_folder call has worked it out, so a folder set later
    // through set_program_folder replaces it.
    std::optional<std::string> program_folder;  // set when overridden or first asked
    std::function<LocalTime()> clock;           // empty: the system clock
    std::function<std::uint64_t()> ticks;       // empty: the monotonic clock
    std::function<void(std::string_view)> sink; // empty: standard error
};

// The static is built on the first call, so other static initialisers may use these functions
// before main.
FilesFacts& facts() {
    static FilesFacts f;
    return f;
}

// localtime_r fills a caller-owned struct. Its year counts from 1900 and its month from 0, so 124
// and 0 become 2024 and 1. When the conversion fails, the result stays all zeros.
LocalTime to_local(time_t t) {
    struct tm tm {};
    LocalTime lt;
    if (!localtime_r(&t, &tm)) return lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    return lt;
}

}  // namespace

// What is_link says depends on the caller's call: data from lstat can show a link, data from stat
// describes the target instead. A negative size is stored as 0, since the cast to unsigned would
// make it huge.
FileInfo info_from_stat(std::string name, const struct stat& st) {
    FileInfo fi;
    fi.name = std::move(name);
    fi.is_dir = S_ISDIR(st.st_mode);
    fi.is_link = S_ISLNK(st.st_mode);
    fi.is_regular = S_ISREG(st.st_mode);
    fi.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    fi.mtime = to_local(st.st_mtime);
    return fi;
}

namespace {

// Trailing slashes are dropped first, but one character is kept so that the root survives:
// "/a/b//" gives "b", "/" gives "/", and an empty path gives an empty name.
std::string base_name(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos || end == 0) return path.substr(0, end);
    if (slash + 1 == end) return path.substr(0, end);  // the root itself
    return path.substr(slash + 1, end - slash - 1);
}

// Writes all of data to fd, going on after partial writes and interruptions.
bool write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // Without progress the loop would never end, so a zero count is a failure.
        if (n == 0) return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

// Length of the character starting at s[i]: a whole UTF-8 sequence when one
// is there, else a single byte.
std::size_t char_len(std::string_view s, std::size_t i) {
    // The lead byte sets the expected length: 0xC3 asks for 2 bytes. A sequence cut off by the end
    // of the text, or with a wrong continuation byte, falls back to 1, so the caller still moves
    // forward.
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// Folds A-Z only and ignores the locale.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string program_folder() {
    auto& f = facts();
    if (!f.program_folder) {
        std::string exe;
        char buf[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
        // readlink adds no terminating NUL, so the count gives the length. A completely filled
        // buffer may hold a shortened path and is not used.
        if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) exe.assign(buf, static_cast<std::size_t>(n));
        std::size_t slash = exe.rfind('/');
        // Without a usable path the current folder "." stands in, and that answer is remembered
        // too.
        if (slash == std::string::npos) {
            f.program_folder = std::string(".");
        } else {
            // "/opt/app/prog" is cut to "/opt/app", while "/prog" keeps its slash and gives "/".
            exe.resize(slash == 0 ? 1 : slash);
            f.program_folder = std::move(exe);
        }
    }
    return *f.program_folder;
}

void set_program_folder(const std::string& path) { facts().program_folder = path; }

std::string path_join(const std::string& folder, const std::string& name) {
    // An empty folder adds no slash, which would turn a relative name into one below the root.
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

LocalTime now_local() {
    auto& f = facts();
    if (f.clock) return f.clock();
    return to_local(::time(nullptr));
}

void set_clock(std::function<LocalTime()> clock) { facts().clock = std::move(clock); }

std::uint64_t tick_count() {
    auto& f = facts();
    if (f.ticks) return f.ticks();
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void set_tick_source(std::function<std::uint64_t()> ticks) { facts().ticks = std::move(ticks); }

bool file_exists(const std::string& path) {
    struct stat st {};
    // Links are followed, so a dangling link does not exist here. Anything but a folder counts,
    // devices and pipes included.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool dir_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FileInfo> file_info(const std::string& path) {
    struct stat st {};
    // stat follows links, so the result describes the target under the name taken from path, and
    // is_link stays false.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return info_from_stat(base_name(path), st);
}

std::optional<FileInfo> plain_file_info(const std::string& path) {
    struct stat st {};
    // lstat looks at the entry itself, so a link fails the regular-file test even when it points
    // to a regular file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return info_from_stat(base_name(path), st);
}

std::optional<std::vector<FileInfo>> list_dir(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return std::nullopt;
    std::vector<FileInfo> out;
    int dfd = ::dirfd(d);
    // readdir returns null both at the end and on an error. Only errno tells them apart, so it
    // must be zero before each read.
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // An entry that vanished since the read is left out; a link is
        // reported as the link it is, never as what it points to.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // The failed fstatat set errno, which would otherwise make a normal end of the folder
            // look like a read error.
            errno = 0;
            continue;
        }
        FileInfo fi = info_from_stat(std::move(name), st);
        // A link to a regular file stands for that file (its size and time);
        // a link to anything else, or to nothing, is no file.
        struct stat target {};
        // Flag 0 follows the link this time. is_link stays true beside is_regular, so callers can
        // still tell a linked file from a real one.
        if (fi.is_link && ::fstatat(dfd, e->d_name, &target, 0) == 0 && S_ISREG(target.st_mode)) {
            fi.is_regular = true;
            fi.size = target.st_size > 0 ? static_cast<std::uint64_t>(target.st_size) : 0;
            fi.mtime = to_local(target.st_mtime);
        }
        out.push_back(std::move(fi));
        errno = 0;
    }
    // Taken before closedir, which may change errno.
    bool failed = errno != 0;
    ::closedir(d);
    // A listing broken off midway is dropped whole, so callers never take a partial one for the
    // full folder.
    if (failed) return std::nullopt;
    return out;
}

int folder_read_error(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 7000 + errno;
    ::closedir(d);
    return 7000 + ENOENT;
}

bool make_dir(const std::string& path, unsigned mode) {
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool remove_dir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool wildcard_match(std::string_view mask, std::string_view name) {
    if (mask == "*.*") return true;
    // One star is remembered at a time: on a mismatch the last star takes one
    // more character, which keeps the work linear in practice.
    std::size_t m = 0, n = 0;
    // star_m is the mask position just after the last star, and star_n is where the name goes on
    // after the run that star has taken so far.
    std::size_t star_m = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        // A star first takes nothing. With mask "a*c" and name "abcc" it grows over "b", then over
        // the first "c", because the mask is used up while the name is not.
        if (m < mask.size() && mask[m] == '*') {
            star_m = ++m;
            star_n = n;
            continue;
        }
        if (m < mask.size()) {
            std::size_t nl = char_len(name, n);
            if (mask[m] == '?') {
                ++m;
                n += nl;
                continue;
            }
            std::size_t ml = char_len(mask, m);
            // Single bytes compare with A-Z folded; longer UTF-8 characters must be equal byte for
            // byte.
            bool same = ml == nl && (ml == 1 ? fold(mask[m]) == fold(name[n])
                                             : mask.substr(m, ml) == name.substr(n, nl));
            if (same) {
                m += ml;
                n += nl;
                continue;
            }
        }
        // With no star to widen, the mismatch is final.
        if (star_m == std::string_view::npos) return false;
        star_n += char_len(name, star_n);
        m = star_m;
        n = star_n;
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The name is used up, so whatever remains of the mask after skipped stars means no match.
    return m == mask.size();
}

TextFile::~TextFile() { close(); }

bool TextFile::open_append(const std::string& path) {
    // The earlier file is let go first, so after a failed open the object is closed.
    close();
    // O_APPEND puts each write at the current end of the file, also after truncate has emptied it.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    fd_ = fd;
    path_ = path;
    return true;
}

bool TextFile::write(std::string_view text) {
    if (fd_ < 0) return false;
    std::string out;
    // Room for one line break in 16 characters: 160 characters reserve 172 bytes. Text with more
    // breaks only makes the string grow.
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return write_all(fd_, out.data(), out.size());
}

bool TextFile::flush() { return fd_ >= 0; }  // writes go straight to the file

bool TextFile::truncate() { return fd_ >= 0 && ::ftruncate(fd_, 0) == 0; }

std::int64_t TextFile::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool TextFile::close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    // Forgotten even when close reports an error, so the destructor cannot close a number the
    // system may have given to another file.
    fd_ = -1;
    path_.clear();
    return rc == 0;
}

void set_output_sink(std::function<void(std::string_view)> sink) { facts().sink = std::move(sink); }

void output_write(std::string_view text) {
    auto& f = facts();
    // The sink takes the text instead of standard error, not in addition to it.
    if (f.sink) {
        f.sink(text);
        return;
    }
    write_all(STDERR_FILENO, text.data(), text.size());
}

}  // namespace plat
