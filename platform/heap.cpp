#include "platform/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace plat {

void heap_for_large_pages() {
    static bool done = false;
    if (done) return;
    done = true;
    constexpr std::size_t stretch = 64u << 20, large = 2u << 20;
    char* const before = static_cast<char*>(::sbrk(0));
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the most the system's allocator takes
    ::mallopt(M_TRIM_THRESHOLD, int(2 * stretch));  // the stretch is never given back
    ::mallopt(M_TOP_PAD, int(stretch));
    void* volatile grow = ::malloc(1 << 20);  // beyond the heap's top: it grows by the stretch
    ::free(grow);
    ::mallopt(M_TOP_PAD, 128 * 1024);
    char* const after = static_cast<char*>(::sbrk(0));
    // The whole large pages inside the stretch; the heap's later growth is
    // left as the system gives it.
    const auto from = (reinterpret_cast<std::uintptr_t>(before) + large - 1) & ~std::uintptr_t(large - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(after) & ~std::uintptr_t(large - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace plat
