// datafile_build SOURCE OUT: makes the data file OUT from the source text SOURCE.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/datafile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: datafile_build SOURCE OUT\n";
        return 2;
    }
    const std::string source = argv[1], out = argv[2];
    // Binary mode passes line ends through unchanged; the parser trims the carriage return of a CR
    // LF line.
    std::ifstream in(source, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) {
        std::cerr << "datafile_build: cannot read " << source << "\n";
        return 1;
    }
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // existing. With ec given, a failed lookup does not throw but counts as not existing.
    if (std::filesystem::exists(std::filesystem::symlink_status(out, ec))) {
        std::cerr << "datafile_build: " << out << " already exists; it is not overwritten\n";
        return 1;
    }
    std::string error;
    if (!build_data_file(text.str(), out, error)) {
        std::cerr << "datafile_build: " << source << ": " << error << "\n";
        return 1;
    }
    return 0;
}
