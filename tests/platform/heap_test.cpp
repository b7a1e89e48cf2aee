// The heap's stretch for large pages, in a program of its own: built without
// the sanitizers, whose allocator is not the system's. Small blocks filling
// 32 MiB take large pages where the system has them, and at most a few
// hundred page faults where it has them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/heap.h"

namespace {

long faults_so_far() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

// The flags of the mapping that holds `p`, from the system's map of this process.
std::string flags_of(const void* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(':') > line.find(' ')) {
            inside = at >= lo && at < hi;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}

// The system's setting for large pages; empty where it has none at all.
std::string large_pages_setting() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string s;
    std::getline(f, s);
    return s;
}

TEST(Heap, SmallBlocksTakeLargePages) {
    const std::string setting = large_pages_setting();
    if (setting.empty()) GTEST_SKIP() << "this system has no large pages";
    plat::heap_for_large_pages();
    plat::heap_for_large_pages();  // once only
    const long before = faults_so_far();
    std::vector<char*> blocks;
    constexpr std::size_t block = 56, all = 32u << 20;
    blocks.reserve(all / block);
    for (std::size_t n = 0; n < all / block; ++n) {
        char* b = static_cast<char*>(std::malloc(block));
        std::memset(b, 1, block);
        blocks.push_back(b);
    }
    const long faults = faults_so_far() - before;
    EXPECT_NE(flags_of(blocks[blocks.size() / 2]).find(" hg"), std::string::npos) << flags_of(blocks.back());
    if (setting.find("[always]") != std::string::npos || setting.find("[madvise]") != std::string::npos) {
        EXPECT_LT(faults, 1000) << "32 MiB in pages of 4 KiB are 8,192 faults";
    }
    for (char* b : blocks) std::free(b);
    // A block of 1 MiB comes from the heap too, not a mapping of its own.
    void* big = std::malloc(1u << 20);
    EXPECT_NE(flags_of(big).find(" hg"), std::string::npos);
    std::free(big);
}

}  // namespace
