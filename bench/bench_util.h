// What the benchmarks share: timing, medians, running a reference tool as a
// child process, and files of pseudo-random bytes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The time from a to b.
inline double cpu_seconds(const timeval& a, const timeval& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_usec - a.tv_usec) / 1e6;
}

// User and system time together.
inline double cpu_seconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The peak resident memory of a running process in KiB (VmHWM), 0 when gone.
inline long peak_kib_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Runs argv[0] with the arguments (no shell) and waits; its standard output
// goes to out_path when one is given, what it used to usage when one is
// given. With peak_kib, its peak resident memory is read while it runs
// (every 2 ms): the rusage of a spawned child counts the spawner's memory
// too. The exit status, or -1.
inline int run(const std::vector<std::string>& argv, const std::string& out_path = {}, struct rusage* usage = nullptr,
               long* peak_kib = nullptr) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!out_path.empty()) posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    struct rusage ignored {};
    if (peak_kib) {
        *peak_kib = 0;
        while (::wait4(pid, &status, WNOHANG, usage ? usage : &ignored) == 0) {
            *peak_kib = std::max(*peak_kib, peak_kib_of(pid));
            ::usleep(2000);
        }
    } else {
        ::wait4(pid, &status, 0, usage ? usage : &ignored);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// readdir and lstat of every entry of a folder: the entries and the plain files among them.
struct Listing {
    std::size_t entries = 0, regular = 0;
};
inline Listing plain_listing(const std::string& dir) {
    Listing n;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return n;
    struct stat st {};
    while (struct dirent* e = ::readdir(d))
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            ++n.entries;
            n.regular += S_ISREG(st.st_mode);
        }
    ::closedir(d);
    return n;
}

// The file's size, 0 when it is not there.
inline std::size_t file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::size_t(st.st_size) : 0;
}

// The file from byte `from` on: a log that a site's first run made large is
// never read whole, which a fresh process's time and memory would count.
inline std::string file_from(const std::string& path, std::size_t from) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(from));
    std::string text;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, std::size_t(in.gcount()));
    return text;
}

// size bytes of a pattern that depends on seed.
inline void make_file(const std::string& path, std::size_t size, unsigned seed) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(std::min<std::size_t>(size, 1 << 20));
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : block) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    for (std::size_t done = 0; done < size;) {
        std::size_t n = std::min(block.size(), size - done);
        out.write(block.data(), static_cast<std::streamsize>(n));
        done += n;
    }
}

}  // namespace bench
