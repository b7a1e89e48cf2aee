// Sites for a test data file, and a stand-in for the transfer engine and the
// settings dialogs that records what the main window's commands call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/clauses_internal.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "tree/tree.h"

namespace testing_support {

// The chains of one site: its settings, and its two trees unless `trees` is false.
inline std::string site_chains(const std::string& site, const std::string& config = "", bool trees = true) {
    auto q = [](const std::string& s) { return plat::Term::Text(s).to_text(); };
    std::string out = "chain " + q(site + "_config") + "\ncfgi(\"idc_connection_update_disconnect\",10011)\n" + config;
    if (!trees) return out;
    using tree::TreeDom;
    TreeDom local = TreeDom::node(' ', site, true, {TreeDom::node(' ', "/www/" + site, false, {TreeDom::leaf('N', "a.htm")})});
    TreeDom remote = TreeDom::node(' ', site, true, {TreeDom::node(' ', "/", false)});
    out += "chain " + q(site + "_tree") + "\n" + local.to_term().to_text() + "\n";
    out += "chain " + q(site + "_tree2") + "\n" + remote.to_term().to_text() + "\n";
    return out;
}

class FakeEngine {
public:
    // Put in once the main window has started.
    FakeEngine() {
        auto& n = app::neighbours();
        n.ftp_session_get = [this](transfer::FtpSession*& s, std::string& site) {
            calls.push_back("ftp_session_get");
            if (auto f = core::global_facts().ftp_session.first()) {
                s = f->session;
                site = f->site;
                return true;
            }
            auto selected = app::selected_site();
            if (!connects || !selected) return false;
            connect(*selected);
            s = session();
            site = *selected;
            return true;
        };
        n.update_run = [this] {
            calls.push_back("update_run");
            if (on_update) on_update();
        };
        n.synchronize_run = [this] {
            calls.push_back("synchronize_run");
            if (on_synchronize) on_synchronize();
        };
        n.synchronize_run_keeping_connection = [this] {
            calls.push_back("synchronize_run");
            kept_connection = true;
            if (on_synchronize) on_synchronize();
        };
        n.transfer_stop = [this] { calls.push_back("transfer_stop"); };
        n.dialup_hangup = [this](int flag) {
            calls.push_back("dialup_hangup " + std::to_string(flag));
            return true;
        };
        n.close_connection = [this](transfer::FtpSession*) { calls.push_back("close_connection"); };
        n.ftp_session_destroy = [this](transfer::FtpSession*) { calls.push_back("ftp_session_destroy"); };
        n.site_dialog_open = [this](plat::Win) {
            calls.push_back("site_dialog_open");
            if (on_site_dialog) on_site_dialog();
            return true;
        };
        n.options_dialog_open = [this](plat::Win) { calls.push_back("options_dialog_open"); };
    }
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    // An open session to site, as the engine records it after a connect.
    void connect(const std::string& site) { core::global_facts().ftp_session.set(core::FtpSessionFact{session(), site}); }
    transfer::FtpSession* session() { return reinterpret_cast<transfer::FtpSession*>(&token_); }
    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }

    bool connects = true;
    bool kept_connection = false;  // the synchronize half was told to keep the connection
    std::function<void()> on_update, on_synchronize, on_site_dialog;
    std::vector<std::string> calls;

private:
    int token_ = 0;
};

}  // namespace testing_support
