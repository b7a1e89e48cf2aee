// Runs a clean-up when the scope is left, by an error or normally. Errors
// of the clean-up itself are swallowed there; run() does it early on the
// normal path, where its errors must reach the caller.
#pragma once

#include <functional>
#include <utility>

namespace plat {

class ScopeGuard {
public:
    explicit ScopeGuard(std::function<void()> f) : f_(std::move(f)) {}
    ~ScopeGuard() {
        if (!f_) return;
        try {
            f_();
        } catch (...) {
        }
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    void run() {
        auto f = std::move(f_);
        f_ = nullptr;
        if (f) f();
    }

private:
    std::function<void()> f_;
};

}  // namespace plat
