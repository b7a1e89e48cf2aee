// Test fixtures shared by the test programs.
#pragma once

#include <string>

// A fresh temporary program folder holding "brisklane.dat", built by the same
// builder as the shipped data file: from source_text, or from the shipped
// source when source_text is empty. Folders of this run go at exit; folders
// left by earlier runs are removed once they are an hour old. Throws
// std::runtime_error when the data file cannot be built.
std::string make_program_folder(const std::string& source_text = "");
