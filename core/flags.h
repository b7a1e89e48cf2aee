// The flags: marks in the global facts for the work in progress and for the
// answers a dialog hands back to its caller. A name may be held more than
// once, each with its value; the first one added is found first.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct Flag {
    std::string name, value;
};

// The flags' names.
namespace flag_key {
inline constexpr std::string_view start = "start";        // a run: "update" or "synchronize"
inline constexpr std::string_view connect = "connect";    // a connect and login is under way
inline constexpr std::string_view dialup = "dialup";      // a dial-up is under way
inline constexpr std::string_view edit = "edit";          // the site the site dialog edits
inline constexpr std::string_view sheet = "sheet";        // the site dialog's page when it closed
inline constexpr std::string_view question = "question";  // "yes" when the question was answered Yes
inline constexpr std::string_view password = "pswrd";     // the text typed into the password question
}  // namespace flag_key

bool has_flag(std::string_view name);
bool has_flag(std::string_view name, std::string_view value);
// The value of the first flag of that name; every value, in order.
std::optional<std::string> flag_value(std::string_view name);
std::vector<std::string> flag_values(std::string_view name);
// The first flag of any of the names, in the order the flags were added.
std::optional<Flag> flag_first_of(std::initializer_list<std::string_view> names);

void flag_add(std::string_view name, const std::string& value);
// The first flag of that name and value goes; false when there is none.
bool flag_remove(std::string_view name, std::string_view value);
// The first flag of that name goes; its value, empty when there was none.
std::optional<std::string> flag_take(std::string_view name);
// Every flag of that name (and value) goes.
void flags_remove(std::string_view name);
void flags_remove(std::string_view name, std::string_view value);

}  // namespace core
