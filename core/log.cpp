#include <cctype>

#include "core/log.h"

#include "core/globals.h"

namespace core {

// Appended rather than put in front: GCC 12 takes the insert of a text before
// a temporary string for an overlapping copy (-Wrestrict) once inlined.
std::string two_digits(int n) {
    std::string s = n <= 9 ? "0" : "";
    s += std::to_string(n);
    return s;
}

std::string log_level_code(LogLevel level) { return two_digits(static_cast<int>(level)); }

std::string log_level_prefix(LogLevel level) {
    std::string s = "`";
    s += log_level_code(level);
    return s;
}

std::string log_printable(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string log_file_path() { return plat::path_join(plat::program_folder(), log_file_name); }

namespace {

bool level_at(const std::string& text, std::size_t pos) {
    return pos + 3 <= text.size() && text[pos] == '`' && std::isdigit(static_cast<unsigned char>(text[pos + 1])) &&
           std::isdigit(static_cast<unsigned char>(text[pos + 2]));
}

// A failed write of the log file must not stop the caller: the line still
// reached the log box, and one warning says the file is not being written.
void log_file_write(std::string text) {
    while (level_at(text, 0)) text.erase(0, 3);
    auto& gl = global_facts();
    if (!gl.log.is_open()) return;
    plat::LocalTime t = plat::now_local();
    std::string line = two_digits(t.day) + "." + two_digits(t.month) + "." + two_digits(t.year) + " " +
                       two_digits(t.hour) + ":" + two_digits(t.minute) + ":" + two_digits(t.second) + " " + text + "\n";
    bool ok = gl.log.write(line) && gl.log.flush();
    if (ok) {
        gl.log_write_warned = false;
        return;
    }
    if (!gl.log_write_warned) {
        gl.log_write_warned = true;
        log_box_add("05Error writing log file");
    }
}

}  // namespace

void log_message(const std::string& given) {
    std::string text = given;
    if (text.empty() || text[0] != '`') text = log_level_prefix(LogLevel::plain) + text;
    std::string rest = text.substr(1);
    if (rest.size() < 2 || !std::isdigit(static_cast<unsigned char>(rest[0])) ||
        !std::isdigit(static_cast<unsigned char>(rest[1])))
        return;
    log_box_add(rest);
    log_file_write(text);
}

void log_at(LogLevel level, const std::string& text) { log_message(log_level_prefix(level) + text); }

}  // namespace core
