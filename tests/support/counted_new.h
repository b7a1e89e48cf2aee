// The program's allocations counted while a test asks: include it in one
// file of a test program only, as it replaces the global operator new.
#pragma once

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace testing_support {

inline std::atomic<bool> counting_new{false};
inline std::atomic<std::size_t> news_counted{0};

// The allocations made while f runs.
inline std::size_t allocations_in(const std::function<void()>& f) {
    news_counted = 0;
    counting_new = true;
    f();
    counting_new = false;
    return news_counted.load();
}

}  // namespace testing_support

void* operator new(std::size_t n) {
    if (testing_support::counting_new.load(std::memory_order_relaxed))
        testing_support::news_counted.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (testing_support::counting_new.load(std::memory_order_relaxed))
        testing_support::news_counted.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
