// Running what is pending until the windows have settled: posted messages,
// the paints and layouts they cause, and the scroll bars' layout after those.
#pragma once

#include "platform/gui.h"

namespace testing_support {

inline void settle() {
    for (int i = 0; i < 6; ++i) plat::process_pending();
}

}  // namespace testing_support
