// Until the engine can talk to a server, no session can be made and runs
// have nothing to do.
#include "core/globals.h"
#include "core/statusline.h"
#include "transfer/transfer.h"

namespace transfer {

bool ftp_session_get(FtpSession*& session, std::string& site) {
    auto& g = core::global_facts();
    if (auto f = g.ftp_session.first()) {
        session = f->session;
        site = f->site;
        return true;
    }
    if (g.ftp_session_confused) return false;
    return false;
}

void update_run() {
    if (!core::global_facts().flag.any([](const core::Flag& f) { return f.name == "start" && f.value == "update"; })) return;
}

void synchronize_run() {}

void transfer_stop() { core::status_text_set(""); }

bool dialup_hangup(int) { return false; }

void close_connection(FtpSession*) {}

void ftp_session_destroy(FtpSession*) {}

}  // namespace transfer
