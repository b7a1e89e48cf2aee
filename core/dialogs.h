// The common dialogs: the question with "don't ask anymore", the yes-or-no
// question and the one-line input; the tip of the day and the About box.
#pragma once

#include <optional>
#include <string>

#include "platform/gui.h"

namespace core {

struct AskAnswer {
    int button;    // 1 or 2, the answer button pressed
    int dont_ask;  // 1 when "don't ask anymore" was checked
};
// Asks over the main window; the Help button opens help_topic. Empty only
// when the dialog ended without an answer. In an unattended run the question
// answers itself after a minute with the answer that changes nothing (and
// says so in the log); the replace and delete questions then keep that
// answer for the rest of the run.
std::optional<AskAnswer> dlg_ask(const std::string& question, const std::string& button1,
                                 const std::string& button2, int help_topic);

// How long an unattended question waits (tests shorten it).
void question_timeout_set_ms(int ms);

// True when "&Yes" was pressed.
bool ask_yes_no(plat::Win parent, const std::string& question);

enum EditStyle : int { edit_plain = 25, edit_masked = 44 };
// The text in the edit after "&OK" (the empty text too); empty after
// "&Cancel" or the close box.
std::optional<std::string> ask_string(plat::Win parent, const std::string& prompt, const std::string& initial,
                                      EditStyle style);

// Opens the help page of the topic; a page no program could open is told in
// the log and in a message box, with its path.
void help_show(int topic);

// Places a dialog's client area, of unchanged size, centred over the main window.
void centre_over_main(plat::Win dlg);

// False, showing nothing, when "_options_" has no "idc_behavior_show".
bool tip_of_the_day_show(plat::Win parent);
void about_show(plat::Win parent);

}  // namespace core
