// Until the runs are built they have nothing to do.
#include "core/globals.h"
#include "core/statusline.h"
#include "transfer/transfer.h"

namespace transfer {

void update_run() {}

void synchronize_run() {}

void transfer_stop() { core::status_text_set(""); }

}  // namespace transfer
