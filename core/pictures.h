// The picture cache, the image codes and the program's bitmaps and icons.
#pragma once

#include <optional>
#include <string>
#include "platform/draw.h"
#include "platform/gui.h"

namespace core {

// The error a missing bitmap raises.
inline constexpr int err_bitmap_missing = 8101;

// A bitmap of the resources with its key colour, pure green, replaced by the
// background it is drawn on.
plat::Picture picture_get(int bitmap_id, plat::Colour background);
std::optional<plat::Picture> picture_find(int bitmap_id, plat::Colour background);
// The two-colour face: key colour pixels become `second`, all others `first`.
plat::Picture picture2_get(int bitmap_id, plat::Colour first, plat::Colour second);
// A bitmap of the resources, as drawn; throws when there is none.
plat::Picture bitmap_resource(int id);
// Icon number `index` of the program (its window icon is the first), in its
// small (16 x 16) or large (32 x 32) form; null when there is none.
plat::Picture program_icon(int index, bool small);
void pictures_destroy_all();

// Image codes: two digits naming one of the small pictures ("00" is none).
std::optional<int> image_code_bitmap(const std::string& code);
// Draws the code's picture with its top-left corner at (x, y); "00" draws
// nothing and succeeds; false for a code without a picture.
bool image_code_draw(int x, int y, const std::string& code, plat::Colour background, plat::Win w);
bool image_code_draw(plat::Dc& dc, int x, int y, const std::string& code, plat::Colour background);

}  // namespace core
