// Fonts: a window's font and text measurement.
#pragma once

#include <string>

#include "platform/window.h"

namespace plat {

enum FontStyle : int { fs_none = 0, fs_bold = 1, fs_italic = 2, fs_underline = 4 };
struct Font {
    std::string face;  // as the program names it; mapped to an installed face
    int points = 8;
    int style = fs_none;
    bool operator==(const Font&) const = default;
};
void set_font(Win w, const Font& f);
Font font_of(Win w);
Size text_extent(const Font& f, const std::string& text);
// At least text_extent(f, text).w, and cheap for plain text (the sum of
// its characters' widths, with room to spare): tells which lines need no
// measuring.
int text_width_bound(const Font& f, const std::string& text);
// The height of text broken at word boundaries into lines at most width
// pixels wide, as a word-wrapped static text lays it out.
int text_height_wrapped(const Font& f, const std::string& text, int width);
// The ten digits are equally wide in the font, also beside other characters
// (tabular figures): texts that differ only in their digits are equally wide.
bool digits_alike(const Font& f);

}  // namespace plat
