// Folder roots from the mount table, and plain absolute paths over POSIX.
#include "platform/folders.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"

namespace plat {
namespace {

// Lists the folder roots found in the mount table and makes paths absolute and plain. folder_roots
// splits each line of the table, undoes its escapes, keeps network mounts and volumes in the usual
// places, and puts "/" in front. The table's own path is a shared static string, empty for the
// system's table, which set_mount_table changes for later calls. absolute_path works on the text
// alone, so ".." does not follow links and the path need not exist.
std::string& mount_table() {
    static std::string path;
    return path;
}

std::string current_dir() {
    std::string buf(PATH_MAX, '\0');
    // getcwd fails, for example, when the current folder has been removed; "/" then stands in for
    // it.
    if (!::getcwd(buf.data(), buf.size())) return "/";
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

// The mount table writes a blank, tab, newline and backslash as "\040" and
// the like.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bound makes sure that three characters follow. In "My\040Disk" the octal 040 is 32,
        // a blank, and the three digits are skipped.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool is_network_type(const std::string& type) {
    static const char* const types[] = {"cifs", "smb3", "smbfs", "nfs", "nfs4", "ncpfs", "afs", "davfs", "fuse.sshfs", "sshfs", "9p"};
    return std::any_of(std::begin(types), std::end(types), [&](const char* t) { return type == t; });
}

bool strictly_under(const std::string& path, const std::string& folder) {
    // "/media/usb" is under "/media"; "/media", "/media/" and "/mediax" are not.
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string user_name() {
    if (const struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    return {};
}

}  // namespace

std::string absolute_path(const std::string& path) {
    std::string p = path;
    // "//server/share" counts as a network path, "///x" does not.
    const bool network = p.size() > 2 && p[0] == '/' && p[1] == '/' && p[2] != '/';
    if (p.empty() || p[0] != '/') p = current_dir().append("/").append(path);
    std::vector<std::string> parts;
    std::stringstream in(p);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A network path keeps its server; the root keeps itself.
            if (!parts.empty() && !(network && parts.size() == 1)) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    // With the "/" put before each part this makes the leading "//": "//server/a/../.." ends as
    // "//server".
    if (network) out.push_back('/');
    for (const auto& s : parts) {
        out.push_back('/');
        out.append(s);
    }
    if (out.empty()) out.push_back('/');
    // PATH_MAX counts the closing zero, so a result of exactly that length is too long already.
    if (out.size() >= PATH_MAX) throw RunError(err_path_too_long, "path too long");
    return out;
}

bool dir_enterable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void set_mount_table(const std::string& path) { mount_table() = path; }

std::vector<FolderRoot> folder_roots() {
    std::vector<FolderRoot> roots;
    const std::string user = user_name();
    std::ifstream in(mount_table().empty() ? "/proc/self/mounts" : mount_table());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string source, point, type;
        // Splitting at blanks works because blanks inside names are still escaped here; unescape
        // has to come after it.
        if (!(f >> source >> point >> type)) continue;
        source = unescape(source);
        point = unescape(point);
        if (point.empty() || point[0] != '/' || point == "/") continue;
        const bool network = is_network_type(type);
        const bool volume = strictly_under(point, "/media") || strictly_under(point, "/mnt") ||
                            (!user.empty() && strictly_under(point, "/run/media/" + user));
        if (!network && !volume) continue;
        // When several mounts share a point, the first one listed that passed the filters stays.
        if (std::any_of(roots.begin(), roots.end(), [&](const FolderRoot& r) { return r.path == point; })) continue;
        roots.push_back(FolderRoot{point, network ? point + " (" + source + ")" : point, network, source});
    }
    std::sort(roots.begin(), roots.end(), [](const FolderRoot& a, const FolderRoot& b) { return a.path < b.path; });
    roots.insert(roots.begin(), FolderRoot{"/", "/", false, ""});
    return roots;
}

}  // namespace plat
