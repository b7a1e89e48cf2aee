// The pane borders between the folder panes and the log box.
#include "core/core.h"
#include "core/mainwin.h"

namespace core {

plat::Answer borderline_eh(plat::Win, const plat::Event&) { return plat::Answer::declined(); }

}  // namespace core
