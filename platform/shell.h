// Opening files and addresses with the desktop's programs, and the help pages.
// Programs are started with argument lists only: no shell, no command strings.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

// Starts program with args as a separate process; false when it cannot
// start or soon ends with a failure (an opener with no program for the file).
bool shell_run(const std::string& program, const std::vector<std::string>& args);
// Opens a file (an absolute path) with the desktop's registered program.
bool shell_open(const std::string& path);
// Opens a web or mail address with the desktop's program for it; only
// http:, https: and mailto: addresses are opened.
bool open_address(const std::string& address);
// The desktop's opener, handed the file or address as its one argument;
// "xdg-open" unless set (tests set a recorder; empty sets it back).
void set_opener(const std::string& program);

// The help stand-in: the HTML pages in the "help" folder of the program
// folder, one page per topic number ("topic25.html"), "index.html" for the
// contents (topic 0) and for a topic without a page of its own. A page is
// opened only when it really lies inside the program folder. The opener is
// not waited for: false when there is no page or the opener cannot start;
// when it ends with a failure later, `failed` is called from the event loop.
bool help_open(int topic, std::function<void()> failed = {});
std::string help_page(int topic);  // the page help_open would open, "" when none

// Tests see what would be started here instead of starting it.
using ShellHook = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
void set_shell_hook(ShellHook h);

}  // namespace plat
