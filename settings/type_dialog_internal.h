// The Type dialog's handler and the rules it keeps the permission text and
// boxes in step by.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/gui.h"

namespace settings {

plat::Answer dlg_type_eh(plat::Win w, const plat::Event& e);

// The weight of a permission box in the permission number.
std::optional<int> chmod_box_weight(int control_id);
// Positions in the drop-down lists: the two action lists share one table.
std::optional<int> type_action_index(const std::string& word);
std::optional<int> type_mode_index(const std::string& word);
// The text with every non-digit removed; "-no-" and "" stay as they are.
std::string chmod_text_filter(const std::string& text);
// The text as a decimal whole number, 0 when it is none.
long long chmod_text_value(const std::string& text);
// The bit of a weight in the remainder, and what remains.
std::pair<int, long long> chmod_weight_take(long long remainder, int weight);

}  // namespace settings
