// The dialog package and the tab package: modal dialogs opened with typed
// field values, read while open and after closing, and dialogs whose
// controls come in sheets behind a row of tabs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/dialogs.h"
#include "platform/gui.h"

namespace plat {

// The value kinds a field can have.
struct CustomValue {  // the program's own classes: text, and a check box's state
    std::string text;
    std::intptr_t number = 0;
    bool operator==(const CustomValue&) const = default;
};
struct ChoiceValue {  // a drop-down list: its items and the selected position
    std::vector<std::string> items;
    int position = -1;
    std::string selected;  // read back: the selected item's text
};
struct EditChoiceValue {  // a combo box with an edit: its list and its text
    std::vector<std::string> items;
    std::string text;
};
struct ListValue {  // a list box: its items and the selected row (-1 none)
    std::vector<std::string> items;
    int selection = -1;
};
struct RadioValue {  // a radio group: the checked button and every button of it
    int checked = 0;
    std::vector<int> ids;
};
using FieldValue = std::variant<CustomValue, ChoiceValue, EditChoiceValue, ListValue, RadioValue>;

struct DlgField {
    int id;  // a radio group is known by its first button's id
    FieldValue value;
};

// The values of every field, sheets included, by id.
struct DlgValues {
    std::map<int, FieldValue> fields;
};

struct DlgResult {
    int button = 0;  // 1 OK, 2 Cancel, 0 closed otherwise
    DlgValues values;
};

// Opens t modally over parent (an empty title keeps the template's) with
// the fields' initial values; h gets every event. Returns once closed.
DlgResult dlgpkg_open(Win parent, const DlgTemplate& t, const std::string& title, const std::vector<DlgField>& fields,
                      Handler h);

// Reading and writing fields of an open dialog. A custom value's number is
// the state of a check box and 0 for any other control; writing one changes
// only the state of a check box and only the text of anything else.
CustomValue dlgpkg_field_custom(Win dialog, int id);
void dlgpkg_set_custom(Win dialog, int id, const std::string& text, std::intptr_t number);
int dlgpkg_field_radio(Win dialog, int first_id);  // 0 when none is checked
void dlgpkg_set_enabled(Win dialog, const std::vector<std::pair<int, bool>>& states);
// The values every field of the open dialog holds now.
DlgValues dlgpkg_values_now(Win dialog);

// Reading the final values; an id without a value of that kind raises
// err_no_field.
constexpr int err_no_field = 9002;
CustomValue dlgpkg_result_custom(const DlgValues& v, int id);
int dlgpkg_result_radio(const DlgValues& v, int first_id);
ChoiceValue dlgpkg_result_choice(const DlgValues& v, int id);  // selected text and position
std::string dlgpkg_result_edit_choice(const DlgValues& v, int id);
ListValue dlgpkg_result_list(const DlgValues& v, int id);

// ---- the tab package ----

// The window class of the tab control, for a template item.
const char* tab_control_class();

struct TabSheet {
    int number;  // the caller's; sheets are named by it only
    std::string title;
    DlgTemplate layout;  // its items, in dialog units inside the sheet
    std::vector<DlgField> fields;
};

// Builds every sheet inside the tab control tab_id of dialog, in font, and
// shows initial (the first sheet when there is no such number). A change of
// sheet sends the dialog e_user(shown, 0), shows the new one and sends
// e_user(new, 1), also for the initial sheet.
void tabpkg_create(Win dialog, int tab_id, const Font& font, const std::vector<TabSheet>& sheets, int initial);
void tabpkg_select(Win dialog, int tab_id, int number);
int tabpkg_current(Win dialog, int tab_id);  // 0 without sheets
std::vector<int> tabpkg_sheet_controls(Win dialog, int number);
std::vector<int> tabpkg_all_controls(Win dialog);
// The tab titles in order and where each tab lies, in the tab control's pixels.
std::vector<std::pair<std::string, Rect>> tabpkg_tabs(Win dialog, int tab_id);

}  // namespace plat
