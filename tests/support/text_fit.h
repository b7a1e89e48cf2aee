// Looks for clipped text: every shown control inside a window, its text
// measured in the font it is drawn in against the room it has.
#pragma once

#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/gui.h"
#include "platform/testing_text.h"

namespace testing_support {

namespace text_fit_detail {

inline std::string report(plat::Win w, const std::string& text, plat::Size need, plat::Size room) {
    return std::to_string(plat::id_of(w)) + " \"" + text + "\": " + std::to_string(need.w) + "x" +
           std::to_string(need.h) + " in " + std::to_string(room.w) + "x" + std::to_string(room.h);
}

inline void walk(plat::Win w, std::vector<std::string>& out) {
    for (plat::Win c : plat::children(w)) {
        if (!plat::visible(c)) continue;
        const std::string cls = plat::class_of(c);
        const plat::Rect r = plat::client_rect(c);
        if (cls == "CHECKBOX" && !plat::text(c).empty()) {
            // Its caption is drawn from x 19, its focus mark to the caption's end + 21.
            const plat::Size t = plat::text_extent(plat::font_of(c), plat::text(c));
            const plat::Size need{t.w + 22, t.h + 2};
            if (need.w > r.width() || need.h > r.height()) out.push_back(report(c, plat::text(c), need, {r.width(), r.height()}));
        } else if (cls == "VEDITDIGIT") {
            // The arrows stand over the right end of its edit.
            plat::Win field = plat::child_by_id(c, 1), arrows = plat::child_by_id(c, 2);
            plat::Win edit = field ? plat::child_by_id(field, 1) : plat::no_win;
            if (edit && arrows && !plat::text(edit).empty()) {
                const int left = plat::rect_of(field).l + plat::rect_of(edit).l + 2;
                const plat::Size need{plat::text_extent(plat::font_of(edit), plat::text(edit)).w, 0};
                const plat::Size room{plat::rect_of(arrows).l - left, 0};
                if (need.w > room.w) out.push_back(report(c, plat::text(edit), need, room));
            }
        } else if (auto fit = plat::text_fit(c)) {
            if (fit->need.w > fit->room.w || fit->need.h > fit->room.h) out.push_back(report(c, plat::text(c), fit->need, fit->room));
        }
        walk(c, out);
    }
}

}  // namespace text_fit_detail

// One line for each text that does not fit; empty when all fit.
inline std::vector<std::string> clipped_texts(plat::Win root) {
    std::vector<std::string> out;
    text_fit_detail::walk(root, out);
    return out;
}

}  // namespace testing_support
