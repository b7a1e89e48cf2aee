// Work that waits on the server or the network: a menu command, a pane's
// file command, a connect, a run, the keep-alive. Every waiting caller
// holds a WorkMarker while it waits; the close, the site switch and the
// scheduler all ask work_in_progress().
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/gui.h"

namespace core {

class WorkMarker {
public:
    WorkMarker();
    // The outermost marker carries out a close that was asked for meanwhile.
    ~WorkMarker();
    WorkMarker(const WorkMarker&) = delete;
    WorkMarker& operator=(const WorkMarker&) = delete;
};

// A marker is held, or a run, a connect or a dial-up is flagged.
bool work_in_progress();
// The site the work is for: the connected site, else the one selected when
// the outermost marker was taken.
std::string work_site();
// When a marker is held: asks the work to stop (once, however often the
// close is asked for) and keeps the close for the moment the outermost
// marker ends; true when the close must wait. A flag left over with no
// marker held does not hold the close.
bool close_must_wait(plat::Win main);
// The close waits for the work: questions are answered as cancelled.
bool close_requested();

// While one lives, the work is a scheduled task that nobody watches: its
// questions answer themselves after a while and it asks for no password.
class UnattendedRun {
public:
    UnattendedRun();
    ~UnattendedRun();
    UnattendedRun(const UnattendedRun&) = delete;
    UnattendedRun& operator=(const UnattendedRun&) = delete;
};
bool unattended_run();
// The answer a question of this unattended run keeps for the rest of it,
// by the question's help topic.
std::optional<int> unattended_answer(int help_topic);
void unattended_answer_keep(int help_topic, int button);

}  // namespace core
