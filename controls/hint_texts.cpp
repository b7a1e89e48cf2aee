// The hint texts: what a command or a field of the site dialog does, in a sentence.
#include <map>

#include "controls/controls.h"

namespace controls {

namespace {

// Turns a numeric id into the sentence shown as its hint. Two fixed tables, one for commands and
// one for the controls of the site dialog, are each built on first use and then only read.
// hint_text asks them in turn, with the menu captions between them, and the first match wins. The
// two tables share no id, so their order matters only against the menu captions. The result is a
// string of the caller's own.
const std::map<int, const char*>& command_hints() {
    // Built once, on the first call, which the language guards even when several threads make it
    // together. The map sorts by id, so entries may stand in any order; of two with the same id
    // the first would stay and the second be dropped silently.
    static const std::map<int, const char*> table = {
        {10208, "Add new site"},
        {10218, "Update site"},
        {10219, "Synchronize site"},
        {10220, "Synchronize and update site"},
        {10221, "Stop site processing"},
        {10216, "Connect and login to remote site"},
        {10217, "Break current connection"},
        {10211, "Edit site preferences"},
        {10212, "Delete selected site"},
        {10213, "General options"},
        {10214, "Close the program"},
        {10181, "Display \"tip of the day\" dialog"},
        {10261, "Read program help"},
        {10262, "General information about program"},
        {10224, "New file is to be uploaded to the remote server in the next update-session"},
        {10225, "Held file is not to be uploaded to the remote server until user manually change its status"},
        {10226, "File is successfully uploaded to the remote server"},
        {10227, "File has been downloaded from the remote server"},
        {10228, "Upload local file or folder to selected folder on remote server"},
        {10229, "Delete selected local file or folder"},
        {10230, "Open local file by program associated with its extention"},
        {10232, "After choosing this item all files in selected folder become new and be uploaded to remote server "
                "in the next update-session"},
        {10233, "After choosing this item all files in selected folder become held and not be uploaded to remote "
                "server until user manually change their status"},
        {10235, "After choosing this item all files in selected folder and all subfolders become new and be "
                "uploaded to remote server in the next update-session"},
        {10236, "After choosing this item all files in selected folder and all subfolders become held and not be "
                "uploaded to remote server until user manually change their status"},
        {10237, "Rescan selected local folder and update information about files"},
        {10238, "Display general information about local file or folder"},
        {10239, "Download remote file or folder to selected local folder"},
        {10240, "Rename remote file"},
        {10241, "Delete selected remote file or folder"},
        {10242, "Download selected remote file to temporary directory and open it by program associated with its "
                "extention"},
        {10243, "Create subdirectory in selected remote folder"},
        {10244, "Rescan selected remote folder and update information about files"},
        {10250, "Toggle local folder tree window"},
        {10251, "Toggle remote folder tree window"},
        {10252, "Toggle logbox"},
        {10254, "Toggle displaying sent FTP commands on logbox"},
        {10255, "Toggle displaying received FTP responses on logbox"},
    };
    // The table lives until the program's static objects are destroyed, so hint_text can keep an
    // iterator into it without copying anything.
    return table;
}

// A text here is reached only for an id that has neither a command hint nor a menu item. Giving an
// entry an id that is also in command_hints would hide its text for good.
const std::map<int, const char*>& site_control_hint() {
    // The values point to string literals, which last as long as the program. A null pointer must
    // not be entered, as hint_text builds a std::string from whatever it finds.
    static const std::map<int, const char*> table = {
        {10155, "Site name"},
        {10156, "Path to local site folder"},
        {10151, "Add new item to typelist"},
        {10152, "Edit selected item on typelist"},
        {10153, "Delete selected item on typelist"},
        {10148, "Browse subdirectories tree"},
        {10150, "File types configuration (typelist)"},
        {10149, "Toggle processing all subdirectories tree"},
        {10133, "Remote server address"},
        {10136, "Initial directory on remote server"},
        {10134, "Your personal FTP-account login"},
        {10135, "Identification password"},
        {10137, "Port number to set ftp-connection on"},
        {10144, "Toggle proxy server use"},
        {10142, "Proxy server address"},
        {10143, "Proxy server port to set connection on"},
        {10131, "Fill password automatically or ask for every session"},
        {10130, "Toggle passive data files transfer"},
        {10138, "How many times program will try to connect with server"},
        {10139, "Indicates how much time program should wait for server's response"},
        {10107, "Difine time difference automatically"},
        {10108, "Use value from edit field as time difference"},
        {10111, "Value of this field can be used as time difference"},
        {10112, "When time difference is calculated, the radiobutton will be automatically set on \"take from "
                "field\" posission"},
        {10114, "Toggle scheduler task #1 on/off"},
        {10115, "Time scheduler task #1 is activated"},
        {10113, "Action to be performed by scheduler task #1"},
        {10117, "Toggle scheduler task #2 on/off"},
        {10119, "Time scheduler task #2 is activated"},
        {10118, "Action to be performed by scheduler task #2"},
        {10121, "Toggle scheduler task #3 on/off"},
        {10123, "Time scheduler task #3 is activated"},
        {10122, "Action to be performed by scheduler task #3"},
        {10015, "When you start to explore remote folder tree, program will automatically try to set connection "
                "with remote server"},
        {10016, "When you start to explore remote folder tree, program will take information from remote folder "
                "cache"},
        {10017, "When you start to explore remote folder tree, program will ask your confirmation to connect to "
                "remote server or take information from cache"},
        {10019, "Automatically refresh folders information when you explre remote folder tree"},
        {10018, "Save remote folders information so you can explore remote folder tree being offline"},
        {10012, "Keep connection with remote server alive when site processing is completed"},
        {10011, "Break connection with remote server when site processing is completed"},
        {10013, "When site processing is comleted, program will ask your confirmation to break connection with "
                "remote server or keep it alive"},
        {10014, "Delay between sending \"NOOP\" commands to let the server know you are still connected to avoid "
                "idle timeouts"},
        {10020, "Toggle setting dialup-connection with Internet when trying to connect to remote server if it is "
                "still not established"},
        {10021, "Which dialup-connection account to use"},
        {10023, "Break dialup-connection with Internet when disconnecting from remote server"},
        {10022, "How many times program should try to set dialup-connection with Internet"},
        {10024, "Delay in seconds between unsuccessful attempts to set dialup-connection with Internet"},
    };
    // The reference is const, so a lookup has to use find: operator[] inserts missing ids and
    // would not compile here.
    return table;
}

}  // namespace

// Tells two kinds of absence apart: an id below 10 that no source claims gives a present but empty
// string, any other unknown id gives nullopt, so a caller must test the optional before the text.
// For 10208 the first table answers "Add new site". 10155 misses there and, unless a menu item has
// that id, comes out of the site table as "Site name".
std::optional<std::string> hint_text(int id) {
    if (auto it = command_hints().find(id); it != command_hints().end()) return it->second;
    // A command without a sentence of its own falls back to its menu caption: 10231 is not in the
    // command table, so it gets a text here only if menu_item_info knows it.
    if (auto m = menu_item_info(id)) return m->caption;
    if (auto it = site_control_hint().find(id); it != site_control_hint().end()) return it->second;
    // The site dialog's OK, Cancel and Help buttons have no hint.
    if (id < 10) return std::string();
    // Reached by ids of 10 and up that no source knows, such as 10000 when it is no menu item.
    return std::nullopt;
}

}  // namespace controls
