// The log: every message goes through log_message, to the log box and the log file.
#pragma once

#include <string>
#include <string_view>

namespace core {

// A text that begins with a back-quote and two digits carries its level;
// any other text is level 00.
void log_message(const std::string& text);
std::string two_digits(int n);

// The levels: the two digits after a log text's back-quote, which also
// name the picture the log box draws beside the line.
enum class LogLevel { plain = 0, retry = 1, error = 5, sent = 6, received = 7, info = 8, sending = 9, receiving = 11 };
// The level's two digits ("05"); with the back-quote in front ("`05"), the
// start of a log text of that level.
std::string log_level_code(LogLevel level);
std::string log_level_prefix(LogLevel level);
// log_message of text at that level.
void log_at(LogLevel level, const std::string& text);
// A name or path as a log line shows it: each control byte as \xNN.
std::string log_printable(std::string_view text);

inline constexpr const char* log_file_name = "brisklane.log";
// The log file, in the program folder.
std::string log_file_path();

}  // namespace core
