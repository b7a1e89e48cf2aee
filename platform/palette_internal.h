// What the loop's start needs of the colours.
#pragma once


namespace plat {

// The application's palette, from the system colour table.
void system_palette_apply();

}  // namespace plat
