// Inside the core: the clauses of the main window's handler, and the
// neighbours' operations the commands call.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/ids.h"
#include "platform/gui.h"
#include "transfer/transfer.h"

namespace app {

// The hidden child that waits for dialogs to close before a delayed task.
inline constexpr int id_scheduler_wait = 17500;

plat::Answer main_timer_clauses(plat::Win w, const plat::Event& e);  // log limits, then the scheduler
// With the main timer's start: the minutes from this one on are the
// scheduler's to look at, also those its first tick comes late for.
void scheduler_start();
plat::Answer layout_clause(plat::Win w);                              // e_size
plat::Answer site_list_clauses(plat::Win w, const plat::Event& e);   // e_control from the site list
plat::Answer command_clauses(plat::Win w, const plat::Event& e);     // e_menu

std::optional<std::string> selected_site();
// The trees of both panes go back to the chains of the site they show.
void pane_trees_save();

struct ViewItem {
    int id;
    const char* key;
};
// The View commands and their "_view_" items.
inline constexpr ViewItem view_items[] = {{core::cmd_view_local_tree, "tree"},     {core::cmd_view_remote_tree, "tree2"},     {core::cmd_view_logbox, "logbox"},
                                          {core::cmd_view_commands, "commands"}, {core::cmd_view_responses, "responses"}, {core::cmd_view_noop, "noop"}};

// What the commands call of the transfer engine and the settings dialogs.
// Tests put stand-ins in after the main window has started; each new main
// window starts with the real ones.
struct Neighbours {
    std::function<bool(transfer::FtpSession*&, std::string&)> ftp_session_get;
    std::function<void()> update_run, synchronize_run, synchronize_run_keeping_connection, transfer_stop;
    std::function<bool(int)> dialup_hangup;
    std::function<void(transfer::FtpSession*)> close_connection, ftp_session_destroy;
    std::function<bool(plat::Win)> site_dialog_open;
    std::function<void(plat::Win)> options_dialog_open;
};
Neighbours& neighbours();

}  // namespace app
