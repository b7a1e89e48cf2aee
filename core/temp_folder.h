// The "_temp" folder in the program folder: downloads to open, the probe
// file, scratch files. Made at start-up, emptied at the close.
#pragma once

#include <string>

namespace core {

std::string temp_folder();
// Readable by the owner only; an existing folder is kept and made so.
void temp_folder_create();
// Removes the files of "_temp"; sub-folders are not touched.
void temp_folder_empty();

}  // namespace core
