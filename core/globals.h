// The global facts every subsystem shares, and the open data and log files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/flags.h"
#include "core/mainwin_link.h"
#include "platform/facts.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "platform/store.h"

namespace tree { class TreeObject; }
namespace transfer { class FtpSession; }

namespace core {

using plat::Win;

enum class ButtonState { up, down, disabled, undermouse };

struct ButtonCharacteristics {
    int button_id;
    int bitmap_id;
    int zero;
    ButtonState state;
    int command;
    std::string text;
};

struct TooltipPoint {
    int x, y;
};

struct ButtonTooltipWindows {
    Win hint, hint_text;
};

struct TreeObjects {
    tree::TreeObject* local;
    tree::TreeObject* remote;
};

struct FtpSessionFact {
    transfer::FtpSession* session;
    std::string site;
};

struct FileProgress {
    std::uint64_t size, done, mark;
};

struct WholeProgress {
    std::uint64_t done, all;
};

struct Globals {
    plat::Facts<Flag> flag;
    plat::Facts<ButtonCharacteristics> button_characteristics;
    plat::Facts<int> button_tooltip_timer;
    plat::Facts<TooltipPoint> button_tooltip_now;
    plat::Facts<ButtonTooltipWindows> button_tooltip_windows;
    plat::Facts<TreeObjects> treeobject;
    plat::Facts<FtpSessionFact> ftp_session;
    bool ftp_session_confused = false;
    plat::Facts<FileProgress> file_progress;
    plat::Facts<WholeProgress> whole_progress;

    // Open from the start-up to the shutdown.
    std::unique_ptr<plat::Store> data;
    plat::TextFile log;
    bool log_write_warned = false;
    Win main = plat::no_win;
    Win site_list = plat::no_win;
    Win status_line = plat::no_win;
    int main_timer = 0;
    MainWindowLink link;
};

Globals& global_facts();
// Starts a fresh set of facts, the global ones and every module's own
// (each main window, and each test).
void globals_reset();

// The lifetime of a module's facts is that of the global facts: made on
// first use, started afresh by globals_reset().
std::uint64_t facts_generation();
template <class T>
T& module_facts() {
    static std::unique_ptr<T> facts;
    static std::uint64_t made_in = 0;
    if (!facts || made_in != facts_generation()) {
        facts = std::make_unique<T>();
        made_in = facts_generation();
    }
    return *facts;
}

}  // namespace core
