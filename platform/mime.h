// What kind of file a file is, by its name and by its content.
#pragma once

#include <string>

namespace plat {

// True when the file's type, told by its name or by its first bytes, is a
// program, a script or a desktop launcher: opening it would run code.
bool file_runs_code(const std::string& path);

}  // namespace plat
