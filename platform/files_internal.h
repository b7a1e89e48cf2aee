// What the platform's file modules share of their insides.
#pragma once

#include <string>

#include <sys/stat.h>

#include "platform/files.h"

namespace plat {

// A file's facts from what the system said of it; a link stays a link.
FileInfo info_from_stat(std::string name, const struct stat& st);

class BinFile;
// The system's descriptor of an open stream, -1 for a closed one.
int descriptor_of(const BinFile& f);

}  // namespace plat
