// The session tests' fixture: the real main window in a program folder
// whose data file holds sites, and helpers that act while a session waits.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "platform/controls.h"
#include "platform/gui.h"
#include "platform/loop.h"
#include "platform/secrets.h"
#include "platform/window.h"
#include "tests/support/dialog_script.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "transfer/transfer.h"

namespace session_test {

inline std::string quoted(const std::string& s) { return plat::Term::Text(s).to_text(); }

// A site's connection settings: `over` replaces the value of a key (its
// item goes first, and the first item of a key counts).
inline std::string site_config(std::map<std::string, std::string> over) {
    std::map<std::string, std::string> text = {
        {core::key::ftp_host, "127.0.0.1"},  {core::key::ftp_port, "21"},           {core::key::ftp_proxy_host, ""},
        {core::key::ftp_proxy_port, "0"},    {core::key::ftp_retries, "1"},         {core::key::ftp_timeout, "10"},
        {core::key::ftp_username, "user"},   {core::key::ftp_password, ""},         {core::key::connection_noop, "90"},
        {core::key::connection_account, ""}, {core::key::connection_attempts, "1"}, {core::key::connection_delay, "10"},
        {core::key::ftp_remotedir, "/"}};
    std::map<std::string, std::string> ints = {{core::key::ftp_proxy_use, "0"},
                                               {core::key::ftp_password_remember, "0"},
                                               {core::key::ftp_passive, "1"},
                                               {core::key::connection_dialup, "0"}};
    std::string out;
    for (auto& [k, v] : over) {
        if (ints.count(k)) ints[k] = v;
        else text[k] = v;
    }
    for (const auto& [k, v] : text) out += "cfg(" + quoted(k) + "," + quoted(v) + ")\n";
    for (const auto& [k, v] : ints) out += "cfgi(" + quoted(k) + "," + v + ")\n";
    return out;
}

// Types text into the password question and presses OK.
inline testing_support::DialogScript::Step type(const std::string& text) {
    return [text](plat::Win d) {
        plat::set_text(plat::child_by_id(d, 11001), text);
        plat::click(plat::child_by_id(d, 1));
    };
}

// A hidden window whose short timer runs `tick` while the program waits.
class Driver {
public:
    explicit Driver(std::function<void()> tick) : tick_(std::move(tick)) {
        win_ = plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, 0, 0}, plat::st_invisible,
                                     [this](plat::Win, const plat::Event& e) {
                                         if (e.kind != plat::Ev::timer) return plat::Answer::declined();
                                         tick_();
                                         return plat::Answer::done();
                                     });
        timer_ = plat::timer_start(win_, 2);
    }
    ~Driver() {
        plat::timer_kill(win_, timer_);
        plat::destroy(win_);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

private:
    std::function<void()> tick_;
    plat::Win win_ = plat::no_win;
    int timer_ = 0;
};

class SessionTest : public testing_support::AppTest {
protected:
    // Starts the main window with these sites and selects `selected`.
    void start_sites(const std::string& chains, const std::string& selected) {
        start(testing_support::new_program_folder(testing_support::shipped_source() + chains));
        // No tip of the day opens inside a wait.
        core::cfgi_replace("_options_", core::key::behavior_show, 0);
        plat::Win list = core::global_facts().site_list;
        for (int i = 0; i < plat::list_count(list); ++i)
            if (plat::list_item(list, i) == selected) plat::list_select(list, i);
    }
    plat::Answer command(int id) { return plat::send(main_, plat::Event::menu(id)); }
    int count(const std::string& line) const {
        int n = 0;
        for (const auto& l : log_box_lines()) n += l == line;
        return n;
    }
    int count_prefix(const std::string& prefix, std::size_t from = 0) const {
        auto lines = log_box_lines();
        int n = 0;
        for (std::size_t i = from; i < lines.size(); ++i) n += lines[i].rfind(prefix, 0) == 0;
        return n;
    }
    // The lines from `from` on that start with one of the levels given.
    std::vector<std::string> lines_at(const std::vector<std::string>& levels, std::size_t from = 0) const {
        std::vector<std::string> out;
        auto lines = log_box_lines();
        for (std::size_t i = from; i < lines.size(); ++i)
            for (const auto& l : levels)
                if (lines[i].rfind(l, 0) == 0) out.push_back(lines[i]);
        return out;
    }
    static bool flagged(const std::string& name) { return core::has_flag(name); }
    static transfer::SessionPtr current() {
        auto f = core::global_facts().ftp_session.first();
        return f ? transfer::session_owner(f->session) : nullptr;
    }
};

}  // namespace session_test
