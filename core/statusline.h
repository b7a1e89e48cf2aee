// The status line: its text, hint, picture and the two progress rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gui.h"

namespace core {

// False, changing nothing, for a log text cut short after its back-quote.
bool status_text_set(const std::string& text);
void status_hint_show(const std::string& text);
void status_icon_set(const std::string& code);
// The speed field: bytes moved now, at this many bytes a second when that
// can be told yet. A second without bytes shows "0 b/s".
void speed_moved(std::optional<std::int64_t> bytes_per_second);
// Back to "0 b/s", nothing moving: the run has ended.
void speed_clear();
int speed_watch_timer();  // the status line's timer for it, 0 when none runs
// The progress rows: the current file above, the whole run below.
void progress_file_set(std::uint32_t done, std::uint32_t total);
void progress_whole_set(std::uint32_t done, std::uint32_t total);

plat::Answer statusline_eh(plat::Win w, const plat::Event& e);  // the status line 19000
plat::Answer progress_eh(plat::Win w, const plat::Event& e);    // "MYPROGRESS", its progress rows

}  // namespace core
