// One line of plain text drawn from the glyphs and advances the text layout
// gave for the same letters before: a busy log draws thousands of lines of
// a few dozen letters, and laying each out in full cost more than all else
// it draws. Inside the platform only.
#pragma once

#include <QFont>
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <string_view>

namespace plat {

// Draws `text` at the left of `r` (at its top, or centred in its height),
// clipped to `r` when `clip`, in the painter's pen, with the same pixels
// the painter's drawText gives for a single line; false, having drawn
// nothing, for a text this cannot draw (a letter outside printable ASCII, a
// ligature, a font with underline or strike-out): the caller draws it in full.
bool draw_plain_line(QPainter* p, const QFont& font, const QRect& r, bool vcenter, bool clip, std::string_view text);

// For the tests: how many lines (and pairs of letters) went through the
// text layout to be learnt; and every line left to the full layout.
std::uint64_t text_runs_laid_out();
void text_runs_off(bool off);

}  // namespace plat
