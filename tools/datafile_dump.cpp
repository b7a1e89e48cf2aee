// datafile_dump FILE: prints every chain and record of a data file as source text.
#include <iostream>

#include "platform/error.h"
#include "tools/datafile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: datafile_dump FILE\n";
        return 2;
    }
    try {
        std::cout << dump_data_file(argv[1]);
    } catch (const plat::RunError& e) {
        std::cerr << "datafile_dump: " << e.what() << "\n";
        return 1;
    }
    return std::cout.flush() ? 0 : 1;
}
