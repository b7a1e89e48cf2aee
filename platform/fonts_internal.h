// What the platform's drawing and windows need of the fonts' insides.
#pragma once

#include "platform/fonts.h"

class QFont;

namespace plat {

QFont font_to_qfont(const Font& f);

}  // namespace plat
