// Transfers through the FTP layer against its own vsftpd on loopback, side
// by side with curl doing the same in one run: one 256 MiB file up and down
// (three rounds, the medians count), and 2000 files of 4 KiB up and down
// (curl: one process per direction, all files over one connection). Both use
// passive mode. Prints the times and, last, "ratio NAME X" with X = our time
// / curl's.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ftp/ftp.h"
#include "platform/gui.h"
#include "tests/support/ftp_servers.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using ftp_test::Owner;

constexpr std::size_t big_size = 256u << 20;
constexpr int small_count = 2000;
constexpr std::size_t small_size = 4096;

constexpr int big_rounds = 3;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string small_name(int i) {
    std::string f = "f";
    f += std::to_string(i);
    return f;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void make_file(const std::string& path, std::size_t size, unsigned seed) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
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

int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    auto sa = std::filesystem::file_size(a, ea), sb = std::filesystem::file_size(b, eb);
    return !ea && !eb && sa == sb && ftp_test::read_file(a) == ftp_test::read_file(b);
}

struct Layer {
    Owner owner;
    ftp::Conn conn = 0;

    // Runs one operation to its final answer; false unless it is ok.
    bool run(const std::function<void()>& op) {
        std::size_t from = owner.answers.size(), finals = owner.finals;
        op();
        ftp_test::pump_until([&] { return owner.finals > finals; }, 600000);
        auto f = owner.final_since(from);
        if (f.empty() || f.front() != "ok") {
            std::fprintf(stderr, "layer: %s\n", f.empty() ? "no answer" : f.front().c_str());
            return false;
        }
        return true;
    }
};

}  // namespace

int main() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // no window is ever shown
    plat::app_init();
    if (::access("/usr/bin/curl", X_OK) != 0) {
        std::printf("skipped: curl is not installed (scripts/deps.sh)\n");
        return 0;
    }
    ftp_test::TempDir dir("ftpbench");
    std::string root = dir / "root", local = dir / "local";
    std::filesystem::create_directories(root + "/small_ours");
    std::filesystem::create_directories(root + "/small_curl");
    std::filesystem::create_directories(local + "/small");
    std::filesystem::create_directories(local + "/back_ours");
    std::filesystem::create_directories(local + "/back_curl");
    ftp_test::Vsftpd server;
    std::string why = server.start(root, dir.path(), 4000);  // every small file takes a passive port
    if (!why.empty()) {
        std::printf("skipped: vsftpd: %s\n", why.c_str());
        return 0;
    }
    make_file(local + "/big.bin", big_size, 1);
    for (int i = 0; i < small_count; ++i) make_file(local + "/small/f" + std::to_string(i), small_size, 100u + i);
    ftp_test::Vsftpd::own(root);

    const std::string base = "ftp://127.0.0.1:" + std::to_string(server.port());
    const std::string account = std::string(ftp_test::Vsftpd::user) + ":" + ftp_test::Vsftpd::password;
    const std::string curl = "/usr/bin/curl";

    Layer ours;
    ftp::ftplay_setup(nullptr, 60);
    ftp::ftplay_open("127.0.0.1", server.port(), ours.owner.window(), ftp::ftplay_answer_msg);
    if (!ftp_test::pump_until([&] { return !ours.owner.answers.empty(); })) return 1;
    ours.conn = ours.owner.answers.front().first;
    if (!ours.run([&] { ftp::ftplay_login(ours.conn, ftp_test::Vsftpd::user, ftp_test::Vsftpd::password, ""); }))
        return 1;

    struct Result {
        const char* name;
        std::vector<double> rounds_ours{}, rounds_curl{};
        double ours = 0, curl = 0;
    };
    std::vector<Result> results = {{"big_up"}, {"big_down"}, {"small_up"}, {"small_down"}};

    // One big file, a few rounds with both tools side by side in each; the
    // medians count, so one disturbed round does not decide the ratio.
    for (int round = 0; round < big_rounds; ++round) {
        auto t = Clock::now();
        if (!ours.run([&] { ftp::ftplay_upload(ours.conn, local + "/big.bin", "/big_ours.bin", 1); })) return 1;
        results[0].rounds_ours.push_back(seconds_since(t));
        t = Clock::now();
        if (run({curl, "-s", "-S", "-u", account, "-T", local + "/big.bin", base + "/big_curl.bin"}) != 0) return 1;
        results[0].rounds_curl.push_back(seconds_since(t));

        t = Clock::now();
        if (!ours.run([&] { ftp::ftplay_download(ours.conn, local + "/big_back_ours.bin", "/big_ours.bin", 0, 1); }))
            return 1;
        results[1].rounds_ours.push_back(seconds_since(t));
        t = Clock::now();
        if (run({curl, "-s", "-S", "-u", account, "-o", local + "/big_back_curl.bin", base + "/big_curl.bin"}) != 0)
            return 1;
        results[1].rounds_curl.push_back(seconds_since(t));
    }
    if (!same_file(local + "/big.bin", local + "/big_back_ours.bin") ||
        !same_file(local + "/big.bin", local + "/big_back_curl.bin")) {
        std::fprintf(stderr, "big file differs after the round trip\n");
        return 1;
    }

    // Many small files; curl takes them all from one config file.
    std::string up_cfg = dir / "up.cfg", down_cfg = dir / "down.cfg";
    {
        std::ofstream up(up_cfg), down(down_cfg);
        for (int i = 0; i < small_count; ++i) {
            std::string f = small_name(i);
            up << "upload-file = \"" << local << "/small/" << f << "\"\nurl = \"" << base << "/small_curl/" << f
               << "\"\n";
            down << "output = \"" << local << "/back_curl/" << f << "\"\nurl = \"" << base << "/small_curl/" << f
                 << "\"\n";
        }
    }
    auto t = Clock::now();
    for (int i = 0; i < small_count; ++i) {
        std::string f = small_name(i);
        if (!ours.run([&] { ftp::ftplay_upload(ours.conn, local + "/small/" + f, "/small_ours/" + f, 1); })) return 1;
    }
    results[2].ours = seconds_since(t);
    t = Clock::now();
    if (run({curl, "-s", "-S", "-u", account, "-K", up_cfg}) != 0) return 1;
    results[2].curl = seconds_since(t);

    t = Clock::now();
    for (int i = 0; i < small_count; ++i) {
        std::string f = small_name(i);
        if (!ours.run([&] { ftp::ftplay_download(ours.conn, local + "/back_ours/" + f, "/small_ours/" + f, 0, 1); }))
            return 1;
    }
    results[3].ours = seconds_since(t);
    t = Clock::now();
    if (run({curl, "-s", "-S", "-u", account, "-K", down_cfg}) != 0) return 1;
    results[3].curl = seconds_since(t);
    for (int i = 0; i < small_count; i += 97) {
        std::string f = small_name(i);
        if (!same_file(local + "/small/" + f, local + "/back_ours/" + f) ||
            !same_file(local + "/small/" + f, local + "/back_curl/" + f)) {
            std::fprintf(stderr, "small file %s differs after the round trip\n", f.c_str());
            return 1;
        }
    }
    ftp::ftplay_shutdown();

    for (int i = 0; i < 2; ++i) {
        auto& r = results[i];
        for (std::size_t k = 0; k < r.rounds_ours.size(); ++k)
            std::printf("%-10s round %zu  layer %8.3f s   curl %8.3f s\n", r.name, k + 1, r.rounds_ours[k],
                        r.rounds_curl[k]);
        r.ours = median(r.rounds_ours);
        r.curl = median(r.rounds_curl);
    }
    for (const auto& r : results) std::printf("%-10s layer %8.3f s   curl %8.3f s\n", r.name, r.ours, r.curl);
    for (const auto& r : results) std::printf("ratio %s %.3f\n", r.name, r.ours / r.curl);
    return 0;
}
