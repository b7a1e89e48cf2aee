// The log: every message goes through log_message, to the log box and the log file.
#pragma once

#include <string>

namespace core {

// A text that begins with a back-quote and two digits carries its level;
// any other text is level 00.
void log_message(const std::string& text);
std::string two_digits(int n);

inline constexpr const char* log_file_name = "brisklane.log";
// The log file, in the program folder.
std::string log_file_path();

}  // namespace core
