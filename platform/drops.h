// Files dropped from the desktop: a window that accepts them gets the drop
// notice (nm_dropfiles, posted) whose wparam is the drop's handle; the
// handle gives the dropped paths and the drop point until it is finished.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/draw.h"
#include "platform/window.h"

namespace plat {

constexpr std::uint32_t nm_dropfiles = 0x233;
using DropHandle = std::uintptr_t;

// Whether the window takes files dropped onto it (or onto a child of it that
// takes none itself). A window that does not refuses the drag. The notice
// reaches its handler once native delivery is on.
void drag_accept_files(Win w, bool accept);
bool drag_accepts_files(Win w);

// The path of the index-th dropped file (0 upward), whole, in UTF-8;
// nullopt past the last one or for a handle that is finished or unknown.
std::optional<std::string> drag_query_file(DropHandle h, std::size_t index);
// Where the drop happened, in the client pixels of the window that took it.
std::optional<Point> drag_query_point(DropHandle h);
// The handle is done with; its paths are gone.
void drag_finish(DropHandle h);

}  // namespace plat
