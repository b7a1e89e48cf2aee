// The pane module's own fact tables.
#pragma once

#include "panes/panes.h"
#include "platform/facts.h"

namespace panes {

struct PaneFacts {
    plat::Facts<tree::TreeDom> temp;   // folder nodes found by a listing
    plat::Facts<tree::TreeDom> temp2;  // file leaves decided by a listing
    plat::Facts<SizeCount> files_size, newfiles_size;
    bool counting = false;  // a folder count is running
    int busy = 0;           // pane commands running, nested
    bool stop = false;      // Stop was asked for while one runs
};
PaneFacts& pane_facts();

// Info on the local selection: the file or the folder dialog.
std::optional<plat::Answer> info_command(plat::Win pane);

}  // namespace panes
