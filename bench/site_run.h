// What the benches of whole runs share: a site as the data file holds it,
// the program's main window in a program folder of its own, the Update run
// and what its log says, timed with the processor time it took.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench_util.h"
#include "bench/site_chains.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "platform/controls.h"
#include "platform/gui.h"
#include "platform/loop.h"
#include "platform/secrets.h"
#include "platform/term.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "tests/support/ftp_servers.h"
#include "tools/datafile.h"
#include "tree/tree.h"

namespace bench {

// User and system time of `who` (RUSAGE_SELF, RUSAGE_CHILDREN) so far.
inline double cpu_now(int who) {
    struct rusage r {};
    ::getrusage(who, &r);
    return cpu_seconds(r);
}

// The log file from byte `from` on, line by line without date and time.
inline std::vector<std::string> log_lines(const std::string& path, std::size_t from) {
    core::global_facts().log.flush();
    std::string text = file_from(path, from);
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        std::size_t cut = line.find(' ', line.find(' ') + 1);  // "15.12.2026 10:56:53 message"
        out.push_back(cut == std::string::npos ? line : line.substr(cut + 1));
        pos = end + 1;
    }
    return out;
}

inline std::size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

inline std::size_t files_under(const std::string& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        n += it->is_regular_file();
    return n;
}

// The password typed into its question; any other dialog closed at once.
inline void answer_password_question() {
    plat::set_dialog_hook([](plat::Win d) {
        plat::Win field = plat::child_by_id(d, 11001);
        if (field == plat::no_win) return;
        plat::set_text(field, ftp_test::Vsftpd::password);
        plat::click(plat::child_by_id(d, 1));
    });
}

struct UpdateRun {
    double seconds = -1;  // -1: the run did not finish
    double cpu = 0;       // user and system time, the program's own and its children's
    std::size_t sent = 0;
    std::vector<std::string> lines;  // what it logged
};
// The Update command of the site selected in `main`, to its end; what it
// logged is read from `log_path`, from where the file ended before it.
inline UpdateRun update_run(plat::Win main, const std::string& log_path) {
    core::global_facts().log.flush();
    std::size_t mark = file_size(log_path);
    UpdateRun run;
    const double cpu0 = cpu_now(RUSAGE_SELF) + cpu_now(RUSAGE_CHILDREN);
    auto t = Clock::now();
    plat::send(main, plat::Event::menu(core::cmd_update));
    const double s = seconds_since(t);
    run.cpu = cpu_now(RUSAGE_SELF) + cpu_now(RUSAGE_CHILDREN) - cpu0;
    run.lines = log_lines(log_path, mark);
    run.sent = count_prefix(run.lines, "Sending ");
    if (count_prefix(run.lines, "Updating finished") == 0) {
        for (std::size_t i = run.lines.size() > 8 ? run.lines.size() - 8 : 0; i < run.lines.size(); ++i)
            std::fprintf(stderr, "log: %s\n", run.lines[i].c_str());
        return run;
    }
    run.seconds = s;
    return run;
}

// The real program, headless: its main window in `program`, whose data file
// is the shipped one and `sites`; the password typed into its question, any
// other dialog closed at once, message boxes answered OK and kept.
class Program {
public:
    // False, and the reason on standard error, when the data file cannot be made.
    bool start(const std::string& program, const std::string& sites) {
        std::string error;
        if (!build_data_file(ftp_test::read_file(std::string(BL_SOURCE_DIR) + "/resources/brisklane_dat.txt") + sites,
                             program + "/brisklane.dat", error)) {
            std::fprintf(stderr, "data file: %s\n", error.c_str());
            return false;
        }
        answer_password_question();
        plat::set_message_box_hook([this](const plat::MessageBoxInfo& m) {
            boxes.push_back(m.text);
            return plat::ans_ok;
        });
        plat::set_program_folder(program);
        main_ = app::main_window_create();
        plat::process_pending();
        core::cfgi_replace("_options_", core::key::behavior_show, 0);  // no tip of the day
        // The log file keeps every line of the runs, for counting what they
        // sent; the log box is cleared at its limit as the shipped options say.
        core::cfgi_replace("_options_", core::key::log_clear_logfile, 0);
        log_path_ = program + "/brisklane.log";
        return true;
    }

    // The site chosen as the user would: its line in the list.
    void select_site(const std::string& site) const {
        plat::Win list = core::global_facts().site_list;
        for (int i = 0; i < plat::list_count(list); ++i)
            if (plat::list_item(list, i) == site) plat::list_select(list, i);
        plat::send(main_, plat::Event::control(core::id_site_list, list, plat::Note::selchanged));
    }

    using Run = UpdateRun;
    // The Update command of the selected site, to its end.
    Run update() const { return update_run(main_, log_path_); }

    void close() {
        plat::request_close(main_);
        plat::process_pending();
    }

    const std::string& log_path() const { return log_path_; }
    std::vector<std::string> boxes;

private:
    plat::Win main_ = plat::no_win;
    std::string log_path_;
};

}  // namespace bench
