// Message boxes.
#pragma once

#include <functional>
#include <string>

#include "platform/window.h"

namespace plat {

enum class Icon { none, info, warning, stop, question };
enum class Buttons { ok, ok_cancel, yes_no, yes_no_cancel };
enum BoxAnswer : int { ans_ok = 1, ans_cancel = 2, ans_yes = 6, ans_no = 7 };
int message_box(Win parent, const std::string& text, const std::string& title, Icon icon, Buttons buttons);

// What a message box asks, and what answers it in place of the user
// (platform/testing.h installs it).
struct MessageBoxInfo {
    Win parent;
    std::string text, title;
    Icon icon;
    Buttons buttons;
};
using MessageBoxHook = std::function<int(const MessageBoxInfo&)>;

}  // namespace plat
