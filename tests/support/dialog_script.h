// Answers the program's modal dialogs in tests: each dialog that opens goes
// to the next step of the script, which drives it through events. What the
// dialogs showed is kept for the test to look at.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/gui.h"
#include "platform/testing.h"

namespace testing_support {

struct DialogSeen {
    std::string title;
    std::vector<std::string> texts;  // of its controls, in creation order
    bool contains(const std::string& t) const {
        for (const auto& x : texts)
            if (x == t) return true;
        return false;
    }
};

class DialogScript {
public:
    using Step = std::function<void(plat::Win dialog)>;

    DialogScript() {
        previous_ = plat::set_dialog_hook([this](plat::Win d) {
            DialogSeen s{plat::text(d), {}};
            for (plat::Win c : plat::children(d)) s.texts.push_back(plat::text(c));
            seen.push_back(s);
            if (steps_.empty()) {
                ADD_FAILURE() << "a dialog nobody expected: " << s.title;
                return;
            }
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step(d);
        });
    }
    ~DialogScript() { plat::set_dialog_hook(std::move(previous_)); }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    DialogScript& then(Step s) {
        steps_.push_back(std::move(s));
        return *this;
    }
    std::size_t pending() const { return steps_.size(); }

    std::vector<DialogSeen> seen;

private:
    std::deque<Step> steps_;
    plat::DialogHook previous_;
};

// Steps that answer a dialog the way the user would.
inline DialogScript::Step press(int id) {
    return [id](plat::Win d) { plat::click(plat::child_by_id(d, id)); };
}
inline DialogScript::Step key(int k) {
    return [k](plat::Win d) {
        plat::Win f = plat::focus_in(d);
        plat::key_press(f ? f : d, k);
    };
}

}  // namespace testing_support
