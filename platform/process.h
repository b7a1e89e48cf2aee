// Starting a program as a separate process with an event when it ends.
// Programs get an argument list, never a command line: no shell runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {

using ProcessId = std::uint32_t;  // 0 = no process; never reused within a run

// The native message that tells the notified window of a process's end:
// wparam is the process, lparam its exit status (-1 when it was killed or
// crashed). The window needs native delivery on (set_native_delivery).
constexpr std::uint32_t nm_process_ended = 0x8101;

// Starts argv[0] (looked up on PATH when it holds no "/") with the rest of
// argv as its arguments. Its standard output is read through a pipe and kept;
// its standard error and input go nowhere. `notify` is told when it ends.
// 0 when it cannot be started.
ProcessId process_start(Win notify, const std::vector<std::string>& argv);
bool process_running(ProcessId p);
// What the process wrote to its standard output so far (all of it once its
// end has been told).
std::string process_output(ProcessId p);
// Ends the process at once; its end is told as for any other end.
void process_kill(ProcessId p);
// Kills the process if it still runs and forgets it; no event follows.
void process_forget(ProcessId p);

}  // namespace plat
