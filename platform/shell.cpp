// The shell stand-in over QProcess and the file system.
#include "platform/shell.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/loop.h"
#include "platform/process.h"

namespace plat {
namespace {

ShellHook& hook() {
    static ShellHook h;
    return h;
}

std::string& opener() {
    static std::string o = "xdg-open";
    return o;
}

bool has_scheme(const std::string& address, const std::string& scheme) {
    if (address.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
    return true;
}

std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return {};
    return buf;
}

// The page's real path when it is a regular file inside the program folder.
std::string inside_program_folder(const std::string& page) {
    std::string base = real_path(program_folder());
    std::string real = real_path(page);
    if (base.empty() || real.empty()) return {};
    if (base.back() != '/') base += '/';
    if (real.compare(0, base.size(), base) != 0) return {};
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return real;
}

}  // namespace

void set_shell_hook(ShellHook h) { hook() = std::move(h); }

bool shell_run(const std::string& program, const std::vector<std::string>& args) {
    if (hook()) return hook()(program, args);
    // The opener tells by its exit status whether a program took the file
    // (it fails when none is registered); one still running after a short
    // while has started a program of its own and is left to run.
    constexpr int opener_wait_ms = 3000;
    static std::vector<std::unique_ptr<QProcess>> still_running;
    std::erase_if(still_running, [](const auto& p) { return p->state() == QProcess::NotRunning; });
    auto proc = std::make_unique<QProcess>();
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    proc->setProgram(QString::fromStdString(program));
    proc->setArguments(list);
    proc->setStandardInputFile(QProcess::nullDevice());
    proc->setStandardOutputFile(QProcess::nullDevice());
    proc->setStandardErrorFile(QProcess::nullDevice());
    proc->start();
    if (!proc->waitForStarted(opener_wait_ms)) return false;
    if (proc->waitForFinished(opener_wait_ms))
        return proc->exitStatus() == QProcess::NormalExit && proc->exitCode() == 0;
    still_running.push_back(std::move(proc));
    return true;
}

bool shell_open(const std::string& path) {
    // An absolute path can never be taken for an option of the opener.
    if (path.empty() || path[0] != '/') return false;
    return shell_run(opener(), {path});
}

bool open_address(const std::string& address) {
    // The scheme comes first, so the opener never takes the address for an option.
    if (!has_scheme(address, "http://") && !has_scheme(address, "https://") && !has_scheme(address, "mailto:"))
        return false;
    return shell_run(opener(), {address});
}

void set_opener(const std::string& program) { opener() = program.empty() ? "xdg-open" : program; }

std::string help_page(int topic) {
    std::string folder = path_join(program_folder(), "help");
    if (topic > 0) {
        std::string page = inside_program_folder(path_join(folder, "topic" + std::to_string(topic) + ".html"));
        if (!page.empty()) return page;
    }
    return inside_program_folder(path_join(folder, "index.html"));
}

namespace {

// Help openers that still run, each with what to do should it fail.
struct HelpOpeners {
    Win watcher = no_win;
    std::map<ProcessId, std::function<void()>> failed;
};
HelpOpeners& help_openers() {
    static HelpOpeners h;
    return h;
}

Answer help_watcher_eh(Win, const Event& e) {
    if (e.kind != Ev::native || e.msg != nm_process_ended) return Answer::declined();
    auto& h = help_openers();
    auto it = h.failed.find(static_cast<ProcessId>(e.wparam));
    if (it == h.failed.end()) return Answer::declined();
    std::function<void()> failed = std::move(it->second);
    h.failed.erase(it);
    process_forget(static_cast<ProcessId>(e.wparam));
    if (e.lparam != 0 && failed) failed();
    return Answer::done();
}

Win help_watcher() {
    auto& h = help_openers();
    if (!alive(h.watcher)) {
        h.watcher = create_modeless(desktop(), "", Rect{0, 0, 0, 0}, st_invisible, help_watcher_eh);
        set_native_delivery(h.watcher, true);
    }
    return h.watcher;
}

}  // namespace

bool help_open(int topic, std::function<void()> failed) {
    std::string page = help_page(topic);
    if (page.empty()) return false;
    if (hook()) return hook()(opener(), {page});
    // The opener can take a long while to find that no program takes the
    // page: its end is watched rather than waited for.
    ProcessId p = process_start(help_watcher(), {opener(), page});
    if (p == 0) return false;
    help_openers().failed[p] = std::move(failed);
    return true;
}

}  // namespace plat
